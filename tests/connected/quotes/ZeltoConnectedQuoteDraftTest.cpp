/*
 * Checks how a draft recognises its own quote among the service's records, and that a creation
 * survives the journal unchanged. The first test stores a draft as a record, alters one thing per
 * row and asks matches() for the verdict. The second compares the exact request body before and
 * after a round trip through JSON.
 */
#include <gtest/gtest.h>

#include "connected/quotes/QuoteSamples.h"
#include "connected/quotes/ZeltoConnectedQuoteDraft.h"

using namespace QuoteSamples;

namespace {

// The quote the service stores for the sample draft.
ZeltoConnectedQuoteRecord stored(const ZeltoConnectedQuoteDraft& draft)
{
    // Copies the draft's values into the record's fields, with an id, status "draft" and branch-1,
    // the branch the test passes to matches(). Unchanged, the record has to match.
    ZeltoConnectedQuoteRecord record;
    record.id = QStringLiteral("q-1");
    record.title = draft.title;
    record.status = QStringLiteral("draft");
    record.currency = draft.currency;
    record.total = draft.total;
    record.fiscalHash = draft.hash;
    record.branch = ZeltoConnectedQuoteReference{"branch-1"};
    record.lines = draft.lines;
    return record;
}

}  // namespace

TEST(ZeltoConnectedQuoteDraft, Matches)
{
    const ZeltoConnectedQuoteDraft draft = creation(QUuid::createUuid()).draft;
    struct Case {
        const char* name;
        std::function<void(ZeltoConnectedQuoteRecord&)> change;
        bool matches;
    };
    // The title is compared exactly, so one trailing space fails. The hash ignores case, and the
    // tax category ignores case and outer spaces. A customer counts through its id: the draft has
    // none, so a customer without an id still matches. A different product passes, so callers who
    // care must check products themselves.
    const Case cases[] = {
        {"as stored", [](auto&) {}, true},
        {"another branch", [](auto& r) { r.branch->documentId = "branch-2"; }, false},
        {"no branch", [](auto& r) { r.branch.reset(); }, false},
        {"status sent", [](auto& r) { r.status = "sent"; }, false},
        {"another title", [](auto& r) { r.title += " "; }, false},
        {"no currency", [](auto& r) { r.currency.reset(); }, false},
        {"a customer with an id", [](auto& r) { r.customer.emplace().documentId = "c-1"; }, false},
        {"a customer without id", [](auto& r) { r.customer.emplace(); }, true},
        {"another total", [](auto& r) { r.total = *r.total + 1; }, false},
        {"the hash in capitals", [](auto& r) { r.fiscalHash = r.fiscalHash->toUpper(); }, true},
        {"no hash", [](auto& r) { r.fiscalHash.reset(); }, false},
        {"a tax category in another case, spaced", [](auto& r) { r.lines->front().taxCategory = " iva16 "; }, true},
        {"another product, same line", [](auto& r) { r.lines->front().product->documentId = "prod-9"; }, true},
        {"one line more", [](auto& r) { r.lines->push_back(line()); }, false},
        {"no lines", [](auto& r) { r.lines.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedQuoteRecord record = stored(draft);
        c.change(record);
        EXPECT_EQ(draft.matches(record, "branch-1"), c.matches);
    }
    // Without a category the line counts as "standard".
    ZeltoConnectedQuoteDraft plain = draft;
    // The category is cleared before the record is built and then set to "Standard" there, so an
    // absent category and a capitalised one are compared.
    plain.lines.front().taxCategory.reset();
    ZeltoConnectedQuoteRecord record = stored(plain);
    record.lines->front().taxCategory = "Standard";
    EXPECT_TRUE(plain.matches(record, "branch-1"));
}

TEST(ZeltoConnectedQuoteDraft, TheJournalKeepsTheBodySent)
{
    ZeltoConnectedQuoteCreation made = creation(QUuid::createUuid());
    made.draft.customer = ZeltoConnectedQuoteDraft::Customer{"c-1"};
    made.validity = "2025-03-02";
    const QByteArray body = writeJsonBytes(toJson(made.draft));
    // The text fixes key order and names as well as values. Notes and validity belong to the
    // creation, not to the draft, so they don't appear although both are set.
    EXPECT_EQ(body,
              R"({"title":"Cotización","customer":{"documentId":"c-1"},"lines":[{"name":"Café","sku":"SKU-1","qty":2,)"
              R"("unit_price_cents":4500,"discount_cents":0,"tax_category_code":"IVA16","productDocumentId":"prod-1"}],)"
              R"("currency_code":"MXN","expectedTotalCents":10440,"expectedQuoteHash":")" + QByteArray(64, 'c') + R"("})");
    // Takes the whole creation through bytes and back, as a restart would, and then builds the
    // body again from what was read.
    const auto read = ZeltoConnectedJson::fromJson<ZeltoConnectedQuoteCreation>(parseJson(writeJsonBytes(toJson(made))));
    EXPECT_EQ(read, made);
    EXPECT_EQ(writeJsonBytes(toJson(read.draft)), body) << "a resend would carry the same bytes";
}
