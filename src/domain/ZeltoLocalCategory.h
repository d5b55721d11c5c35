/*
 * Plain value types for a two-level category tree: a category owns its subcategories by value, and
 * a subcategory has no children. Free functions carry both to and from JSON.
 */
#pragma once

#include <vector>

#include "domain/ZeltoJsonRecord.h"

// One category of the local classification tree with its subcategories.
struct ZeltoLocalCategory {
    struct Subcategory {
        QUuid id;
        QString name;
        QString description;

        bool operator==(const Subcategory&) const = default;
    };

    QUuid id;
    QString name;
    QString description;
    // In display order.
    std::vector<Subcategory> subcategories;

    // Compares subcategories position by position, so the same ones in another order make two
    // categories unequal.
    bool operator==(const ZeltoLocalCategory&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoLocalCategory::Subcategory& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoLocalCategory::Subcategory& value);
void writeJson(JsonStreamWriter& json, const ZeltoLocalCategory& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoLocalCategory& value);
