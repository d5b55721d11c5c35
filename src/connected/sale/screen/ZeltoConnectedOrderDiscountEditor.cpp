/*
 * Edits an order's discount in a modal form and passes it to asynchronous callbacks that store it
 * and, when available, ask for its approval. Applying and requesting each set m_working, lock the
 * sheet through refresh() and start a static coroutine that reads the form, awaits the callbacks
 * and unlocks the sheet. Failures and answers end up in the same outcome line, which also carries
 * the order's status until the sheet has a result of its own. Whatever changes the method or this
 * state goes through refresh(), which derives the widgets' look from it.
 */
#include "connected/sale/screen/ZeltoConnectedOrderDiscountEditor.h"

#include <array>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTypography.h"

namespace {

using Method = ZeltoConnectedOrderDiscountEditor::Method;

// The order must match the enum's values: the constructor selects a row with
// int(methodOf(discount)), and method() turns the row back into a method through this array.
constexpr std::array<Method, 3> kMethods{Method::none, Method::fixed, Method::percent};

Method methodOf(const std::optional<ZeltoConnectedOrderDiscount>& discount)
{
    if (!discount)
        return Method::none;
    return discount->kind == ZeltoConnectedOrderDiscount::Kind::fixed ? Method::fixed : Method::percent;
}

}  // namespace

QString ZeltoConnectedOrderDiscountEditor::title(Method method)
{
    switch (method) {
    case Method::none:
        return QStringLiteral("Sin descuento");
    case Method::fixed:
        return QStringLiteral("Importe");
    case Method::percent:
        return QStringLiteral("Porcentaje");
    }
    // Reached just for a value outside the enum. The switch has no default, so compilers can warn
    // when a new method lacks a title.
    return {};
}

// The given status fills the outcome line without setting m_answered, so setStatus() can still
// replace it later.
ZeltoConnectedOrderDiscountEditor::ZeltoConnectedOrderDiscountEditor(
    const std::optional<ZeltoConnectedOrderDiscount>& discount, const QString& reason,
    const std::optional<QString>& status, Apply apply, Request request, QWidget* parent)
    : QDialog(parent), m_apply(std::move(apply)), m_request(std::move(request)), m_outcome(status)
{
    setObjectName(QStringLiteral("zelto-connected-discount"));
    setWindowTitle(QStringLiteral("Descuento de la orden"));
    setModal(true);
    setMinimumSize(490, 290);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    m_form = new QWidget(this);
    auto* formColumn = new QVBoxLayout(m_form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    auto* section = new QGroupBox(QStringLiteral("Descuento de la orden"), m_form);
    auto* sectionColumn = new QVBoxLayout(section);
    auto* form = new QFormLayout;
    m_method = new QComboBox(section);
    ZeltoAccessibility::identify(m_method, QStringLiteral("zelto-connected-discount-method"), QStringLiteral("Tipo"));
    for (Method method : kMethods)
        m_method->addItem(title(method));
    m_method->setCurrentIndex(int(methodOf(discount)));
    form->addRow(QStringLiteral("Tipo"), m_method);

    m_value = new QLineEdit(section);
    m_value->setObjectName(QStringLiteral("zelto-connected-discount-value"));
    // A percentage is typed like an amount: 1 250 basis points read "12.50".
    if (discount)
        m_value->setText(ZeltoMoney::input(discount->value));
    // The label is kept as a member because refresh() renames it between amount and percentage.
    m_valueTitle = new QLabel(section);
    m_valueTitle->setBuddy(m_value);
    form->addRow(m_valueTitle, m_value);

    m_reason = ZeltoOperationWidgets::growingTextBox(2, 4, section);
    ZeltoAccessibility::identify(m_reason, QStringLiteral("zelto-connected-discount-reason"),
                                 QStringLiteral("Motivo de autorización"));
    m_reason->setPlainText(reason);
    form->addRow(QStringLiteral("Motivo de autorización"), m_reason);
    sectionColumn->addLayout(form);

    m_outcomeLine = new QLabel(section);
    m_outcomeLine->setObjectName(QStringLiteral("zelto-connected-discount-outcome"));
    m_outcomeLine->setWordWrap(true);
    m_outcomeLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sectionColumn->addWidget(m_outcomeLine);
    formColumn->addWidget(section);
    column->addWidget(m_form);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("zelto-connected-discount-close"));
    close->setAutoDefault(false);
    close->setShortcut(QKeySequence::Cancel);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    buttons->addStretch(1);
    // Without a request callback the button is never created, and requestApproval() checks the
    // callback again because it is public.
    if (m_request) {
        auto* ask = new QPushButton(QStringLiteral("Solicitar autorización"), this);
        ask->setObjectName(QStringLiteral("zelto-connected-discount-request"));
        ask->setAutoDefault(false);
        connect(ask, &QPushButton::clicked, this, &ZeltoConnectedOrderDiscountEditor::requestApproval);
        buttons->addWidget(ask);
    }
    auto* applyButton = ZeltoOperationWidgets::prominentButton(QStringLiteral("Aplicar"), this);
    applyButton->setObjectName(QStringLiteral("zelto-connected-discount-apply"));
    connect(applyButton, &QPushButton::clicked, this, &ZeltoConnectedOrderDiscountEditor::apply);
    buttons->addWidget(applyButton);
    column->addLayout(buttons);

    // Connected after the initial selection, since refresh() uses the outcome line, which did not
    // exist at that point. The direct call then sets up the first state once all the buttons are
    // in place.
    connect(m_method, &QComboBox::currentIndexChanged, this, &ZeltoConnectedOrderDiscountEditor::refresh);
    refresh();
}

