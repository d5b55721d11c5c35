/*
 * Registers one stock entry or exit for a product and follows the request until the service
 * confirms it. create() checks the typed values and start() launches send(), which ends with a
 * receipt or with a failure after which the journal is read again. A request still open there
 * appears on a pending panel, where recover() asks for its result through lookUp() and, if the
 * service does not have it, retry() sends the same input again. m_state.busy lets one request run
 * at a time, and refresh() chooses the page and the enabled buttons from m_state. The coroutines
 * are static and hold a QPointer, so they test whether the sheet still exists before using it.
 */
#include "connected/inventory/ZeltoConnectedStockMovementSheet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoProgressRing.h"
#include "ui/ZeltoTabOrder.h"

using namespace ZeltoOperationWidgets;
using MovementSheet = ZeltoConnectedStockMovementSheet;

namespace {

// Stored as UTF-8 literals, so they are turned into a QString with fromUtf8 where they are shown.
const char* const kUnreadable = "No se pudo leer la solicitud local. Actualiza Inventario antes de continuar.";
const char* const kQuantity = "Captura una cantidad entera mayor que cero.";

// The quantity exactly as typed: an optional sign and digits, nothing else.
std::optional<int64_t> wholeQuantity(const QString& typed)
{
    // The pattern settles the form and the conversion settles the range. "+5" gives 5; "1.5" and
    // "5 u" fail the pattern; "-5" and "0" pass it but are refused as not positive;
    // "9223372036854775808" passes too, but overflows and clears ok.
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(typed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = typed.toLongLong(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return int64_t(value);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Names and reasons from the service are never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// Builds all the pages at once and leaves the choice between them to refresh(). The form is made
// even without a product, with empty texts, so its members can be used without null tests.
MovementSheet::ZeltoConnectedStockMovementSheet(ZeltoConnectedDirectoryAdministration administration,
                                        std::optional<ZeltoConnectedProduct> product, std::function<void()> onChange,
                                        QWidget* parent)
    : QDialog(parent), m_administration(std::move(administration)), m_product(std::move(product)),
      m_onChange(std::move(onChange))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-inventory-movement-sheet"));
    setWindowTitle(QStringLiteral("Movimiento de inventario"));
    setModal(true);
    setMinimumWidth(520);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->addWidget(heading(QStringLiteral("Movimiento de inventario"), TextSize::title2, this));
    header->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    m_close->setAutoDefault(false);
    ZeltoAccessibility::identify(m_close, QStringLiteral("zelto-connected-inventory-movement-close"));
    header->addWidget(m_close);
    column->addLayout(header);

    m_content = new QStackedWidget(this);
    m_blank = new QWidget(m_content);
    m_content->addWidget(m_blank);
    m_noArticle = secondary(QStringLiteral("Selecciona un producto con seguimiento de existencias."), m_content);
    ZeltoAccessibility::identify(m_noArticle, QStringLiteral("zelto-connected-inventory-movement-no-article"));
    m_content->addWidget(m_noArticle);

    // The form.
    m_form = new QWidget(m_content);
    auto* formColumn = new QVBoxLayout(m_form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(10);
    QLabel* name = plainLabel(m_product ? m_product->name : QString(), m_form);
    name->setFont(styled(name->font(), 1.0, QFont::DemiBold));
    formColumn->addWidget(name);
    formColumn->addWidget(textRow(QStringLiteral("Existencia"),
                                  m_product ? displayLocale().toString(qlonglong(m_product->stock)) : QString(), m_form));
    auto* fields = new QFormLayout;
    m_kind = new QComboBox(m_form);
    // The kind is stored as item data and read back from there by the handler, so the rows can be
    // reordered freely. Nothing copies the selected row into m_state.kind at the start, so its
    // initial value has to match the first row, Kind::entry.
    for (const Kind kind : {Kind::entry, Kind::exit})
        m_kind->addItem(ZeltoDirectoryStockInput::title(kind), int(kind));
    ZeltoAccessibility::identify(m_kind, QStringLiteral("zelto-connected-inventory-movement-kind"), QStringLiteral("Tipo"));
    ZeltoTabOrder::openOn(m_kind);
    fields->addRow(QStringLiteral("Tipo"), m_kind);
    m_quantity = new QLineEdit(m_form);
    ZeltoAccessibility::identify(m_quantity, QStringLiteral("zelto-connected-inventory-movement-quantity"),
                                 QStringLiteral("Cantidad"));
    fields->addRow(QStringLiteral("Cantidad"), m_quantity);
    m_reason = new QLineEdit(m_form);
    ZeltoAccessibility::identify(m_reason, QStringLiteral("zelto-connected-inventory-movement-reason"),
                                 QStringLiteral("Motivo"));
    fields->addRow(QStringLiteral("Motivo"), m_reason);
    m_cost = new QLineEdit(m_form);
    ZeltoAccessibility::identify(m_cost, QStringLiteral("zelto-connected-inventory-movement-cost"),
                                 QStringLiteral("Costo por unidad (opcional)"));
    // The label is created by hand and kept because it must be hidden together with the field when
    // the movement is an exit.
    m_costLabel = new QLabel(QStringLiteral("Costo por unidad (opcional)"), m_form);
    fields->addRow(m_costLabel, m_cost);
    formColumn->addLayout(fields);
    m_register = prominentButton(QStringLiteral("Registrar movimiento"), m_form);
    ZeltoAccessibility::identify(m_register, QStringLiteral("zelto-connected-inventory-movement-register"));
    formColumn->addWidget(m_register, 0, Qt::AlignLeft);
    formColumn->addStretch(1);
    m_content->addWidget(m_form);

    // The pending panel.
    m_pendingPanel = new QWidget(m_content);
    auto* pendingColumn = new QVBoxLayout(m_pendingPanel);
    pendingColumn->setContentsMargins(0, 0, 0, 0);
    pendingColumn->setSpacing(12);
    pendingColumn->addWidget(label(QStringLiteral("Movimiento pendiente de verificar"), TextSize::body, true, m_pendingPanel));
    m_pendingSummary = plainLabel(QString(), m_pendingPanel);
    m_pendingSummary->setWordWrap(true);
    ZeltoAccessibility::identify(m_pendingSummary, QStringLiteral("zelto-connected-inventory-movement-pending-summary"));
    pendingColumn->addWidget(m_pendingSummary);
    pendingColumn->addWidget(
        secondary(QStringLiteral("Consulta este movimiento en Quembino antes de registrar otro."), m_pendingPanel));
    auto* pendingButtons = new QHBoxLayout;
    m_recover = new QPushButton(QStringLiteral("Consultar resultado"), m_pendingPanel);
    m_recover->setAutoDefault(false);
    ZeltoAccessibility::identify(m_recover, QStringLiteral("zelto-connected-inventory-movement-recover"));
    pendingButtons->addWidget(m_recover);
    m_retry = prominentButton(QStringLiteral("Reintentar esta solicitud"), m_pendingPanel);
    ZeltoAccessibility::identify(m_retry, QStringLiteral("zelto-connected-inventory-movement-retry"));
    pendingButtons->addWidget(m_retry);
    pendingButtons->addStretch(1);
    pendingColumn->addLayout(pendingButtons);
    pendingColumn->addStretch(1);
    m_content->addWidget(m_pendingPanel);

    // The confirmation.
    m_confirmation = new QWidget(m_content);
    auto* confirmed = new QVBoxLayout(m_confirmation);
    confirmed->setContentsMargins(0, 0, 0, 0);
    QLabel* done = label(QStringLiteral("✓ Movimiento confirmado"), TextSize::body, true, m_confirmation);
    done->setStyleSheet(QStringLiteral("color: #2e9d4f;"));
    ZeltoAccessibility::identify(done, QStringLiteral("zelto-connected-inventory-movement-confirmed"));
    confirmed->addWidget(done);
    QWidget* before = textRow(QStringLiteral("Existencia anterior"), QString(), m_confirmation);
    QWidget* after = textRow(QStringLiteral("Existencia actual confirmada"), QString(), m_confirmation);
    QWidget* reason = textRow(QStringLiteral("Motivo"), QString(), m_confirmation);
    // textRow is expected to hold two labels, the title first and the value second; value(1) picks
    // the second. Changing that order would make refresh() overwrite the titles.
    m_before = before->findChildren<QLabel*>().value(1);
    m_after = after->findChildren<QLabel*>().value(1);
    m_receiptReason = reason->findChildren<QLabel*>().value(1);
    m_receiptReason->setTextFormat(Qt::PlainText);
    ZeltoAccessibility::identify(m_before, QStringLiteral("zelto-connected-inventory-movement-before"));
    ZeltoAccessibility::identify(m_after, QStringLiteral("zelto-connected-inventory-movement-after"));
    for (QWidget* row : {before, after, reason})
        confirmed->addWidget(row);
    confirmed->addStretch(1);
    m_content->addWidget(m_confirmation);
    column->addWidget(m_content, 1);

    m_notice = secondary(QString(), this);
    m_notice->setTextFormat(Qt::PlainText);
    ZeltoAccessibility::identify(m_notice, QStringLiteral("zelto-connected-inventory-movement-notice"));
    column->addWidget(m_notice);
    m_failure = failureLabel(this);
    // A message of the service is never read as markup.
    m_failure->setTextFormat(Qt::PlainText);
    ZeltoAccessibility::identify(m_failure, QStringLiteral("zelto-connected-inventory-movement-failure"));
    column->addWidget(m_failure);
    m_progress = new ZeltoProgressRing(this);
    column->addWidget(m_progress, 0, Qt::AlignLeft);

    connect(m_close, &QPushButton::clicked, this, &MovementSheet::reject);
    connect(m_register, &QPushButton::clicked, this, &MovementSheet::create);
    connect(m_recover, &QPushButton::clicked, this, &MovementSheet::recover);
    connect(m_retry, &QPushButton::clicked, this, &MovementSheet::retry);
    // A change of kind needs a refresh() because it shows or hides the cost. The text fields below
    // only store what is typed, and create() reads it from m_state, not from the widgets.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state.kind = Kind(m_kind->itemData(index).toInt());
        refresh();
    });
    connect(m_quantity, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.quantity = text; });
    connect(m_reason, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.reason = text; });
    connect(m_cost, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.cost = text; });
    // Runs once all the widgets exist, since loadPending() refreshes them. A request left open
    // earlier therefore meets the operator as soon as the sheet opens, ahead of the form.
    loadPending();
    refresh();
}

