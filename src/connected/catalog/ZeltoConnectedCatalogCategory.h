#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// A category of the branch's catalog with its subcategories, as the service
// lists them. Decoding does not judge the identity: the catalog client
// refuses a whole category read when one category is not valid.
struct ZeltoConnectedCatalogCategory {
    struct Branch {
        QString documentId;

        bool operator==(const Branch&) const = default;
    };

    struct Subcategory {
        int64_t id = 0;
        QString documentId;
        QString name;
        std::optional<bool> isGlobal;
        std::optional<Branch> branch;

        bool hasValidIdentity() const;
        bool operator==(const Subcategory&) const = default;
    };

    static constexpr qsizetype kLargestDocumentIDBytes = 128;

    int64_t id = 0;
    QString documentId;
    QString name;
    std::optional<bool> isGlobal;
    std::optional<Branch> branch;
    std::vector<Subcategory> subcategories;

    // A numeric id in 1…9 007 199 254 740 991, a document id of 1 to 128
    // UTF-8 bytes (not trimmed) and a name that is not blank.
    static bool validIdentity(int64_t id, const QString& documentId, const QString& name);
    static bool validNumericID(int64_t id);
    // The category's own identity and that of every subcategory.
    bool hasValidIdentity() const;
    // A global category, or one of `branchID`; and every subcategory global,
    // without a branch or of `branchID`.
    bool matchesBranch(const QString& branchID) const;

    bool operator==(const ZeltoConnectedCatalogCategory&) const = default;
};

// "id", "documentId", "name", "branch", "subcategories" (required) and
// "is_global"; subcategories likewise without "subcategories".
template <>
ZeltoConnectedCatalogCategory ZeltoConnectedJson::fromJson<ZeltoConnectedCatalogCategory>(const JsonValue& json);
