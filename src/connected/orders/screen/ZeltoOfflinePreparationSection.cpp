/*
 * Shows the preparations saved on this register for working offline, together with the downloaded
 * tax rules and the estimate of the current order. Everything displayed lives in m_state: load()
 * fills it from the local stores and render() redraws the whole section from it, then emits
 * changed(). Button actions run through perform(), which turns an exception into the failure line.
 * Being shown starts a clock loop and a fresh read, while being hidden ends the loop and cancels a
 * download in progress. Both coroutines hold the section through a QPointer, because it may be
 * destroyed while they wait.
 */
#include "connected/orders/screen/ZeltoOfflinePreparationSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoOperationWidgets.h"

using Section = ZeltoOfflinePreparationSection;
namespace W = ZeltoOperationWidgets;

namespace {

// Saving and recovering are both refused with this same error while a sale is unresolved, so the
// operator reads one message for either.
ZeltoConnectedSaleError pendingSale()
{
    return ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::pending);
}

// Inside a dialog a push button is auto-default unless told otherwise, and Enter could then press
// it by accident; these buttons save orders and start downloads.
QPushButton* buttonOfflinePreparationSection(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setIcon(ZeltoCatalogSymbol::icon(symbol));
    made->setAutoDefault(false);
    return made;
}

// Gives the form in which the recovery links are keyed. QUuid writes its hex digits in lower case
// and a QString map compares by case, so without toUpper() the lookup in renderRows() would miss a
// key written in capitals.
QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// A hidden widget normally gives up its room in the layout. Keeping it means the progress bar and
// the notice can come and go without shifting what lies around them.
void keepPlace(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

}  // namespace

