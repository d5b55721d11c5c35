#pragma once

#include <vector>

#include <QByteArray>

#include "domain/ZeltoProduct.h"

// The local inventory's export: a header line and one line per article in
// the order the inventory lists them, eleven quoted cells each, with the
// same formula guard, byte order mark and line ends as the sales export.
struct ZeltoLocalInventoryCSV {
    static constexpr const char* kFileName = "quembino-inventario.csv";

    // The complete file, byte order mark included.
    QByteArray data;

    ZeltoLocalInventoryCSV() = default;
    explicit ZeltoLocalInventoryCSV(const std::vector<ZeltoProduct>& products);
    explicit ZeltoLocalInventoryCSV(const std::vector<const ZeltoProduct*>& products);

    // Writes exactly `data` at `path`, replacing any file there atomically.
    // Throws ZeltoFileError.
    void write(const QString& path) const;

    bool operator==(const ZeltoLocalInventoryCSV&) const = default;
};
