/*
 * Checks the kiosk order wire: reading one order, listing a page, building request bodies, and
 * what a decoded order says about its label, units, reservation and linked sale. Replies are built
 * from the shared sample order with single members changed, then passed to `read` or `list`
 * together with what was asked for. Both must give a complete result or throw one specific error,
 * so the tables compare the error and not just the failure. Several cases break two rules at once
 * to fix which check comes first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "connected/orders/wire/KioskOrderSamples.h"
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

using namespace ZeltoConnectedKioskWire;
using KioskOrderSamples::kClaimed;
using KioskOrderSamples::order;
using KioskOrderSamples::readReply;
using Error = ZeltoConnectedError;

// Its branch is the one of the sample order. A different branch in a reply gives scopeChanged,
// unlike the other mismatches, which give invalidResponse.
const ZeltoConnectedScope kKioskOrderWireScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-1")};

// Decodes a bare order without the `data` envelope, selection or scope that `read` checks, for
// tests of the order's own methods.
ZeltoConnectedKioskOrder decoded(const JsonValue& json)
{
    return ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(json);
}

// A negative `total` stands for the number of orders given, so two orders yield a total of 2. An
// explicit 0 is kept as it is.
QByteArray page(const JsonValue::Array& orders, int64_t number = 1, int64_t size = 30, int64_t total = -1)
{
    const int64_t count = total < 0 ? static_cast<int64_t>(orders.size()) : total;
    return writeJsonBytes(JsonValue(JsonValue::Object{
        {"data", JsonValue(orders)},
        {"pagination", JsonValue(JsonValue::Object{{"page", number}, {"pageSize", size}, {"total", count}})}}));
}

// What `read` made of a reply: an order's folio, no order, or the error.
using OrderWireOutcome = std::variant<QString, std::monostate, ZeltoConnectedError>;

// Folds the three ways `read` can end into one comparable value. Errors of another type are not
// caught here, so ill-formed JSON must also come out of `read` as a ZeltoConnectedError.
OrderWireOutcome readOutcome(const QByteArray& reply, const Selection& selection)
{
    try {
        const auto result = read(reply, selection, kKioskOrderWireScope);
        // An empty result means the service answered that there is no such order. That is a valid
        // reply and not an error.
        if (!result)
            return std::monostate();
        return result->folio;
    } catch (const ZeltoConnectedError& error) {
        return error;
    }
}

TEST(ZeltoConnectedKioskOrderWire, ReadingOneOrder)
{
    const auto byId = Selection::documentID("kiosk-1");
    // The reply's text with `member` first or last in its order.
    const QByteArray plain = readReply(order());
    const QByteArray prefix = QByteArray(R"({"data":{)");
    // The lambdas below splice text at fixed places. If the writer began a reply differently they
    // would build nonsense, so the test stops here.
    ASSERT_TRUE(plain.startsWith(prefix));
    // Working on the text allows a key to occur twice, which setting a member on the parsed object
    // would not give. The result reads {"data":{ + member + comma + the rest of the order.
    const auto first = [&](const char* member) -> QByteArray { return prefix + member + "," + plain.mid(prefix.size()); };
    // Cuts off the two closing braces, of the order and of the envelope, and puts them back after
    // the added member.
    const auto last = [&](const char* member) -> QByteArray { return plain.left(plain.size() - 2) + "," + member + "}}"; };
    struct Case {
        const char* name;
        QByteArray reply;
        Selection selection;
        OrderWireOutcome expected;
    };
    // Of a repeated key the first counts, even in the envelope: null followed by an order under a
    // second `data` reads as no order. A later repeat may have the wrong type, but unknown members
    // must still be well-formed JSON. The broken state is a pending order that already names a
    // sale order. The NUL case passes a length of 2, as the byte array would otherwise end at the
    // NUL. Limits are tested one step beyond: a quantity of 10,000, a total of 1,000,000,001 and
    // an actor of 2^53.
    const Case cases[] = {
        {"a pending order", readReply(order()), byId, QString("K-000001")},
        {"by its folio", readReply(order()), Selection::folio("K-000001"), QString("K-000001")},
        {"a completed order is read", readReply(order(R"({"status":"completed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":"7","registerDocumentId":"reg-2"},"orderDocumentId":"ord-1"})")), byId, QString("K-000001")},
        {"no such order", R"({"data":null})", byId, std::monostate()},
        {"an empty object", "{}", byId, Error::invalidResponse()},
        {"not JSON", "data", byId, Error::invalidResponse()},
        {"another folio", readReply(order(R"({"folio":"K-000002"})")), Selection::folio("K-000001"), Error::invalidResponse()},
        {"another document", readReply(order(R"({"documentId":"kiosk-2"})")), byId, Error::invalidResponse()},
        {"another branch", readReply(order(R"({"branchDocumentId":"branch-2"})")), byId, Error::scopeChanged()},
        {"a broken state", readReply(order(R"({"orderDocumentId":"ord-1"})")), byId, Error::invalidResponse()},
        {"no claim key", readReply([] { auto o = order(); std::erase_if(o.object(), [](const auto& m) { return m.first == "claim"; }); return o; }()), byId, Error::invalidResponse()},
        {"an actor of 0", readReply(order(R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":0,"registerDocumentId":"reg-1"}})")), byId, Error::invalidResponse()},
        {"an actor of 2^53", readReply(order(R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":9007199254740992,"registerDocumentId":"reg-1"}})")), byId, Error::invalidResponse()},
        {"a blank actor", readReply(order(R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":"  ","registerDocumentId":"reg-1"}})")), byId, Error::invalidResponse()},
        {"a total of 1,000,000,001", readReply(order(R"({"quote":{"totalCents":1000000001,"quoteHash":"h"}})")), byId, Error::invalidResponse()},
        {"a time with a blank for T", readReply(order(R"({"createdAt":"2026-03-14 18:00:00Z"})")), byId, Error::invalidResponse()},
        {"of a repeated key the first counts", first(R"("folio":"K-000009")"), byId, QString("K-000009")},
        {"a later repeat of another type is ignored", last(R"("folio":7)"), byId, QString("K-000001")},
        {"a first null for a required key", first(R"("folio":null)"), byId, Error::invalidResponse()},
        {"an unknown member", first(R"("extra":{"a":[1,2.5,null]})"), byId, QString("K-000001")},
        {"an ill-formed unknown member", last(R"("extra":[1,})"), byId, Error::invalidResponse()},
        {"data twice", QByteArray(R"({"data":null,)") + plain.mid(1), byId, std::monostate()},
        {"bytes after a NUL", plain + QByteArray("\0x", 2), byId, Error::invalidResponse()},
        {"a quantity of 10,000", readReply(order(R"({"lines":[{"productDocumentId":"prod-1","quantity":10000}]})")), byId, Error::invalidResponse()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readOutcome(c.reply, c.selection), c.expected);
    }
    // A numeric actor and the same digits as text are one actor; a text actor
    // keeps its blanks.
    const auto numeric = read(readReply(order(kClaimed)), byId, kKioskOrderWireScope);
    // Stops the test before the optionals are dereferenced, should the order or its claim be
    // missing.
    ASSERT_TRUE(numeric && numeric->claim);
    EXPECT_EQ(numeric->claim->actorId, "42");
    // Blanks around a text actor are kept, so " 42 " and "42" remain different actors. A text of
    // nothing but blanks is refused in the table above.
    const auto spaced = read(readReply(order(R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":" 42 ","registerDocumentId":"reg-1"}})")), byId, kKioskOrderWireScope);
    EXPECT_EQ(spaced->claim->actorId, " 42 ");
}

TEST(ZeltoConnectedKioskOrderWire, PagesAreTakenWholeOrRefused)
{
    // Differs from the sample in both document id and folio, since a page may repeat neither.
    const JsonValue second = order(R"({"documentId":"kiosk-2","folio":"K-000002"})");
    struct Case {
        const char* name;
        QByteArray reply;
        int64_t asked;
        // Empty when the page must be accepted.
        std::optional<ZeltoConnectedError> expected;
    };
    // Ids and folios are all different and the total of 40 covers them, so the page can fail only
    // for holding more than 30 orders.
    JsonValue::Array thirtyOne;
    for (int i = 0; i < 31; ++i)
        thirtyOne.push_back(order(QStringLiteral(R"({"documentId":"kiosk-%1","folio":"K-%1"})").arg(i).toUtf8().constData()));
    // The reply has to repeat the page asked for and the page size of 30. The total may exceed the
    // orders shown but not fall below them. A completed order, which `read` accepts, is refused in
    // a list. In the case with two faults the first order belongs to another branch and the second
    // has a null note: the answer is invalidResponse, so a malformed order outweighs a foreign
    // branch wherever it stands in the page.
    const Case cases[] = {
        {"two orders", page({order(), second}), 1, std::nullopt},
        {"an empty page past the end", page({}, 3, 30, 0), 3, std::nullopt},
        {"a total beyond the orders", page({order()}, 1, 30, 200), 1, std::nullopt},
        {"page 1 for page 2", page({order()}, 1), 2, Error::invalidResponse()},
        {"a page size of 25", page({order()}, 1, 25), 1, Error::invalidResponse()},
        {"31 orders", page(thirtyOne, 1, 30, 40), 1, Error::invalidResponse()},
        {"a total below the orders", page({order(), second}, 1, 30, 1), 1, Error::invalidResponse()},
        {"one document twice", page({order(), order(R"({"folio":"K-000002"})")}), 1, Error::invalidResponse()},
        {"one folio twice", page({order(), order(R"({"documentId":"kiosk-2"})")}), 1, Error::invalidResponse()},
        {"a completed order", page({order(), order(R"({"documentId":"kiosk-2","folio":"K-000002","status":"completed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":42,"registerDocumentId":"reg-1"},"orderDocumentId":"ord-1"})")}), 1, Error::invalidResponse()},
        {"another branch", page({order(), order(R"({"documentId":"kiosk-2","folio":"K-000002","branchDocumentId":"branch-2"})")}), 1, Error::scopeChanged()},
        {"a bad order beats another branch", page({order(R"({"branchDocumentId":"branch-2"})"), order(R"({"documentId":"kiosk-2","folio":"K-000002","note":null})")}), 1, Error::invalidResponse()},
        {"page 0 asked", page({}, 0, 30, 0), 0, Error::invalidResponse()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto result = list(c.reply, c.asked, kKioskOrderWireScope);
            // Reached when `list` accepted the page, so this fails if the case expected an error.
            // The handler below covers the reverse: an unexpected error does not equal an empty
            // optional.
            EXPECT_EQ(c.expected, std::nullopt);
            EXPECT_EQ(result.pagination.page, c.asked);
        } catch (const ZeltoConnectedError& error) {
            EXPECT_EQ(std::optional(error), c.expected);
        }
    }
}

TEST(ZeltoConnectedKioskOrderWire, RequestBodies)
{
    // Lacks the register, so that cases can pair this fault with another and show which one is
    // reported.
    const ZeltoConnectedScope noRegister{"tenant-1", "tdoc-1", "branch-1", std::nullopt};
    // The register is present here, yet a branch id with a dot is reported as registerRequired
    // too.
    const ZeltoConnectedScope dottedBranch{"tenant-1", "tdoc-1", "branch.1", QString("reg-1")};
    // 10,000 is the highest page that can be asked for; 10,001 is refused below.
    EXPECT_EQ(listInput(10'000, kKioskOrderWireScope), QByteArray(R"({"registerDocumentId":"reg-1","page":10000,"pageSize":30})"));
    const QUuid claim("{6b1d2c3e-4f50-4a61-8b72-93a4b5c6d7e8}");
    // The claim id is sent in upper case without braces although it was given in lower case. The
    // kiosk device requests write their command id in lower case instead.
    EXPECT_EQ(claimInput("kiosk-1", claim, kKioskOrderWireScope),
              QByteArray(R"({"documentId":"kiosk-1","claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","registerDocumentId":"reg-1"})"));

    struct Case {
        const char* name;
        std::function<void()> call;
        ZeltoConnectedError expected;
    };
    // The page number and the document id are checked before the register: page 0 and "kiosk/1"
    // give invalidScope even with a scope that has no register. Once they are valid, the same
    // scope gives registerRequired.
    const Case cases[] = {
        {"page 0", [] { listInput(0, kKioskOrderWireScope); }, Error::invalidScope()},
        {"page 10,001", [] { listInput(10'001, kKioskOrderWireScope); }, Error::invalidScope()},
        {"page 0 before the register", [&] { listInput(0, noRegister); }, Error::invalidScope()},
        {"a list without register", [&] { listInput(1, noRegister); }, Error::registerRequired()},
        {"a list of a dotted branch", [&] { listInput(1, dottedBranch); }, Error::registerRequired()},
        {"a claim of a bad id", [&] { claimInput("kiosk/1", claim, noRegister); }, Error::invalidScope()},
        {"a claim without register", [&] { claimInput("kiosk-1", claim, noRegister); }, Error::registerRequired()},
        {"a folio read without register", [&] { readInput(Selection::folio("K-1"), noRegister); }, Error::registerRequired()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no refusal";
        } catch (const ZeltoConnectedError& error) {
            EXPECT_EQ(error, c.expected);
        }
    }
}

TEST(ZeltoConnectedKioskOrderWire, LabelsUnitsAndPages)
{
    // These orders must outlive the table below, which refers to them without copying.
    const auto pending = decoded(order());
    const auto claimed = decoded(order(kClaimed));
    const auto completed = decoded(order(R"({"status":"completed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":42,"registerDocumentId":"reg-1"},"orderDocumentId":"ord-1"})"));
    struct Case {
        const char* name;
        const ZeltoConnectedKioskOrder& order;
        QString operatorID;
        std::optional<QString> registerID;
        const char* label;
    };
    // The claim is by actor 42 at reg-1. It counts as reserved here only if operator and register
    // both match; a missing register matches nothing. For pending and completed orders the label
    // follows from the status.
    const Case cases[] = {
        {"pending", pending, "42", QString("reg-1"), "Pendiente"},
        {"claimed here", claimed, "42", QString("reg-1"), "Reservado en esta caja"},
        {"same operator, other register", claimed, "42", QString("reg-2"), "Reservado por otra caja u operador"},
        {"other operator, same register", claimed, "43", QString("reg-1"), "Reservado por otra caja u operador"},
        {"no register", claimed, "42", std::nullopt, "Reservado por otra caja u operador"},
        {"completed", completed, "42", QString("reg-1"), "Cobrado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.order.statusLabel(c.operatorID, c.registerID), QString::fromUtf8(c.label));
    }
    // Adds up the quantities of the lines, 2 + 1, rather than counting the lines.
    EXPECT_EQ(pending.units(), 3);
    EXPECT_EQ(ZeltoConnectedKioskOrder::label(ZeltoConnectedKioskOrder::Fulfillment::none), std::nullopt);
    EXPECT_EQ(ZeltoConnectedKioskOrder::label(ZeltoConnectedKioskOrder::Fulfillment::takeaway), QString("Para llevar"));
    EXPECT_EQ(ZeltoConnectedKioskOrder::label(ZeltoConnectedKioskOrder::Fulfillment::dineIn), QString::fromUtf8("Para consumir aquí"));

    using Pagination = ZeltoConnectedKioskPage::Pagination;
    // Rounds total / size up and stays between 1 and 10,000: no orders still make one page, 31
    // orders need two, and 600,000 orders would need 20,000 pages but stop at the highest page
    // `listInput` accepts.
    EXPECT_EQ((Pagination{1, 30, 0}).lastPage(), 1);
    EXPECT_EQ((Pagination{1, 30, 30}).lastPage(), 1);
    EXPECT_EQ((Pagination{1, 30, 31}).lastPage(), 2);
    EXPECT_EQ((Pagination{1, 30, 30 * 20'000}).lastPage(), 10'000);
}

TEST(ZeltoConnectedKioskOrderWire, ReadingsOfOneRequest)
{
    const auto claimed = decoded(order(kClaimed));
    // Still claimed, but already naming its sale order. The copies below each change one thing in
    // it, and they set fields directly, without passing through the decoder's checks.
    const auto linked = decoded(order(R"({"status":"claimed","claim":{"claimId":"6B1D2C3E-4F50-4A61-8B72-93A4B5C6D7E8","actorId":42,"registerDocumentId":"reg-1"},"orderDocumentId":"ord-1"})"));
    auto completed = linked;
    completed.status = ZeltoConnectedKioskOrder::Status::completed;
    auto reordered = linked;
    std::swap(reordered.lines[0], reordered.lines[1]);
    auto otherClaim = linked;
    otherClaim.claim->actorId = "43";
    auto otherSale = linked;
    otherSale.orderDocumentId = "ord-2";
    auto otherQuantity = linked;
    otherQuantity.lines[0].quantity = 3;

    // Called on the earlier reading with the later one as argument. The sale order is returned if
    // both name the same one under the same claim with the same quantities; progress to completed
    // and another order of the lines do not matter.
    EXPECT_EQ(linked.verifiedLinkedOrder(completed), QString("ord-1"));
    EXPECT_EQ(linked.verifiedLinkedOrder(reordered), QString("ord-1"));
    EXPECT_EQ(linked.verifiedLinkedOrder(otherClaim), std::nullopt);
    EXPECT_EQ(linked.verifiedLinkedOrder(otherSale), std::nullopt);
    EXPECT_EQ(linked.verifiedLinkedOrder(otherQuantity), std::nullopt);
    // The direction matters: a sale order that appears only in the later reading is not taken as
    // confirmed.
    EXPECT_EQ(claimed.verifiedLinkedOrder(linked), std::nullopt) << "the earlier reading had no sale order";
    EXPECT_EQ(linked.verifiedLinkedOrder(decoded(order())), std::nullopt) << "a pending reading";
    EXPECT_TRUE(claimed.reservedBy("42", QString("reg-1")));
    // Without a register the claim is not recognised as one's own, even for the operator who made
    // it.
    EXPECT_FALSE(claimed.reservedBy("42", std::nullopt));
}

}  // namespace
