#pragma once

#include <vector>

#include <QByteArray>
#include <QStringList>

#include "domain/ZeltoSale.h"

// The file the sales pane exports: one line per sale with ten quoted
// columns, UTF-8 with a byte order mark, CR LF between lines, and every cell
// that a spreadsheet would read as a formula defused with an apostrophe.
struct ZeltoSalesCSV {
    // The complete file, byte order mark included.
    QByteArray data;

    ZeltoSalesCSV() = default;
    // A snapshot of `sales`, in their order, under the header line.
    explicit ZeltoSalesCSV(const std::vector<ZeltoSale>& sales);

    // One field as a cell: always in double quotes, inner quotes doubled,
    // and an apostrophe after the opening quote when the field, past any
    // leading white space, starts with "=", "+", "-" or "@", or when it
    // starts with a tab or a carriage return.
    static QString cell(const QString& field);
    // A whole file of these cells: the byte order mark, then the rows with
    // their cells joined by commas, CR LF between rows and none after the
    // last one.
    static QByteArray file(const std::vector<QStringList>& rows);

    // The same file written cell by cell into one growing buffer, so that a
    // large export makes no string per cell or per line.
    class Writer {
    public:
        // `expectedSize` in bytes, a guess that spares regrowing.
        explicit Writer(qsizetype expectedSize = 0);
        // Starts the next row.
        void row();
        void cell(QStringView field);
        void cell(int64_t number);
        // The file so far; the writer is left empty.
        QByteArray take();

    private:
        // Where at least `bytes` can be written past what is written.
        char* room(qsizetype bytes);

        QByteArray m_data;
        qsizetype m_used = 0;
        bool m_firstRow = true;
        bool m_firstCell = true;
    };

    // Writes exactly `data` at `path`, replacing any file there atomically.
    // Throws ZeltoFileError.
    void write(const QString& path) const;

    bool operator==(const ZeltoSalesCSV&) const = default;
};
