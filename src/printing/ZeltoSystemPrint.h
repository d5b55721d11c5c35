#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <QStringList>

class QPdfDocument;
class QPrinter;
class QWidget;

// The one way the program prints a document on an ordinary printer: a PDF
// goes through the system's print dialog and prints each page at its own
// size, without margins and without scaling, on the paper of its first
// page. Every job starts from a private copy of the program's shared print
// settings; no job changes them. All of it runs on the main thread; run()
// returns once the dialog and the job are over. Failures are
// ZeltoError::invalid with a Spanish sentence; a cancelled dialog is no
// failure but a false result.
namespace ZeltoSystemPrint {

// What every print job starts from.
struct Settings {
    // Empty: the system's default destination.
    QString printerName;
    QPageLayout pageLayout{QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                           QPageLayout::Point};
    int copies = 1;

    bool operator==(const Settings&) const = default;
};

// The program's shared print settings.
Settings& shared();

// The print dialog: shown for `printer`, which it may send elsewhere; true
// when the user chose to print. The system's dialog unless replaced.
using Panel = std::function<bool(QPrinter& printer, QWidget* parent)>;
// Puts `panel` in place of the dialog (an empty one restores the system's)
// and returns the one it replaces.
Panel setPanel(Panel panel);

// A job ready to run: its private printer, set up for the document. Made
// where the print support lives (the printing module in the program).
class Operation {
public:
    virtual ~Operation() = default;

    virtual QPrinter& printer() = 0;
    // Shows the dialog, then prints every page; true when it printed.
    virtual bool run(QWidget* parent = nullptr) = 0;
};

// The PDF bytes opened as a document; nothing when they are not a PDF that
// opens. Throws ZeltoError when Qt PDF cannot be loaded.
std::unique_ptr<QPdfDocument> open(const QByteArray& bytes);

// Throws "El documento de impresión no contiene páginas." for a document
// without pages and "No se pudo abrir la impresión del sistema." when no
// job can be set up.
std::unique_ptr<Operation> makeOperation(QPdfDocument& document, const Settings& defaults);
// With the shared settings.
bool run(QPdfDocument& document, QWidget* parent = nullptr);
// Also throws "No se pudo abrir el documento de impresión." when the bytes
// do not open as a PDF.
bool run(const QByteArray& bytes, QWidget* parent = nullptr);

// The system's printers, by name, sorted as the system lists them. Throws
// ZeltoError when printing cannot be loaded.
QStringList installedPrinters();
// The system's default printer and a printer's make and model; empty when
// there is none, or printing cannot be loaded.
QString defaultPrinterName();
QString printerDriver(const QString& name);

}  // namespace ZeltoSystemPrint
