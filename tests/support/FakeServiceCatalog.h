#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "platform/JsonValue.h"
#include "support/FakeService.h"
#include "support/FakeServiceAccount.h"

// The catalog of a branch behind a FakeService, answering the catalog reads
// as the real service does: product pages ("branch", "q", "page",
// "pageSize", "categoryId", "subcategoryId"), one product, the category tree
// page by page with its company, and the register's current shift. Reads
// need the account's current token. Tests change the public fields between
// calls; `alter` rewrites a reply body just before it is sent, to put one
// fault into an otherwise faithful answer.
class FakeServiceCatalog {
public:
    FakeServiceCatalog(FakeService& service, FakeServiceAccount& account);

    QString tenant = QStringLiteral("tenant-1");
    // Product objects as the service sends them; a page lists those of the
    // asked branch (or global) that match the search and filters.
    std::vector<JsonValue> products;
    // Category objects as the service sends them.
    std::vector<JsonValue> categories;
    // The register's current shift object; none answers {"data": null}.
    std::optional<JsonValue> shift;
    // A request it is true for waits unanswered until release().
    std::function<bool(const FakeService::Request& request)> hold;
    // When set, the one-product read answers this status with no body.
    std::optional<int> productFailure;
    // When true, the one-product read is held until the test answers it.
    bool holdProductReads = false;
    // Called with each request and the reply it is about to get.
    std::function<void(const FakeService::Request& request, JsonValue& reply)> alter;

    // A product with the keys every product carries; `extra` members are
    // added or replace the defaults.
    static JsonValue product(const QString& documentID, const QString& name, const QString& sku,
                             JsonValue::Object extra = {});
    // Café ("p-1", SKU "ABC", the default price) and Té ("p-2", SKU "TE1",
    // 25): sellable (numeric ids, a tax treatment), stock not followed.
    static std::vector<JsonValue> cafeAndTea();
    // `count` articles more, for a catalog as large as a shop's can be:
    // "Artículo de prueba N" (document id "art-N", SKU "ART-N" and barcode
    // "75020" then N, N in six digits from 1), numeric ids from `firstID`,
    // sellable at 10.00 under the tax treatment `tax`, stock not followed.
    static std::vector<JsonValue> manyArticles(int count, int64_t firstID, const QString& tax);
    static JsonValue category(int64_t id, const QString& documentID, const QString& name,
                              JsonValue::Array subcategories = {}, JsonValue::Object extra = {});
    static JsonValue subcategory(int64_t id, const QString& documentID, const QString& name,
                                 JsonValue::Object extra = {});
    // An open shift of the register in the branch.
    static JsonValue openShift(const QString& documentID, const QString& registerID, const QString& branchID);

    // Answers the oldest held read of `path` with the catalog as it is now;
    // false when none is held.
    bool release(const QString& path);

private:
    struct Held {
        FakeService::Request request;
        FakeService::Handler answer;
    };

    void serve(const QString& path, bool prefix, FakeService::Handler answer);
    FakeService::Reply send(const FakeService::Request& request, JsonValue reply) const;

    FakeService& m_service;
    FakeServiceAccount& m_account;
    std::vector<Held> m_held;
};
