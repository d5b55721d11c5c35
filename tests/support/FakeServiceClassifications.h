#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "platform/JsonValue.h"
#include "support/FakeService.h"

// The branch catalog's categories and subcategories as the service keeps
// them, behind "/api/mobile/pos/categories" and "/subcategories": pages of
// 200 filtered by branch (global rows and rows without a branch pass) and by
// category, with or without a page count; writes answering the record or
// the deletion; the look-up by id ("?branch=all") answering "missing". One-
// shot faults let a test meet every way a write can end. Changes applied are
// counted by their content, never by any key of the request.
class FakeServiceClassifications {
public:
    enum class Fault {
        none,
        dropBefore,  // the connection closes before the write applies
        dropAfter,   // the write applies, then the connection closes
        notDeleted,  // a delete applies, the reply says "deleted": false
        otherID,     // the write applies, the reply names another record
        refusal,     // `status` with {error, code}, nothing applied
        malformed,   // the write applies, the reply is not JSON
        hold,        // the write applies, the reply never comes
    };

    explicit FakeServiceClassifications(FakeService& service);

    // The next write meets `fault`, once.
    void failNextWrite(Fault fault, int status = 409, QString code = {}, QString error = QStringLiteral("Rechazado"));

    // Adds a row as the service would list it; `branch` empty leaves the
    // reference out. Returns its id.
    QString addCategory(const QString& name, const QString& branch = QStringLiteral("branch-1"), bool global = false);
    QString addSubcategory(const QString& name, const QString& category,
                           const QString& branch = QStringLiteral("branch-1"));

    // The page a list request gets, whatever fault is set.
    FakeService::Reply listReply(const FakeService::Request& request) const;

    std::vector<JsonValue> categories;
    std::vector<JsonValue> subcategories;
    // Whether pages carry "meta.pagination.pageCount"; `pageCount` replaces
    // the true count when set.
    bool withPageCount = true;
    std::optional<int64_t> pageCount;
    // Answers the next look-up in place of the record, once.
    std::optional<JsonValue> nextLookup;
    // The next `count` list reads are held (the test answers them).
    int holdReads = 0;

    int writes() const { return m_writes; }
    // Changes applied, keyed by level, method and content ("categories POST
    // Bebidas"): a value above 1 is a double.
    const std::map<QString, int>& appliedByContent() const { return m_applied; }
    int applied() const;

private:
    FakeService::Reply list(const FakeService::Request& request, bool subcategoriesLevel);
    FakeService::Reply lookup(const FakeService::Request& request, bool subcategoriesLevel);
    FakeService::Reply write(const FakeService::Request& request, bool subcategoriesLevel);
    std::vector<JsonValue>& rows(bool subcategoriesLevel) { return subcategoriesLevel ? subcategories : categories; }
    JsonValue* find(bool subcategoriesLevel, const QString& id);
    JsonValue record(const QString& id, const JsonValue& body) const;

    Fault m_fault = Fault::none;
    int m_status = 409;
    QString m_code;
    QString m_error;
    int m_writes = 0;
    int m_sequence = 0;
    std::map<QString, int> m_applied;
};
