#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/catalog/ZeltoConnectedCatalogCategory.h"
#include "connected/catalog/ZeltoConnectedProduct.h"

// The connected inventory as a spreadsheet opens it: nine columns with
// Spanish headings, one row per article in the order given, every cell
// quoted and a formula's first sign defused, CR LF between rows and a UTF-8
// byte order mark. A leading tab or carriage return stays as it is.
struct ZeltoConnectedInventoryCSV {
    static constexpr const char* kFileName = "quembino-inventario.csv";

    QByteArray data;

    ZeltoConnectedInventoryCSV(const std::vector<ZeltoConnectedProduct>& products,
                               const std::vector<ZeltoConnectedCatalogCategory>& categories);

    // One value as its quoted field.
    static QString cell(const QString& value);

    // Writes `data` to `path` in one atomic replacement; throws what the
    // file system refuses.
    void write(const QString& path) const;
};
