#pragma once

#include <map>
#include <optional>

#include <QString>

#include "local/engine/inventory/ZeltoInventoryProductInput.h"
#include "local/engine/inventory/ZeltoLocalInventoryTaxChoice.h"

// What the product sheet's form holds: every number as the text the user
// typed, read only when saving, in one throwing step whose first unreadable
// field ends it with its message. Texts typed in a section the kind hides
// stay and are simply not read.
struct ZeltoInventoryProductDraft {
    using Field = ZeltoLocalProductMeasurements::Field;

    QString name;
    ZeltoInventoryProductKind kind = ZeltoInventoryProductKind::product;
    QString price;
    QString cost = QStringLiteral("0.00");
    QString sku;
    QString barcode;
    QString productDescription;
    std::optional<QString> image;
    std::optional<ZeltoLocalInventoryTaxChoice> tax;
    QString customTax;
    bool tracksStock = true;
    QString stock = QStringLiteral("0");
    QString minimumStock;
    QString reorderPoint;
    std::map<Field, QString> measurements;
    QString packUnits;
    QString durationMinutes;
    bool requiresStaff = false;
    QString commission;
    QString serviceNotes;
    // The measures stored with the article when the sheet opened; a service
    // hands them back unchanged.
    std::optional<ZeltoLocalProductMeasurements> savedMeasurements;

    // A new article (nothing given) or a stored one as texts.
    explicit ZeltoInventoryProductDraft(const std::optional<ZeltoProduct>& existing = std::nullopt);

    // The input for the register, with the category and subcategory names
    // the sheet resolved. Throws ZeltoError::invalid for the first text that
    // cannot be read; ranges are the input's own validation.
    ZeltoInventoryProductInput input(const QString& category, const QString& subcategory) const;

    // Trimmed text to a whole number; empty gives none; anything but an
    // optional sign and ASCII digits within 64 bits throws "<label> debe
    // ser un número entero.".
    static std::optional<int64_t> optionalUnits(const QString& text, const QString& label);
    // Trimmed text, commas read as points, to an exact decimal (".5",
    // "2,5", "1e2"); empty gives none; anything else throws "Revisa el valor
    // de <label in lower case>.".
    static std::optional<ZeltoDecimal> optionalDecimal(const QString& text, const QString& label);
    // Plain text of a decimal ("12.5", "10"), empty for none.
    static QString decimalText(const std::optional<ZeltoDecimal>& value);

    bool operator==(const ZeltoInventoryProductDraft&) const = default;
};
