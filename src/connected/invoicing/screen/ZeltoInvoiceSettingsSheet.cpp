/*
 * Builds the provider settings form and keeps it in step with one State value. User edits,
 * provider changes and request results go through update(), which stores the new state, redraws
 * through render() and emits changed(). test() and save() each start a coroutine that marks the
 * sheet busy, copies what the request needs, awaits the service and writes the outcome back if the
 * sheet is still open. The first show event picks the starting provider and environment.
 */
#include "connected/invoicing/screen/ZeltoInvoiceSettingsSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/invoicing/screen/ZeltoInvoiceSheetParts.h"
#include "connected/session/ZeltoCancelled.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;
using namespace ZeltoInvoiceSheetParts;

ZeltoInvoiceSettingsSheet::ZeltoInvoiceSettingsSheet(ZeltoConnectedInvoiceService service,
                                                     ZeltoConnectedInvoiceSettings settings,
                                                     std::function<void()> onSaved, QWidget* parent)
    : QDialog(parent), m_service(std::move(service)), m_settings(std::move(settings)), m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("zelto-invoice-settings-sheet"));
    setWindowTitle(QStringLiteral("Proveedor de facturación"));
    setModal(true);
    holdWhileBusy(this, [this] { return m_state.busy; });
    m_life = cancelledOnClose(this);
    setFixedWidth(500);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(label(QStringLiteral("Proveedor de facturación"), TextSize::title2, true, this));
    QLabel* explanation = secondary(QStringLiteral("La configuración se comparte con la facturación de tu cuenta. Los campos "
                                                   "vacíos conservan las credenciales guardadas."),
                                    this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    m_form = new QWidget(this);
    auto* form = new QFormLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    m_provider = named(new QComboBox(m_form), QStringLiteral("zelto-invoice-settings-provider"));
    // The internal provider is chosen by the service, never from here.
    for (ZeltoConnectedInvoiceProvider each : {ZeltoConnectedInvoiceProvider::facturama, ZeltoConnectedInvoiceProvider::ecofactura})
        m_provider->addItem(ZeltoConnectedInvoiceProviders::title(each), int(each));
    // activated fires on a user's choice and not on setCurrentIndex(), so render() can move the
    // combo box without calling setProvider() again.
    connect(m_provider, &QComboBox::activated, this,
            [this](int index) { setProvider(ZeltoConnectedInvoiceProvider(m_provider->itemData(index).toInt())); });
    form->addRow(QStringLiteral("Proveedor"), m_provider);
    m_sandbox = named(new QCheckBox(QStringLiteral("Entorno de pruebas"), m_form), QStringLiteral("zelto-invoice-settings-sandbox"));
    connect(m_sandbox, &QCheckBox::clicked, this, &ZeltoInvoiceSettingsSheet::setSandbox);
    form->addRow(m_sandbox);
    // Ties a line edit to one text member of State. textEdited reports typing but not setText(),
    // so a redraw that empties the fields starts no second update.
    const auto secret = [this](QLineEdit* field, QString State::*member) {
        connect(field, &QLineEdit::textEdited, this,
                [this, member](const QString& text) { update([&](State& state) { state.*member = text; }); });
        return field;
    };
    m_facturamaFields = new QWidget(m_form);
    auto* facturama = new QFormLayout(m_facturamaFields);
    facturama->setContentsMargins(0, 0, 0, 0);
    m_username = secret(named(new QLineEdit(m_facturamaFields), QStringLiteral("zelto-invoice-settings-username")), &State::username);
    m_password = secret(named(new QLineEdit(m_facturamaFields), QStringLiteral("zelto-invoice-settings-password")), &State::password);
    m_password->setEchoMode(QLineEdit::Password);
    facturama->addRow(QStringLiteral("Usuario"), m_username);
    facturama->addRow(QStringLiteral("Contraseña"), m_password);
    form->addRow(m_facturamaFields);
    m_tokenFields = new QWidget(m_form);
    auto* tokenRow = new QFormLayout(m_tokenFields);
    tokenRow->setContentsMargins(0, 0, 0, 0);
    m_token = secret(named(new QLineEdit(m_tokenFields), QStringLiteral("zelto-invoice-settings-token")), &State::token);
    m_token->setEchoMode(QLineEdit::Password);
    tokenRow->addRow(QStringLiteral("Token"), m_token);
    form->addRow(m_tokenFields);
    column->addWidget(m_form);

    m_problem = named(failureLabel(this), QStringLiteral("zelto-invoice-settings-problem"));
    m_problem->setWordWrap(true);
    column->addWidget(m_problem);
    m_notice = named(secondary(QString(), this), QStringLiteral("zelto-invoice-settings-notice"));
    m_notice->setWordWrap(true);
    column->addWidget(m_notice);

    auto* buttons = new QHBoxLayout;
    m_busyLine = busyLine(this);
    buttons->addWidget(m_busyLine);
    buttons->addStretch();
    m_close = named(new QPushButton(QStringLiteral("Cerrar"), this), QStringLiteral("zelto-invoice-settings-close"));
    connect(m_close, &QPushButton::clicked, this, &ZeltoInvoiceSettingsSheet::reject);
    buttons->addWidget(m_close);
    m_test = named(new QPushButton(QStringLiteral("Probar conexión"), this), QStringLiteral("zelto-invoice-settings-test"));
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter could
    // start a connection test.
    m_test->setAutoDefault(false);
    connect(m_test, &QPushButton::clicked, this, &ZeltoInvoiceSettingsSheet::test);
    buttons->addWidget(m_test);
    m_save = named(prominentButton(QStringLiteral("Guardar configuración"), this), QStringLiteral("zelto-invoice-settings-save"));
    connect(m_save, &QPushButton::clicked, this, &ZeltoInvoiceSettingsSheet::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    // Called directly because update() redraws only on a change, and a fresh State has none yet.
    render();
}

// Returns what the chosen provider takes, keyed by name. Blank fields are passed on as empty
// strings under their key, not dropped.
ZeltoConnectedInvoiceService::Credentials ZeltoInvoiceSettingsSheet::credentials() const
{
    if (m_state.provider == ZeltoConnectedInvoiceProvider::facturama)
        return {{QStringLiteral("username"), m_state.username}, {QStringLiteral("password"), m_state.password}};
    return {{QStringLiteral("token"), m_state.token}};
}

void ZeltoInvoiceSettingsSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt also sends show events when a minimised window is restored; seeding again then would undo
    // choices made since.
    if (m_appeared)
        return;
    m_appeared = true;
    const ZeltoConnectedInvoiceProvider active = m_settings.config.activeProvider;
    const ZeltoConnectedInvoiceProvider chosen =
        active == ZeltoConnectedInvoiceProvider::manual ? ZeltoConnectedInvoiceProvider::facturama : active;
    // The environment must be set before setProvider(), which returns early when the provider is
    // already current. With manual active, chosen is facturama, the State default: this update
    // leaves sandbox true and setProvider() does nothing. With ecofactura active, setProvider()
    // goes on to read the stored flag itself.
    update([&](State& state) {
        state.sandbox = active == ZeltoConnectedInvoiceProvider::manual || m_settings.sandbox(chosen);
    });
    setProvider(chosen);
}