// Copies the journal's open request into m_state. If the journal cannot be read, journalAvailable
// goes false and, unless a pending request is already known, refresh() shows the blank page in
// place of the form, so that no new movement is started beside one that may be open.
void MovementSheet::loadPending()
{
    try {
        m_state.pending = m_administration.pendingMovement();
        m_state.journalAvailable = true;
    } catch (const std::exception&) {
        m_state.journalAvailable = false;
        m_state.failure = QString::fromUtf8(kUnreadable);
    }
    refresh();
}

// Validates what was typed and builds a new input for start(). Nothing is sent unless both the
// quantity and the cost are accepted.
void MovementSheet::create()
{
    const std::optional<int64_t> quantity = wholeQuantity(m_state.quantity);
    if (m_state.busy || !m_product || !m_product->trackStock || m_product->isService() || !quantity) {
        m_state.failure = QString::fromUtf8(kQuantity);
        refresh();
        return;
    }
    const QString typedCost = m_state.cost.trimmed();
    std::optional<int64_t> unitCost;
    // The cost counts only for an entry. Text typed before switching to an exit stays in
    // m_state.cost behind the hidden field and is ignored here. An empty cost is allowed and sends
    // none, while text that cannot be read as money stops the movement.
    if (m_state.kind == Kind::entry && !typedCost.isEmpty()) {
        unitCost = ZeltoMoney::cents(typedCost);
        if (!unitCost) {
            m_state.failure = QStringLiteral("Revisa el costo por unidad.");
            refresh();
            return;
        }
    }
    start(ZeltoDirectoryStockInput::make(m_product->id(), m_state.kind, *quantity, m_state.reason.trimmed(), unitCost),
          false);
}