ZeltoConnectedOrderDiscountEditor::Method ZeltoConnectedOrderDiscountEditor::method() const
{
    // An empty selection has index -1, which the clamp turns into 0, that is, no discount.
    return kMethods[size_t(std::clamp(m_method->currentIndex(), 0, int(kMethods.size()) - 1))];
}

std::optional<ZeltoConnectedOrderDiscount> ZeltoConnectedOrderDiscountEditor::discount() const
{
    const Method current = method();
    // Returns before the value is parsed, so text left in the hidden field cannot cause a refusal.
    if (current == Method::none)
        return std::nullopt;
    // Up to nine whole digits and two decimals: a percentage of 12.5 is 1 250 basis points.
    const std::optional<int64_t> number = ZeltoMoney::cents(m_value->text());
    // Unreadable text, zero and negative numbers are refused for both methods; the upper limit
    // applies to percentages alone. "12.50" becomes 1250, which means 12.50 as an amount or 12.5%
    // as a percentage.
    if (!number || *number <= 0 || (current == Method::percent && *number > ZeltoMoney::kBasisPointsPerUnit))
        throw ZeltoError::invalid(QString::fromUtf8(kInvalid));
    return current == Method::fixed ? ZeltoConnectedOrderDiscount::fixed(*number)
                                     : ZeltoConnectedOrderDiscount::percent(*number);
}

void ZeltoConnectedOrderDiscountEditor::apply()
{
    if (m_working)
        return;
    // Set before the coroutine starts, because a QCoro task runs at once and may finish within
    // this call; setting it afterwards would leave the sheet locked.
    m_working = true;
    refresh();
    applying(this);
}

