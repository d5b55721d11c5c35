#pragma once

#include <vector>

#include <QByteArray>
#include <QStringList>

#include "domain/ZeltoCSV.h"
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
    // The same for sales held elsewhere (the store's history).
    explicit ZeltoSalesCSV(const std::vector<const ZeltoSale*>& sales);

    // The cell rule and writer of both editions' exports.
    static QString cell(const QString& field) { return ZeltoCSV::cell(field); }
    static QByteArray file(const std::vector<QStringList>& rows) { return ZeltoCSV::file(rows); }
    using Writer = ZeltoCSV::Writer;

    // Writes exactly `data` at `path`, replacing any file there atomically.
    // Throws ZeltoFileError.
    void write(const QString& path) const;

    bool operator==(const ZeltoSalesCSV&) const = default;
};