// Sends the stored request again rather than a new one built from the form. The true flag tells
// stockMovement that this is a repeat.
void MovementSheet::retry()
{
    if (m_state.pending)
        start(*m_state.pending, true);
}

// Common start of a first send and of a repeat. In a repeat, input refers to the value inside
// m_state.pending, so pending must not be reset here before send() has taken its own copy.
void MovementSheet::start(const ZeltoDirectoryStockInput& input, bool retry)
{
    if (m_state.busy)
        return;
    m_state.busy = true;
    m_state.failure.reset();
    m_state.notice.reset();
    // Takes the retry button away. If this attempt fails too, the operator has to consult the
    // result again before another repeat is offered.
    m_state.mayRetry = false;
    refresh();
    send(this, m_administration, input, retry, m_onChange);
}

// Sends the movement and stores the outcome. Unlike a finished lookup without result, success
// replaces the pending request with a receipt, and the sheet stays open on the confirmation until
// it is closed.
QCoro::Task<> MovementSheet::send(QPointer<MovementSheet> sheet, ZeltoConnectedDirectoryAdministration administration,
                          ZeltoDirectoryStockInput input, bool retry, std::function<void()> onChange)
{
    try {
        auto sending = administration.stockMovement(std::move(input), retry);
        ZeltoDirectoryStockReceipt receipt = co_await sending;
        if (sheet) {
            sheet->m_state.receipt = std::move(receipt);
            sheet->m_state.pending.reset();
        }
        // Runs outside the sheet test, so the opener learns of the changed stock even when the
        // sheet is gone. It may also destroy the sheet, hence the fresh test at the end.
        if (onChange)
            onChange();
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        if (sheet) {
            // The failure is set before the journal is read, so an unreadable journal replaces
            // this message with its own. If the journal holds no open request, the form comes back
            // with the typed values and this message.
            sheet->m_state.failure = ZeltoDescribedError::shown(error);
            // A request still open in the journal shows as pending; a read
            // that fails says so instead.
            sheet->loadPending();
        }
    }
    // Reached after success, failure and cancellation alike. Without it busy would stay set, and
    // reject() would keep the sheet from closing.
    if (sheet) {
        sheet->m_state.busy = false;
        sheet->refresh();
    }
}