void ZeltoInvoiceSettingsSheet::setProvider(ZeltoConnectedInvoiceProvider provider)
{
    // activated also fires when the current entry is picked again; stopping here keeps the
    // credentials typed so far.
    if (provider == m_state.provider)
        return;
    // Without a stored flag a provider starts in its test environment.
    const auto stored = m_settings.config.connections.find(ZeltoConnectedInvoiceProviders::rawValue(provider));
    // Only a stored false clears the box: a missing connection gives true at once, and one whose
    // flag is empty gives true through value_or.
    const bool sandbox = stored == m_settings.config.connections.end() || stored->second.sandbox.value_or(true);
    // Typed credentials and the notice of a passed test belong to the previous provider, so they
    // go in the same update, with one redraw and one changed().
    update([&](State& state) {
        state.provider = provider;
        state.username.clear();
        state.password.clear();
        state.token.clear();
        state.sandbox = sandbox;
        state.notice.reset();
    });
}

void ZeltoInvoiceSettingsSheet::setSandbox(bool sandbox)
{
    if (sandbox == m_state.sandbox)
        return;
    update([&](State& state) {
        state.sandbox = sandbox;
        state.notice.reset();
    });
}

// The one place that writes m_state. The change works on a copy, and an equal result ends here
// with no redraw or signal. Widgets already match the state when changed() goes out.
template <typename Change>
void ZeltoInvoiceSettingsSheet::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    render();
    Q_EMIT changed();
}