QCoro::Task<> ZeltoConnectedOrderDiscountEditor::applying(QPointer<ZeltoConnectedOrderDiscountEditor> sheet)
{
    std::optional<QString> failure;
    try {
        // discount() is called inside the try so that an invalid value takes the same path as a
        // refusal by the callback: it becomes the outcome text and the sheet stays open.
        auto storing = sheet->m_apply(sheet->discount(), sheet->m_reason->toPlainText());
        co_await storing;
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    // The sheet may have been destroyed during the await, and the failure is held in a local until
    // this check has passed.
    if (!sheet)
        co_return;
    // Cleared before showOutcome(), whose refresh() enables the form and buttons again according
    // to this flag.
    sheet->m_working = false;
    if (failure) {
        sheet->showOutcome(*failure, true);
        co_return;
    }
    sheet->accept();
}

void ZeltoConnectedOrderDiscountEditor::setStatus(const std::optional<QString>& status)
{
    // The order's status must not overwrite a result the sheet has shown. m_answered is not
    // cleared again, so after the first answer or refusal later statuses are ignored for as long
    // as the sheet lives.
    if (m_answered || m_working || status == m_outcome)
        return;
    m_outcome = status;
    m_failed = false;
    refresh();
}

void ZeltoConnectedOrderDiscountEditor::requestApproval()
{
    if (!m_request || m_working)
        return;
    m_working = true;
    refresh();
    asking(this);
}

// Runs two steps in order, storing and then asking. If storing throws, the request is not sent; if
// the request throws, the discount has already been stored and the sheet shows the failure.
QCoro::Task<> ZeltoConnectedOrderDiscountEditor::asking(QPointer<ZeltoConnectedOrderDiscountEditor> sheet)
{
    // Kept here: the request may outlive the sheet.
    const Request request = sheet->m_request;
    std::optional<QString> answer;
    std::optional<QString> failure;
    try {
        // The discount is stored before the approval is asked for.
        auto storing = sheet->m_apply(sheet->discount(), sheet->m_reason->toPlainText());
        co_await storing;
        // If the sheet went away while storing, the sequence ends here and no approval is asked
        // for.
        if (!sheet)
            co_return;
        QCoro::Task<QString> asked = request();
        answer = co_await asked;
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (!sheet)
        co_return;
    sheet->m_working = false;
    if (failure) {
        sheet->showOutcome(*failure, true);
        co_return;
    }
    // The answer is set whenever no failure was caught, so the dereference holds. This call also
    // enables the buttons again, which has to happen before the focus moves, as Qt gives no focus
    // to a disabled widget.
    sheet->showOutcome(*answer, false);
    // Asked for: what is left is to read the answer and close the sheet.
    if (auto* close = sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-discount-close")))
        close->setFocus(Qt::OtherFocusReason);
}

// QDialog sends Escape and the window's close button here too, so the sheet cannot be dismissed by
// them while storing or asking; accept() does not pass through this check.
void ZeltoConnectedOrderDiscountEditor::reject()
{
    if (m_working)
        return;
    QDialog::reject();
}

// Marks the text as the sheet's own result, which is what makes setStatus() leave it alone.
void ZeltoConnectedOrderDiscountEditor::showOutcome(const QString& text, bool failed)
{
    m_outcome = text;
    m_failed = failed;
    m_answered = true;
    refresh();
}

void ZeltoConnectedOrderDiscountEditor::refresh()
{
    const Method current = method();
    // Hiding the value does not clear it, so switching to "Sin descuento" and back brings the
    // typed number back.
    m_value->setVisible(current != Method::none);
    m_valueTitle->setVisible(current != Method::none);
    m_valueTitle->setText(current == Method::fixed ? title(Method::fixed) : title(Method::percent));
    // The accessible name follows the visible title, so assistive technology hears the current
    // meaning of the number.
    m_value->setAccessibleName(m_valueTitle->text());
    m_outcomeLine->setVisible(m_outcome.has_value());
    m_outcomeLine->setText(m_outcome.value_or(QString()));
    if (m_failed)
        m_outcomeLine->setStyleSheet(QStringLiteral("color: #d70015;"));
    else
        m_outcomeLine->setStyleSheet(QString());
    m_outcomeLine->setForegroundRole(m_failed ? QPalette::WindowText : QPalette::PlaceholderText);
    // While a request runs, nothing in the sheet can be changed or pressed.
    m_form->setEnabled(!m_working);
    // The buttons lie outside m_form, so disabling the form does not reach them. The search covers
    // the whole sheet and therefore also finds the optional request button.
    for (auto* button : findChildren<QPushButton*>())
        button->setEnabled(!m_working);
}