// Builds the widgets and draws an empty state; the stores are not read until the section is shown.
// The closing render() already calls the canRecover callback, so whatever that callback uses must
// be ready before construction.
Section::ZeltoOfflinePreparationSection(Inputs inputs, QWidget* parent)
    : QGroupBox(QStringLiteral("Preparaciones sin conexión"), parent), m_inputs(std::move(inputs))
{
    // A missing clock falls back to the system one and an invalid zone to the branch's. This has
    // to come first, since the code below uses the clock without testing it again.
    if (!m_inputs.clock)
        m_inputs.clock = &ZeltoClock::system();
    if (!m_inputs.timeZone.isValid())
        m_inputs.timeZone = ZeltoTimeZone::branch();
    m_state.now = m_inputs.clock->now();
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-offline-preparation-settings"));

    auto* column = new QVBoxLayout(this);
    column->addWidget(W::secondary(QStringLiteral("Guarda una orden con su estimación. Quembino confirma el cálculo y el "
                                                  "cobro cuando vuelve la conexión."),
                                   this));

    auto* rulesRow = new QHBoxLayout();
    m_rulesLine = W::secondary(QString(), this);
    ZeltoAccessibility::identify(m_rulesLine, QStringLiteral("zelto-offline-rules"));
    rulesRow->addWidget(m_rulesLine, 1);
    m_download = buttonOfflinePreparationSection(QStringLiteral("Descargar reglas fiscales"), QStringLiteral("icloud.and.arrow.down"), this);
    ZeltoAccessibility::identify(m_download, QStringLiteral("zelto-offline-download-fiscal"));
    // The coroutine is started and its task dropped, so nothing here waits for it. It reports
    // through m_state when it ends.
    connect(m_download, &QPushButton::clicked, this, [this] { downloadRules(this); });
    rulesRow->addWidget(m_download);
    m_progress = new QProgressBar(this);
    ZeltoAccessibility::label(m_progress, QStringLiteral("Descargando reglas fiscales"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(48);
    keepPlace(m_progress);
    rulesRow->addWidget(m_progress);
    column->addLayout(rulesRow);

    // The estimate and its hint share one place, so the buttons under them
    // stay put when an estimate expires.
    m_estimateStack = new QStackedWidget(this);
    // Page 0 holds the figures and page 1 the hint, by the order in which they are added; render()
    // switches between them by those numbers.
    auto* figures = new QWidget(m_estimateStack);
    auto* figuresColumn = new QVBoxLayout(figures);
    figuresColumn->setContentsMargins(0, 0, 0, 0);
    figuresColumn->addWidget(W::amountRow(QStringLiteral("Estimación de la orden actual"), QString(), figures, nullptr, &m_total));
    figuresColumn->addWidget(W::amountRow(QStringLiteral("Impuestos estimados"), QString(), figures, nullptr, &m_tax));
    m_estimateNote = W::label(QString(), W::TextSize::callout, false, figures);
    m_estimateNote->setWordWrap(true);
    m_estimateNote->setForegroundRole(QPalette::PlaceholderText);
    ZeltoAccessibility::identify(m_estimateNote, QStringLiteral("zelto-offline-estimate-note"));
    figuresColumn->addWidget(m_estimateNote);
    m_estimateStack->addWidget(figures);
    m_estimateHint = W::secondary(QString(), m_estimateStack);
    m_estimateHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ZeltoAccessibility::identify(m_estimateHint, QStringLiteral("zelto-offline-estimate-hint"));
    m_estimateStack->addWidget(m_estimateHint);
    column->addWidget(m_estimateStack);

    auto* actions = new QHBoxLayout();
    auto* openRegister = buttonOfflinePreparationSection(QStringLiteral("Abrir Vender"), QStringLiteral("cart"), this);
    ZeltoAccessibility::identify(openRegister, QStringLiteral("zelto-offline-open-register"));
    connect(openRegister, &QPushButton::clicked, this, [this] {
        // The host may leave this callback unset, in which case the button does nothing.
        if (m_inputs.onOpenRegister)
            m_inputs.onOpenRegister();
    });
    m_stage = buttonOfflinePreparationSection(QStringLiteral("Guardar sin cobrar"), QStringLiteral("tray.and.arrow.down"), this);
    ZeltoAccessibility::identify(m_stage, QStringLiteral("zelto-offline-stage"));
    connect(m_stage, &QPushButton::clicked, this, [this] { perform([this] { save(); }); });
    auto* again = buttonOfflinePreparationSection(QStringLiteral("Actualizar"), QStringLiteral("arrow.clockwise"), this);
    // Heard with what it reads again, beside the other "Actualizar" of
    // the settings' data pane.
    ZeltoAccessibility::identify(again, QStringLiteral("zelto-offline-refresh"),
                                 QStringLiteral("Actualizar preparaciones sin conexión"));
    connect(again, &QPushButton::clicked, this, &Section::refresh);
    actions->addWidget(openRegister);
    actions->addWidget(m_stage);
    actions->addWidget(again);
    actions->addStretch(1);
    column->addLayout(actions);

    m_failure = W::failureLabel(this);
    ZeltoAccessibility::identify(m_failure, QStringLiteral("zelto-offline-error"));
    column->addWidget(m_failure);
    m_notice = W::secondary(QString(), this);
    ZeltoAccessibility::identify(m_notice, QStringLiteral("zelto-offline-notice"));
    keepPlace(m_notice);
    column->addWidget(m_notice);
    m_listHint = W::secondary(QString(), this);
    ZeltoAccessibility::identify(m_listHint, QStringLiteral("zelto-offline-list-hint"));
    column->addWidget(m_listHint);
    m_rows = new QWidget(this);
    m_rowsColumn = new QVBoxLayout(m_rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_rows);
    render();
}

// Cancels a download that is still running. The clock loop needs no signal: at its next wake it
// finds its QPointer null and ends.
Section::~ZeltoOfflinePreparationSection()
{
    m_shown.cancel();
}

// Prepares a new showing: a fresh token, because the one cancelled by hideEvent() would end any
// later download at once, the current time, a new clock loop and a new read of the stores.
void Section::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    m_shown = ZeltoCancelToken();
    m_state.now = m_inputs.clock->now();
    tick(this, ++m_tickGeneration);
    refresh();
}

void Section::hideEvent(QHideEvent* event)
{
    // A download in flight is given up with the section, without a message.
    m_shown.cancel();
    // Makes the running loop's number out of date, so it ends at its next wake instead of
    // redrawing a hidden section.
    ++m_tickGeneration;
    QGroupBox::hideEvent(event);
}

// Redraws the section at a fixed interval so that rules and estimates are seen to expire without
// anyone pressing a button. It advances the time and doesn't read the stores again. The caller
// must pass a live section, since the first line uses it before any wait.
QCoro::Task<> Section::tick(QPointer<Section> self, int64_t generation)
{
    // Taken as a reference to the clock itself, so that the loop does not have to go through the
    // section to reach it.
    ZeltoClock& clock = *self->m_inputs.clock;
    for (;;) {
        auto waiting = clock.sleep(std::chrono::seconds(kTickSeconds));
        co_await waiting;
        // Both tests follow the wait because the section may have been hidden or destroyed during
        // it. If a loop runs as number 1, hiding makes the counter 2 and showing again makes it 3;
        // the old loop wakes, finds 3 and stops, leaving just the new one.
        if (!self || self->m_tickGeneration != generation)
            co_return;
        self->m_state.now = clock.now();
        self->render();
    }
}

void Section::refresh()
{
    perform([this] { load(); });
}

// Wraps an action so that its outcome always reaches the screen. The old messages are cleared
// first, the body may set a new notice, and an exception becomes the failure text. Either way it
// ends in render(), so a body has no need to draw. Whatever m_state held before a failed read
// stays visible beside the error.
void Section::perform(const std::function<void()>& body)
{
    m_state.failure.reset();
    m_state.notice.reset();
    try {
        body();
    } catch (const std::exception& error) {
        m_state.failure = W::failureText(error);
    }
    render();
}

// Opens the store for the owner this section was built for, but only after checking that the
// account still acts as that owner. The check is repeated with each call, so callers should ask
// again after a wait instead of keeping an earlier result.
ZeltoOfflinePreparationStore Section::store() const
{
    const ZeltoConnectedOwner& owner = m_inputs.owner;
    if (!m_inputs.account)
        throw ZeltoConnectedError::scopeChanged();
    const ZeltoConnectedOwner acting = m_inputs.account->saleOwner(owner.scope());
    if (acting != owner)
        throw ZeltoConnectedError::scopeChanged();
    return ZeltoOfflinePreparationStore::inApplicationSupport(owner);
}

// Reads the order drafts and the preparations into m_state. The store and the drafts are opened
// before anything is assigned, so a changed operator or an unreadable draft file leaves the
// previous state whole.
void Section::load()
{
    const ZeltoOfflinePreparationStore preparations = store();
    const ZeltoConnectedOrderDrafts drafts =
        ZeltoConnectedOrderDraftStore::inApplicationSupport(m_inputs.owner, *m_inputs.clock).load();
    // Links a preparation's id, as text, to the order it was brought back as. Drafts without any
    // links count as an empty map.
    m_state.knownRecoveries = drafts.offlineRecoveries.value_or(std::map<QString, QUuid>{});
    m_state.openOrders.clear();
    // An order counts as open when it has lines. An emptied active draft or held one is left out,
    // which is how renderRows() tells a recovered order still being worked on from one that is
    // finished.
    if (!drafts.active.lines.empty())
        m_state.openOrders.insert(drafts.active.id);
    for (const ZeltoConnectedOrderDraft& held : drafts.held) {
        if (!held.lines.empty())
            m_state.openOrders.insert(held.id);
    }
    m_state.entries = preparations.all();
    m_state.rules = preparations.savedRules();
    try {
        // The estimate has its own try because an order that can't be estimated is an ordinary
        // situation. The reason becomes the hint in place of the figures, while the rules and the
        // list read above still show and no failure is raised.
        m_state.estimate = preparations.estimate(drafts.active, m_inputs.clock->now());
        m_state.estimateError.reset();
    } catch (const std::exception& error) {
        m_state.estimate.reset();
        m_state.estimateError = W::failureText(error);
    }
    m_state.now = m_inputs.clock->now();
}

// Stores the active order together with its estimate, and leaves the order where it is. It is
// refused while the account is busy or the journal holds a pending sale for this owner, and that
// is tested before the drafts are read.
void Section::save()
{
    if (m_inputs.account && m_inputs.account->isBusy())
        throw pendingSale();
    if (ZeltoConnectedSaleJournal::inApplicationSupport(m_inputs.uiTesting).pending(m_inputs.owner))
        throw pendingSale();
    // Read again from the store instead of using what load() last saw, as the order may have
    // changed in the register since then.
    const ZeltoConnectedOrderDrafts drafts =
        ZeltoConnectedOrderDraftStore::inApplicationSupport(m_inputs.owner, *m_inputs.clock).load();
    store().prepare(drafts.active, m_inputs.clock->now());
    load();
    // Set last, after the reread. If either the write or load() throws, perform() shows the
    // failure and no success message appears next to it.
    m_state.notice = QStringLiteral("Preparación guardada junto con su estimación. Puedes seguir trabajando en la orden.");
}

// Turns a saved preparation back into a working order and then takes the operator to the register.
// The callbacks run after the store has succeeded, so an exception leaves the operator here with
// the message.
void Section::recover(const QUuid& id)
{
    // Asked again at the click, because the button's enabled state dates from the last render()
    // and a sale may have begun since.
    if (!canRecover() || (m_inputs.account && m_inputs.account->isBusy()))
        throw pendingSale();
    const ZeltoOfflinePreparationStore preparations = store();
    // The journal the register charges through: a preparation already
    // charged there must never come back as an order to charge again.
    preparations.recover(id, ZeltoConnectedOrderDraftStore::inApplicationSupport(m_inputs.owner, *m_inputs.clock),
                         ZeltoConnectedSaleJournal::inApplicationSupport(m_inputs.uiTesting), *m_inputs.clock);
    if (m_inputs.onRecover)
        m_inputs.onRecover();
    if (m_inputs.onOpenRegister)
        m_inputs.onOpenRegister();
}

// Downloads the tax rules, saves them and reloads. It runs across a wait in which the section may
// be hidden, shown again or destroyed, so it works from local copies and tests self after
// resuming. The outcome is gathered in local variables and written to m_state in one place at the
// end.
QCoro::Task<> Section::downloadRules(QPointer<Section> self)
{
    // The flag allows one download at a time; render() also disables the button from it, but the
    // test here holds whoever calls.
    if (!self || self->m_state.downloadingRules)
        co_return;
    self->m_state.downloadingRules = true;
    self->m_state.failure.reset();
    self->m_state.notice.reset();
    self->render();
    // Copied because showEvent() replaces m_shown. The download stays tied to the showing in which
    // it began, even if the section is hidden and shown again before it ends.
    const ZeltoCancelToken token = self->m_shown;
    const Read read = self->m_inputs.read;
    ZeltoClock& clock = *self->m_inputs.clock;
    std::optional<QString> failure;
    bool downloaded = false;
    try {
        // Called for its check alone: if the operator has changed it throws here, before anything
        // is requested from the network.
        self->store();
        auto downloading = ZeltoOfflineFiscalSnapshot::download(
            [read, token](ZeltoOfflineFiscalRead one) { return read(std::move(one), token); }, clock);
        const ZeltoOfflineFiscalSnapshot snapshot = co_await downloading;
        if (!self)
            co_return;
        // The download may complete even though the section was hidden meanwhile. Testing before
        // the save means that an abandoned download doesn't replace the stored rules.
        token.throwIfCancelled();
        // The operator or the register may have changed meanwhile.
        self->store().saveRules(snapshot);
        downloaded = true;
        self->load();
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = W::failureText(error);
    }
    if (!self)
        co_return;
    // An error that arrives after cancellation is most likely a result of it, and the operator has
    // already left, so it is dropped.
    if (token.isCancelled())
        failure.reset();
    self->m_state.failure = failure;
    // The rules can be saved and the load() after them still fail. In that case the failure is
    // shown alone, although the new rules stay in the store.
    if (downloaded && !failure)
        self->m_state.notice = QStringLiteral("Reglas fiscales descargadas.");
    // Reached after success, failure and cancellation alike. Leaving early with the flag set would
    // keep the button disabled and block later downloads.
    self->m_state.downloadingRules = false;
    self->render();
}

// Asks before deleting, without blocking: open() returns at once and the answer arrives in the
// finished handler. The id being deleted is kept in m_state meanwhile, and the render() at the end
// announces it through changed().
void Section::confirmDeletion(const QUuid& id)
{
    m_state.deleting = id;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Eliminar la preparación?"),
                                QStringLiteral("¿Eliminar la preparación?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("zelto-offline-delete-confirm"));
    box->setInformativeText(QStringLiteral("La orden de trabajo y su historial se conservan."));
    QPushButton* remove = box->addButton(QStringLiteral("Eliminar preparación"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The preparation noted when the dialog was built is the one deleted.
    connect(box, &QMessageBox::finished, this, [this, box, remove, id] {
        // Cleared for any answer. Closing with Escape or the cancel button leads to the plain
        // render() below, while perform() draws by itself after the deletion.
        m_state.deleting.reset();
        if (box->clickedButton() == remove)
            perform([this, id] {
                store().remove(id);
                load();
            });
        else
            render();
    });
    box->open();
    render();
}

// A host that sets no callback places no restriction, so recovery is then allowed.
bool Section::canRecover() const
{
    return !m_inputs.canRecover || m_inputs.canRecover();
}

QString Section::date(const ZeltoDate& moment) const
{
    return W::dayMonthTime(moment, m_inputs.timeZone);
}

// Redraws everything from m_state and the canRecover callback, without reading the stores. It is
// therefore cheap enough to run at each tick and after every action.
void Section::render()
{
    const State& s = m_state;
    // Comparisons use the time kept in the state, not a fresh reading, so one pass judges the
    // rules and the estimate by the same instant. Rules count as expired from the exact moment of
    // their expiry, since the test below is a strict less-than.
    const ZeltoDate now = ZeltoDate::fromDateTime(s.now);
    if (!s.rules)
        m_rulesLine->clear();
    else if (now < s.rules->expiresAt())
        m_rulesLine->setText(QStringLiteral("Reglas de %1 vigentes hasta %2.").arg(s.rules->zone, date(s.rules->expiresAt())));
    else
        m_rulesLine->setText(QStringLiteral("Las reglas descargadas caducaron."));
    m_download->setEnabled(!s.downloadingRules);
    m_progress->setVisible(s.downloadingRules);

    // The figures and the save button both hang on this value. When an estimate runs out, the next
    // tick finds it no longer current, switches to the hint and disables saving together.
    const bool current = s.estimate && s.estimate->isCurrent(s.now);
    if (current) {
        m_total->setText(ZeltoMoney::formatted(s.estimate->totalCents));
        m_tax->setText(ZeltoMoney::formatted(s.estimate->taxCents));
        // A missing flag counts as false, so such an estimate is described as a past calculation
        // and not as one made with downloaded rules.
        m_estimateNote->setText(
            s.estimate->usesDownloadedRules.value_or(false)
                ? QStringLiteral("Estimación con reglas descargadas. Vigente hasta %1.").arg(date(s.estimate->expiresAt()))
                : QStringLiteral("Último cálculo de Quembino vigente hasta %1.").arg(date(s.estimate->expiresAt())));
        m_estimateStack->setCurrentIndex(0);
    } else {
        // The recorded error is preferred when there is one. An estimate that was good and has
        // since expired has none, and gets the general advice to look the amount up again.
        m_estimateHint->setText(s.estimateError && !s.estimateError->isEmpty()
                                    ? *s.estimateError
                                    : QStringLiteral("Consulta el importe de la orden actual en Vender para preparar una copia."));
        m_estimateStack->setCurrentIndex(1);
    }
    m_stage->setEnabled(current);

    W::showFailure(m_failure, s.failure.value_or(QString()));
    m_notice->setText(s.notice.value_or(QString()));
    m_notice->setVisible(s.notice.has_value());
    if (s.entries.empty())
        m_listHint->setText(QStringLiteral("Sin preparaciones guardadas en esta caja."));
    else if (!canRecover())
        m_listHint->setText(QStringLiteral("Pausa o termina la orden actual antes de retomar una preparación."));
    // The condition matches the two cases above that set a text. In the remaining case the label
    // keeps its old wording, but hidden.
    m_listHint->setVisible(s.entries.empty() || !canRecover());
    renderRows();
    // Comes last, so a listener that looks at the section finds it fully redrawn.
    Q_EMIT changed();
}

// Replaces all the rows. takeAt() returns null once the layout is empty, which ends the loop, and
// each item it hands over must be deleted by the caller. The column holds just row widgets and no
// stretch, so every item has a widget to discard.
void Section::renderRows()
{
    while (QLayoutItem* item = m_rowsColumn->takeAt(0)) {
        W::discard(item->widget());
        delete item;
    }
    const bool recoverable = canRecover();
    for (const Preparation& preparation : m_state.entries) {
        auto* row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("zelto-offline-row"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto* text = new QVBoxLayout();
        text->setSpacing(4);
        const ZeltoConnectedOrderDraft& order = preparation.order;
        text->addWidget(W::label(order.customer ? order.customer->name : QStringLiteral("Público general"),
                                 W::TextSize::body, true, row));
        QLabel* units = W::label(QStringLiteral("%1 · %2").arg(W::count(order.units(), QStringLiteral("unidad"),
                                                                        QStringLiteral("unidades")),
                                                               date(preparation.savedAt)),
                                 W::TextSize::callout, false, row);
        units->setObjectName(QStringLiteral("zelto-offline-units"));
        units->setForegroundRole(QPalette::PlaceholderText);
        text->addWidget(units);
        QLabel* amount = W::label(QStringLiteral("Último importe ") + ZeltoMoney::formatted(preparation.estimate.totalCents),
                                  W::TextSize::callout, false, row);
        amount->setForegroundRole(QPalette::PlaceholderText);
        text->addWidget(amount);
        line->addLayout(text, 1);

        // There are three outcomes. With no link the preparation can be resumed and quoted again.
        // With a link to an order in openOrders the button opens that order. With a link to an
        // order no longer open, a plain label says it was recovered and no button is offered, so
        // it can't be brought back a second time from here.
        const auto link = m_state.knownRecoveries.find(uuidText(preparation.id));
        if (link == m_state.knownRecoveries.end() || m_state.openOrders.contains(link->second)) {
            const bool open = link != m_state.knownRecoveries.end();
            auto* take = buttonOfflinePreparationSection(open ? QStringLiteral("Abrir orden") : QStringLiteral("Retomar y recotizar"),
                                QStringLiteral("arrow.uturn.backward"), row);
            ZeltoAccessibility::identify(take, QStringLiteral("zelto-offline-recover"));
            take->setEnabled(recoverable);
            // Copied out because load() replaces the entries while this row's click may still be
            // running; a reference to the preparation would then dangle.
            const QUuid id = preparation.id;
            connect(take, &QPushButton::clicked, this, [this, id] { perform([this, id] { recover(id); }); });
            line->addWidget(take);
        } else {
            line->addWidget(W::secondaryLine(QStringLiteral("Recuperada"), row));
        }
        // Labelled: an icon alone reads as an empty button.
        auto* trash = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Eliminar"), row);
        trash->setAutoDefault(false);
        trash->setToolTip(QStringLiteral("Eliminar preparación"));
        ZeltoAccessibility::identify(trash, QStringLiteral("zelto-offline-delete"), QStringLiteral("Eliminar preparación"));
        const QUuid id = preparation.id;
        // Every row gets this button, including those already recovered, so an old preparation can
        // still be cleared from the list.
        connect(trash, &QPushButton::clicked, this, [this, id] { confirmDeletion(id); });
        line->addWidget(trash);
        m_rowsColumn->addWidget(row);
    }
}