void ZeltoInvoiceSettingsSheet::render()
{
    const State& s = m_state;
    m_form->setEnabled(!s.busy);
    // findData() gives -1 for a provider not on the list; max turns that into the first entry.
    m_provider->setCurrentIndex(std::max(0, m_provider->findData(int(s.provider))));
    m_sandbox->setChecked(s.sandbox);
    const bool facturama = s.provider == ZeltoConnectedInvoiceProvider::facturama;
    m_facturamaFields->setVisible(facturama);
    m_tokenFields->setVisible(!facturama);
    // Setting equal text would still move the cursor to the end, and every edit redraws the form,
    // so typing mid-field would break.
    for (auto [field, text] : {std::pair{m_username, &s.username}, {m_password, &s.password}, {m_token, &s.token}})
        if (field->text() != *text)
            field->setText(*text);
    m_problem->setText(s.problem.value_or(QString()));
    m_problem->setVisible(s.problem.has_value());
    m_notice->setText(s.notice.value_or(QString()));
    m_notice->setVisible(s.notice.has_value());
    m_busyLine->setVisible(s.busy);
    m_close->setEnabled(!s.busy);
    m_test->setEnabled(!s.busy);
    m_save->setEnabled(!s.busy);
}

void ZeltoInvoiceSettingsSheet::test()
{
    if (m_state.busy)
        return;
    // A QCoro task starts running at once, so busy is already set when this call returns and a
    // second call stops at the check above.
    testing(this);
}

// Static and handed a QPointer because the sheet can be deleted during the await: the pointer then
// reads null, where this would dangle.
QCoro::Task<> ZeltoInvoiceSettingsSheet::testing(QPointer<ZeltoInvoiceSettingsSheet> sheet)
{
    sheet->update([](State& state) {
        state.busy = true;
        state.problem.reset();
        state.notice.reset();
    });
    // The request works on copies held by the coroutine, so it needs nothing from the sheet once
    // it is suspended.
    const ZeltoConnectedInvoiceService service = sheet->m_service;
    const State asked = sheet->m_state;
    const ZeltoConnectedInvoiceService::Credentials credentials = sheet->credentials();
    const ZeltoCancelToken life = sheet->m_life;
    bool confirmed = false;
    std::optional<QString> failure;
    // A cancellation sets neither confirmed nor failure; other standard exceptions become the text
    // shown.
    try {
        co_await service.testConnection(asked.provider, asked.sandbox, credentials, life);
        confirmed = true;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // Two different endings: a deleted sheet makes the pointer null, while a closed one may still
    // exist with its token cancelled.
    if (!sheet || life.isCancelled())
        co_return;
    sheet->update([&](State& state) {
        if (confirmed)
            state.notice = QStringLiteral("Conexión validada con el proveedor.");
        else
            state.problem = failure;
        state.busy = false;
    });
}

void ZeltoInvoiceSettingsSheet::save()
{
    if (m_state.busy)
        return;
    saving(this);
}

QCoro::Task<> ZeltoInvoiceSettingsSheet::saving(QPointer<ZeltoInvoiceSettingsSheet> sheet)
{
    sheet->update([](State& state) {
        state.busy = true;
        state.problem.reset();
    });
    const ZeltoConnectedInvoiceService service = sheet->m_service;
    const State asked = sheet->m_state;
    const ZeltoConnectedInvoiceService::Credentials credentials = sheet->credentials();
    const ZeltoCancelToken life = sheet->m_life;
    bool saved = false;
    std::optional<QString> failure;
    try {
        co_await service.configure(asked.provider, asked.sandbox, credentials, life);
        saved = true;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!sheet || life.isCancelled())
        co_return;
    // Runs only after a successful save and while busy is still set, so a close() made from inside
    // the callback meets the hold and is ignored.
    if (saved && sheet->m_onSaved)
        sheet->m_onSaved();
    // The callback may have deleted the sheet, so the pointer is checked again before use.
    if (!sheet)
        co_return;
    // The credentials never outlive their attempt.
    sheet->update([&](State& state) {
        state.problem = failure;
        state.username.clear();
        state.password.clear();
        state.token.clear();
        state.busy = false;
    });
}
