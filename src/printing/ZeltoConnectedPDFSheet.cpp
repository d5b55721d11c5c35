/*
 * Shows one document in a dialog with its pages, a save button and a print button, and keeps what
 * the user sees in step with three fields: the error, the print status and the flag of a running
 * print. The constructor opens the bytes for display, while saving and printing work from the same
 * raw bytes rather than from the opened PDF. A print goes from print() through the coroutine
 * printing() to finishPrint(), and refresh() then carries the fields over to the widgets. Code
 * that changes one of these fields has to call refresh() afterwards, or the screen stays as it
 * was.
 */
#include "printing/ZeltoConnectedPDFSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "printing/ZeltoPDFPreview.h"
#include "printing/ZeltoPrintingWidgets.h"
#include "printing/ZeltoReceiptFile.h"
#include "printing/ZeltoSystemPrint.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTypography.h"

ZeltoConnectedPDFSheet::ZeltoConnectedPDFSheet(ZeltoConnectedDocument document, CanPrint canPrint,
                                               ValidatePrint validatePrint, QWidget* parent)
    : QDialog(parent), m_document(std::move(document)), m_canPrint(std::move(canPrint)),
      m_validatePrint(std::move(validatePrint))
{
    setObjectName(QStringLiteral("zelto-connected-document"));
    setWindowTitle(m_document.title);
    setMinimumSize(480, 510);
    resize(625, 650);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* title = new QLabel(m_document.title, this);
    title->setObjectName(QStringLiteral("zelto-connected-document-title"));
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title, QFont::DemiBold));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(title);

    // Bytes that cannot be opened do not stop the sheet: m_pdf stays null and the reason waits in
    // m_error, because the line that shows it is not built yet. Saving and printing stay on offer,
    // as they take m_document.data.
    try {
        m_pdf = ZeltoSystemPrint::open(m_document.data);
    } catch (const std::exception& error) {
        m_error = ZeltoOperationWidgets::failureText(error);
    }
    // The preview gets a bare pointer while m_pdf keeps ownership, which is why the destructor has
    // to detach it first.
    m_preview = new ZeltoPDFPreview(m_document.title, m_pdf.get(), this);
    m_preview->setObjectName(QStringLiteral("zelto-connected-document-preview"));
    m_preview->setVisible(m_pdf != nullptr);
    column->addWidget(m_preview, 1);
    // Takes the room the hidden preview would have filled, so the messages and buttons stay at the
    // bottom.
    if (!m_pdf)
        column->addStretch(1);

    m_errorLine = ZeltoOperationWidgets::failureLabel(this);
    m_errorLine->setObjectName(QStringLiteral("zelto-connected-document-error"));
    column->addWidget(m_errorLine);
    m_statusLine = ZeltoPrintingWidgets::resultLabel(this);
    ZeltoAccessibility::identify(m_statusLine, QStringLiteral("zelto-connected-document-print-status"));
    column->addWidget(m_statusLine);

    auto* buttons = new QHBoxLayout;
    auto* saveButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Guardar PDF"),
                                       this);
    ZeltoAccessibility::identify(saveButton, QStringLiteral("zelto-connected-document-save"), saveButton->text());
    // Push buttons in a QDialog are auto-default, so without this Enter pressed elsewhere in the
    // sheet could start a save. The print button is set the same way.
    saveButton->setAutoDefault(false);
    connect(saveButton, &QPushButton::clicked, this, &ZeltoConnectedPDFSheet::save);
    buttons->addWidget(saveButton);
    m_print = new QPushButton(ZeltoPrintingWidgets::printerIcon(palette().color(QPalette::ButtonText)),
                              QStringLiteral("Imprimir"), this);
    m_print->setObjectName(QStringLiteral("zelto-connected-document-print"));
    m_print->setAutoDefault(false);
    connect(m_print, &QPushButton::clicked, this, &ZeltoConnectedPDFSheet::print);
    buttons->addWidget(m_print);
    m_spinner = new QLabel(QStringLiteral("…"), this);
    m_spinner->setAccessibleName(QStringLiteral("Verificando impresión"));
    buttons->addWidget(m_spinner);
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    m_close->setObjectName(QStringLiteral("zelto-connected-document-close"));
    m_close->setShortcut(QKeySequence::Cancel);
    // reject() is virtual, so connecting to the base class's slot still runs the override below
    // with its checks.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_close);
    column->addLayout(buttons);
    // Sets the first state of the buttons and the spinner, and shows the failure to open, if there
    // was one.
    refresh();
}

