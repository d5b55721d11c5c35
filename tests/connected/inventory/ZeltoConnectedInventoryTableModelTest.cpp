/*
 * Builds one article per case from JSON and checks two results: the text the table model shows in
 * a cell, and whether the view's row predicate lets the article through. Both tests start at
 * articleWith, which hands the case's fields to the fake catalogue and decodes the result with the
 * JSON reader, so a decoding error shows up here as well. The first test then goes through setRows
 * and index().data(); the second calls byFilters directly and needs no model.
 */
#include <gtest/gtest.h>

#include "connected/inventory/ZeltoConnectedInventoryTableModel.h"
#include "connected/inventory/ZeltoConnectedInventoryView.h"
#include "domain/ZeltoMoney.h"
#include "support/FakeServiceCatalog.h"

// The inventory table's cells as the service's articles make them, and the
// row filter of the filtered mode.

namespace {

using Model = ZeltoConnectedInventoryTableModel;
using View = ZeltoConnectedInventoryView;

ZeltoConnectedProduct articleWith(JsonValue::Object extra)
{
    return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(
        FakeServiceCatalog::product(QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("CAF"), std::move(extra)));
}

TEST(ConnectedInventoryTable, CellsReadWhatTheArticleSays)
{
    struct Case {
        const char* name;
        JsonValue::Object article;
        int column;
        QString text;
    };
    // Out of stock is decided before low: 0 with a reorder level of 5 reads "Agotado", not "0 ·
    // Baja", and -3 reads the same. The low mark includes the threshold itself, since 2 against a
    // minimum of 2 is marked.
    const Case cases[] = {
        {"stock 0 with a reorder level", {{"stock", 0}, {"reorderPoint", 5}}, Model::stock, "Agotado"},
        {"stock 2 with a reorder level of 5", {{"stock", 2}, {"reorderPoint", 5}}, Model::stock, "2 · Baja"},
        {"stock 2, a minimum of 2", {{"stock", 2}, {"minStock", 2}}, Model::stock, "2 · Baja"},
        {"stock 1,500", {{"stock", 1500}}, Model::stock, "1,500"},
        {"stock -3", {{"stock", -3}}, Model::stock, "Agotado"},
        {"stock not followed", {{"trackStock", false}}, Model::stock, "Sin seguimiento"},
        {"a service with a stock", {{"kind", "service"}, {"stock", 9}}, Model::stock, "—"},
        {"an empty SKU", {{"sku", ""}}, Model::sku, "—"},
        {"no tax code", {}, Model::tax, "—"},
        {"a tax code", {{"taxCategoryCode", "IVA16"}}, Model::tax, "IVA16"},
        {"a service's kind", {{"kind", "service"}}, Model::kind, "Servicio"},
        {"a price", {{"price", JsonValue::number("1234.5")}}, Model::price, "$1,234.50"},
    };
    // Prices reach the formatter as whole cents, so 1234.5 arrives as 123450 and comes back as
    // "$1,234.50".
    Model model([](int64_t cents) { return ZeltoMoney::formatted(cents); }, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row passed below is a raw pointer into this vector, so it is good only while the
        // vector lives. The elements are const, and nothing can grow the vector and move them.
        auto read = std::make_shared<const std::vector<ZeltoConnectedProduct>>(1, articleWith(c.article));
        model.setRows(read, {&read->front()}, false);
        EXPECT_EQ(model.index(0, c.column).data().toString(), c.text);
    }
    auto service = std::make_shared<const std::vector<ZeltoConnectedProduct>>(1, articleWith({{"kind", "service"}}));
    model.setRows(service, {&service->front()}, false);
    // A service's stock cell displays a dash, so the accessible text says what the dash stands
    // for.
    EXPECT_EQ(model.index(0, Model::stock).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Servicio"));
}

TEST(ConnectedInventoryTable, TheRowFilterFollowsKindAndStock)
{
    using Kind = View::Kind;
    using Availability = View::Availability;
    // Each case narrows at most one of the two filters and leaves the other at all, so a failure
    // points to a single rule.
    struct Case {
        const char* name;
        JsonValue::Object article;
        Kind kind;
        Availability availability;
        bool passes;
    };
    // The replenish threshold is inclusive (0 against 0 passes), and a reorder point replaces the
    // minimum: stock 6 is under the minimum of 9 but above the reorder point of 5, so it stays
    // out.
    const Case cases[] = {
        {"any article", {}, Kind::all, Availability::all, true},
        {"a service among products", {{"kind", "service"}}, Kind::product, Availability::all, false},
        {"a product among services", {}, Kind::service, Availability::all, false},
        {"stock 1 available", {{"stock", 1}}, Kind::all, Availability::available, true},
        {"stock 0 available", {{"stock", 0}}, Kind::all, Availability::available, false},
        {"stock 0 out", {{"stock", 0}}, Kind::all, Availability::out, true},
        {"stock 0 with a threshold of 0 to replenish", {{"stock", 0}, {"minStock", 0}}, Kind::all, Availability::replenish, true},
        {"stock 6 above its minimum", {{"stock", 6}, {"minStock", 5}}, Kind::all, Availability::replenish, false},
        {"a reorder point decides alone", {{"stock", 6}, {"minStock", 9}, {"reorderPoint", 5}}, Kind::all,
         Availability::replenish, false},
        {"stock not followed, untracked", {{"trackStock", false}}, Kind::all, Availability::untracked, true},
        {"a service is never untracked", {{"kind", "service"}, {"trackStock", false}}, Kind::all, Availability::untracked,
         false},
        {"stock not followed is never out", {{"trackStock", false}, {"stock", 0}}, Kind::all, Availability::out, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(View::byFilters(articleWith(c.article), c.kind, c.availability), c.passes);
    }
}

}  // namespace