// Asks the service what became of the pending request without sending the movement again. lookUp()
// receives a copy, so it can reset m_state.pending later while its own input stays intact.
void MovementSheet::recover()
{
    if (m_state.busy || !m_state.pending)
        return;
    m_state.busy = true;
    m_state.failure.reset();
    m_state.mayRetry = false;
    refresh();
    lookUp(this, m_administration, *m_state.pending, m_onChange);
}

QCoro::Task<> MovementSheet::lookUp(QPointer<MovementSheet> sheet, ZeltoConnectedDirectoryAdministration administration,
                            ZeltoDirectoryStockInput input, std::function<void()> onChange)
{
    try {
        auto recovering = administration.recoverMovement(std::move(input));
        std::optional<ZeltoDirectoryStockReceipt> receipt = co_await recovering;
        // No receipt is an answer, not an error: the service does not have the request. It stays
        // pending, and this is the one place that sets mayRetry. When the lookup throws, the
        // outcome is still unknown and the retry button stays hidden.
        if (!receipt) {
            if (sheet) {
                sheet->m_state.notice =
                    QStringLiteral("Quembino aún no registra esta solicitud. Puedes reenviar la misma identidad.");
                sheet->m_state.mayRetry = true;
            }
        } else {
            // The movement had gone through after all, so the sheet ends as it does after a
            // successful send, with the receipt in place of the pending request.
            if (sheet) {
                sheet->m_state.receipt = std::move(receipt);
                sheet->m_state.pending.reset();
                sheet->m_state.notice.reset();
            }
            if (onChange)
                onChange();
        }
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        if (sheet)
            sheet->m_state.failure = ZeltoDescribedError::shown(error);
    }
    if (sheet) {
        sheet->m_state.busy = false;
        sheet->refresh();
    }
}

void MovementSheet::reject()
{
    // Escape and the window's close wait for the service's answer.
    if (m_state.busy)
        return;
    // One override covers Cerrar, Escape and the window's own close, because QDialog routes them
    // all through reject() and ignores a close that leaves the dialog visible.
    QDialog::reject();
}

// Chooses the page by precedence: a receipt, then a pending request, then an unreadable journal,
// then a missing product, and last the form. Pending comes before the form so that another
// movement is not registered until the open one is settled.
void MovementSheet::refresh()
{
    const State& s = m_state;
    if (s.receipt) {
        // Plain integers, as the service confirmed them.
        m_before->setText(QString::number(s.receipt->quantityBefore));
        m_after->setText(QString::number(s.receipt->quantityAfter));
        m_receiptReason->setText(s.receipt->reason);
        m_content->setCurrentWidget(m_confirmation);
    } else if (s.pending) {
        m_pendingSummary->setText(ZeltoDirectoryStockInput::title(s.pending->kind) + QStringLiteral(" de ")
                                  + count(s.pending->quantity, QStringLiteral("unidad"), QStringLiteral("unidades"))
                                  + QStringLiteral(" · ") + s.pending->reason);
        // Hidden until a lookup has found that the service lacks the request, so that a movement
        // already recorded is not sent again blindly.
        m_retry->setVisible(s.mayRetry);
        m_content->setCurrentWidget(m_pendingPanel);
    } else if (!s.journalAvailable) {
        m_content->setCurrentWidget(m_blank);
    } else if (!m_product) {
        m_content->setCurrentWidget(m_noArticle);
    } else {
        m_content->setCurrentWidget(m_form);
    }
    m_pendingPanel->setEnabled(!s.busy);
    // Only the button is disabled on the form. The fields can still be edited during a send, but
    // the running request has its own copy of the values.
    m_register->setEnabled(!s.busy);
    const bool entry = s.kind == Kind::entry;
    // Hides the field and its label for an exit, matching create(), which drops the cost in that
    // case.
    m_cost->setVisible(entry);
    m_costLabel->setVisible(entry);
    m_close->setEnabled(!s.busy);
    // Hiding the empty label keeps it from taking up space in the column; the progress ring below
    // is handled the same way.
    m_notice->setText(s.notice.value_or(QString()));
    m_notice->setVisible(s.notice.has_value());
    showFailure(m_failure, s.failure.value_or(QString()));
    m_progress->setVisible(s.busy);
}
