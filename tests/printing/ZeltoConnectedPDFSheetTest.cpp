/*
 * Drives the sheet that shows a PDF document and checks when it prints, what it reports, how it
 * saves and when it may be closed. The system's print and save panels are replaced by functions
 * that answer at once, so no test waits for a person. Printing runs through an asynchronous check,
 * so tests that start one wait until verifyingPrint() turns false before they read the final
 * result. The panels are process-wide settings, and each replacement is undone before the test
 * ends.
 */
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include "printing/ZeltoConnectedPDFSheet.h"
#include "domain/ZeltoError.h"
#include "printing/ZeltoReceiptFile.h"
#include "printing/ZeltoSystemPrint.h"
#include "support/WaitFor.h"

namespace {

ZeltoConnectedDocument document()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter and then the writer are destroyed at the end of this block, which completes
        // the PDF; read any earlier, the buffer would hold an unfinished file.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Remisión"));
    }
    return ZeltoConnectedDocument(buffer.data(), QStringLiteral("Remisión F-12.pdf"), QStringLiteral("Remisión"));
}

// The print dialog answered as the cashier would, printing into a file.
class PrintDialog {
public:
    // The panel captures this object, so the object must stay in place while the panel is
    // installed. The counter and the folder are declared before m_previous and are therefore ready
    // when the panel is set.
    explicit PrintDialog(bool prints)
        : m_previous(ZeltoSystemPrint::setPanel([this, prints](QPrinter& printer, QWidget*) {
              ++shown;
              // Output is turned into a PDF in the temporary folder, so an accepted dialog never
              // reaches a real printer.
              printer.setOutputFormat(QPrinter::PdfFormat);
              printer.setOutputFileName(m_folder.filePath("salida.pdf"));
              return prints;
          }))
    {
    }
    ~PrintDialog() { ZeltoSystemPrint::setPanel(m_previous); }
    int shown = 0;

private:
    QTemporaryDir m_folder;
    ZeltoSystemPrint::Panel m_previous;
};

QCoro::Task<> refuse()
{
    // The co_return after the throw is never reached, but it makes this function a coroutine: the
    // error travels in the task and appears when that is awaited, not at the call.
    throw ZeltoError::invalid(QStringLiteral("Autoriza la impresión con un supervisor."));
    co_return;
}

}  // namespace

TEST(ZeltoConnectedPDFSheet, PrintsThroughTheSystemOnlyWhenAllowed)
{
    bool allowed = true;
    struct Case {
        const char* name;
        bool dialogPrints;
        ZeltoConnectedPDFSheet::CanPrint canPrint;
        ZeltoConnectedPDFSheet::ValidatePrint validate;
        int dialogs;
        QString error;
        QString status;
    };
    const Case cases[] = {
        {"printed", true, {}, {}, 1, "", ZeltoConnectedPDFSheet::kPrinted},
        {"dialog cancelled", false, {}, {}, 1, "", ZeltoConnectedPDFSheet::kUnconfirmed},
        {"the host's check refuses", true, [] { return true; }, refuse, 0, "Autoriza la impresión con un supervisor.", ""},
        {"authorisation gone during the check", true, [&] { return allowed; },
         [&]() -> QCoro::Task<> {
             // Permission is there when the button is clicked and goes while the check runs. The
             // check itself succeeds, so only asking canPrint again afterwards can stop the dialog
             // from opening.
             allowed = false;
             co_return;
         },
         0, ZeltoConnectedPDFSheet::kAuthorizationExpired, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case clears this shared flag, so each round starts by setting it again.
        allowed = true;
        PrintDialog dialog(c.dialogPrints);
        ZeltoConnectedPDFSheet sheet(document(), c.canPrint, c.validate);
        sheet.show();
        sheet.findChild<QPushButton*>("zelto-connected-document-print")->click();
        ASSERT_TRUE(waitFor([&] { return !sheet.verifyingPrint(); }));
        EXPECT_EQ(dialog.shown, c.dialogs);
        EXPECT_EQ(sheet.error().value_or(QString()), c.error);
        EXPECT_EQ(sheet.printStatus().value_or(QString()), c.status);
        EXPECT_EQ(sheet.findChild<QLabel*>("zelto-connected-document-print-status")->text(), c.status);
    }
}

TEST(ZeltoConnectedPDFSheet, NoPrintWhileTheHostForbidsIt)
{
    PrintDialog dialog(true);
    ZeltoConnectedPDFSheet sheet(document(), [] { return false; });
    sheet.show();
    EXPECT_FALSE(sheet.findChild<QPushButton*>("zelto-connected-document-print")->isEnabled());
    // Called directly, past the disabled button: print() must refuse by itself, before it starts a
    // check or opens a dialog.
    sheet.print();
    EXPECT_FALSE(sheet.verifyingPrint());
    EXPECT_EQ(dialog.shown, 0);
}

TEST(ZeltoConnectedPDFSheet, SavesTheBytesUnderItsCleanName)
{
    QTemporaryDir folder;
    QString suggested;
    // Stands in for the file dialog: it notes the proposed name and answers with a path in the
    // temporary folder. It refers to locals of this test, so the earlier panel is put back as soon
    // as the click is done.
    const auto previous = ZeltoReceiptFile::setSavePanel([&](QWidget*, const QString& name, ZeltoReceiptFile::Type) -> std::optional<QString> {
        suggested = name;
        return folder.filePath(name);
    });
    const ZeltoConnectedDocument shown = document();
    ZeltoConnectedPDFSheet sheet(shown);
    sheet.findChild<QPushButton*>("zelto-connected-document-save")->click();
    ZeltoReceiptFile::setSavePanel(previous);
    EXPECT_EQ(suggested, QString::fromUtf8("Remisión F-12.pdf"));
    QFile saved(folder.filePath(suggested));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), shown.data);
    EXPECT_FALSE(sheet.error());
}

TEST(ZeltoConnectedPDFSheet, NotDismissedWhileAPrintIsChecked)
{
    bool release = false;
    PrintDialog dialog(false);
    // The check sleeps in short steps until the test sets release, so the test decides how long
    // the sheet stays in its checking state.
    ZeltoConnectedPDFSheet sheet(document(), {}, [&]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        while (!release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    });
    sheet.show();
    sheet.print();
    EXPECT_TRUE(sheet.verifyingPrint());
    // Closing must have no effect while the check is pending; the same call closes the sheet once
    // the check is over.
    sheet.reject();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.findChild<QPushButton*>("zelto-connected-document-close")->isEnabled());
    release = true;
    ASSERT_TRUE(waitFor([&] { return !sheet.verifyingPrint(); }));
    sheet.reject();
    EXPECT_FALSE(sheet.isVisible());
}