// Members are destroyed before the QWidget base deletes the child widgets, so m_pdf goes while the
// preview still exists. Detaching the document here keeps the view from pointing at a deleted one
// in between.
ZeltoConnectedPDFSheet::~ZeltoConnectedPDFSheet()
{
    m_preview->show(nullptr);
}

void ZeltoConnectedPDFSheet::reject()
{
    // The disabled close button is not enough: QDialog also calls reject() for Escape and for the
    // window's own close button, and those end here too.
    if (m_verifyingPrint)
        return;
    // Shown inside another sheet, closing closes that sheet.
    if (!isWindow()) {
        // When the surrounding window is not a dialog, the code falls through and closes just this
        // widget.
        if (auto* host = qobject_cast<QDialog*>(window())) {
            host->reject();
            return;
        }
    }
    QDialog::reject();
}

void ZeltoConnectedPDFSheet::print()
{
    // Asked again on the click, since the button shows the permission as it was at the last
    // refresh(). An empty m_canPrint means printing is allowed.
    if (m_verifyingPrint || (m_canPrint && !m_canPrint()))
        return;
    // Set before the coroutine starts, so a second click during the check returns above instead of
    // printing twice. The messages of an earlier attempt are cleared in the same step.
    m_verifyingPrint = true;
    m_error.reset();
    m_printStatus.reset();
    refresh();
    // The task starts at once and nobody awaits it. Without a validator it runs through to
    // finishPrint() before this call returns; with one, it may return here at the first suspension
    // and finish later.
    printing(this);
}

// Static, with a QPointer held in the coroutine's own frame: the sheet can be destroyed while the
// check is suspended, and a plain `this` would then dangle where the QPointer reads as null. After
// each point where the sheet may have gone, test the pointer before using it.
QCoro::Task<> ZeltoConnectedPDFSheet::printing(QPointer<ZeltoConnectedPDFSheet> sheet)
{
    std::optional<QString> failure;
    if (sheet->m_validatePrint) {
        try {
            QCoro::Task<> checking = sheet->m_validatePrint();
            co_await checking;
        } catch (const std::exception& error) {
            failure = ZeltoOperationWidgets::failureText(error);
        }
        // A sheet closed meanwhile prints nothing.
        if (!sheet)
            co_return;
    }
    std::optional<QString> status;
    // The check may have taken a while, so the permission seen in print() can have run out by now.
    // A validation failure is kept and not replaced by this message.
    if (!failure && sheet->m_canPrint && !sheet->m_canPrint())
        failure = QString::fromUtf8(kAuthorizationExpired);
    if (!failure) {
        try {
            // A false result is reported as a status and not as an error: the print was attempted,
            // but its delivery is not confirmed.
            const bool printed = ZeltoSystemPrint::run(sheet->m_document.data, sheet);
            status = QString::fromUtf8(printed ? kPrinted : kUnconfirmed);
        } catch (const std::exception& error) {
            failure = ZeltoOperationWidgets::failureText(error);
        }
    }
    // Tested again because the sheet may also have gone while the print ran.
    if (sheet)
        sheet->finishPrint(failure, status);
}

// Ends the state that print() began. printing() passes exactly one of the two values, so an error
// and a print status never come from the same attempt. Skipping this call on a living sheet would
// leave its print and close buttons disabled.
void ZeltoConnectedPDFSheet::finishPrint(const std::optional<QString>& failure, const std::optional<QString>& status)
{
    m_error = failure;
    m_printStatus = status;
    m_verifyingPrint = false;
    refresh();
}

void ZeltoConnectedPDFSheet::save()
{
    try {
        ZeltoReceiptFile{m_document.data}.save(this, m_document.fileName);
    } catch (const std::exception& error) {
        m_error = ZeltoOperationWidgets::failureText(error);
        refresh();
    }
}

// Derives the widgets' state from the fields alone, so it can be called at any time and repeated
// without harm. An absent message is passed on as an empty string.
void ZeltoConnectedPDFSheet::refresh()
{
    ZeltoOperationWidgets::showFailure(m_errorLine, m_error.value_or(QString()));
    ZeltoPrintingWidgets::showResult(m_statusLine, m_printStatus.value_or(QString()), true);
    m_spinner->setVisible(m_verifyingPrint);
    m_print->setEnabled(!m_verifyingPrint && (!m_canPrint || m_canPrint()));
    m_close->setEnabled(!m_verifyingPrint);
}
