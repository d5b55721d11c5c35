/*
 * Decodes kiosk orders from a JSON stream and answers questions about them: whether their state is
 * sound, who holds them, and whether two readings show the same order. decode() checks presence,
 * types and the claim, but leaves the order's own rules to hasValidState(), which has to be called
 * separately. The tree form of fromJson goes through the same decoder. matchesRequest() compares
 * what the customer asked for, and verifiedLinkedOrder() builds on it to accept an order link only
 * when a later reading confirms it.
 */
#include "connected/orders/wire/ZeltoConnectedKioskOrder.h"

#include <algorithm>
#include <array>
#include <tuple>


#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/JsonStreamFields.h"

namespace {

using Value = JsonStreamReader::Value;
using Type = JsonValue::Type;

// 2^53 - 1, the largest integer up to which a double still holds every whole number exactly.
constexpr int64_t kLargestActor = 9'007'199'254'740'991;

using JsonStreamFields::refuse;
using JsonStreamFields::text;

// An object's members whose key is one of `keys`, the first of each only,
// every one of them required.
template <size_t N, class Read>
void fields(Value& value, const char* what, const std::array<std::string_view, N>& keys, Read&& read)
{
    // Each key owns one bit of an unsigned; shifting 1u by 32 would be undefined.
    static_assert(N < 32);
    // The mask has one bit for each required key: three keys give 0b111.
    JsonStreamFields::members(value, what, (1u << N) - 1, [&](std::string_view key, Value& member, unsigned seen) -> unsigned {
        const auto found = std::find(keys.begin(), keys.end(), key);
        // An unknown key sets no bit, so new members in a reply do no harm.
        if (found == keys.end())
            return 0;
        const auto index = size_t(found - keys.begin());
        const unsigned bit = 1u << index;
        // On a repeated key the first value stands, and the later one is not read.
        if (seen & bit)
            return 0;
        read(index, member);
        return bit;
    });
}

// The actor may come as a number or as text; both end up as text, so that reservedBy() can compare
// it with the operator's id.
ZeltoConnectedKioskOrder::Claim claimFrom(Value& value)
{
    static constexpr std::array<std::string_view, 3> keys{"claimId", "registerDocumentId", "actorId"};
    ZeltoConnectedKioskOrder::Claim claim;
    fields(value, "claim", keys, [&](size_t index, Value& member) {
        switch (index) {
        case 0:
            claim.claimId = ZeltoConnectedKioskWire::uuid(text(member, "claimId"), "claimId");
            break;
        case 1:
            claim.registerDocumentId = text(member, "registerDocumentId");
            break;
        case 2: {
            std::optional<int64_t> digits;
            if (member.type() == Type::Number) {
                // Goes through the number's own text to keep large ids exact. A number not written
                // as an integer, such as 1.5, is refused.
                const JsonValue actor = JsonValue::number(std::string(member.numberText()));
                digits = actor.isIntegerLiteral() ? actor.exactInteger() : std::nullopt;
                if (!digits || *digits < 1 || *digits > kLargestActor)
                    throw ZeltoConnectedError::invalidResponse();
                claim.actorId = QString::number(*digits);
            } else {
                claim.actorId = text(member, "actorId");
                // The limit is in UTF-8 bytes, as for a device's actor; an id of blanks alone is
                // refused too.
                const qsizetype bytes = claim.actorId.toUtf8().size();
                if (bytes < 1 || bytes > 128 || claim.actorId.trimmed().isEmpty())
                    throw ZeltoConnectedError::invalidResponse();
            }
            break;
        }
        }
    });
    // Waits until all members are read, since they may arrive in any order.
    if (!ZeltoConnectedKioskWire::validDocumentID(claim.registerDocumentId))
        throw ZeltoConnectedError::invalidResponse();
    return claim;
}

// Matches the text exactly, case included, against a table of names; a text that is not in it is
// refused, never given a default.
template <typename E, size_t N>
E enumerated(Value& value, const char* key, const std::pair<std::string_view, E> (&cases)[N])
{
    if (value.type() != Type::String)
        refuse(key);
    const std::string_view raw = value.string();
    for (const auto& [name, kind] : cases)
        if (raw == name)
            return kind;
    refuse(key);
}

}  // namespace

ZeltoConnectedKioskOrder ZeltoConnectedKioskOrder::decode(Value& value)
{
    using Order = ZeltoConnectedKioskOrder;
    // A key's position here is its case number in the switch below: "folio" is 1, "claim" is 11.
    // Move or insert a key only together with its case.
    static constexpr std::array<std::string_view, 13> keys{
        "documentId", "folio", "localOrderId", "status", "branchDocumentId", "sourceRegisterDocumentId", "fulfillment",
        "note",       "lines", "quote",        "createdAt", "claim",          "orderDocumentId"};
    static constexpr std::pair<std::string_view, Status> statuses[] = {
        {"pending", Status::pending}, {"claimed", Status::claimed}, {"completed", Status::completed}};
    static constexpr std::pair<std::string_view, Fulfillment> fulfillments[] = {
        {"none", Fulfillment::none}, {"takeaway", Fulfillment::takeaway}, {"dine-in", Fulfillment::dineIn}};
    static constexpr std::array<std::string_view, 2> lineKeys{"productDocumentId", "quantity"};
    static constexpr std::array<std::string_view, 2> quoteKeys{"totalCents", "quoteHash"};
    Order order;
    fields(value, "order", keys, [&](size_t index, Value& member) {
        switch (index) {
        case 0:
            order.documentId = text(member, "documentId");
            break;
        case 1:
            order.folio = text(member, "folio");
            break;
        case 2:
            order.localOrderId = ZeltoConnectedKioskWire::uuid(text(member, "localOrderId"), "localOrderId");
            break;
        case 3:
            order.status = enumerated(member, "status", statuses);
            break;
        case 4:
            order.branchDocumentId = text(member, "branchDocumentId");
            break;
        case 5:
            order.sourceRegisterDocumentId = text(member, "sourceRegisterDocumentId");
            break;
        case 6:
            order.fulfillment = enumerated(member, "fulfillment", fulfillments);
            break;
        case 7:
            order.note = text(member, "note");
            break;
        case 8:
            if (member.type() != Type::Array)
                refuse("lines");
            // Each item is decoded as the stream passes it, with its own set of required keys.
            member.elements([&](Value& item) {
                Line line;
                fields(item, "lines", lineKeys, [&](size_t field, Value& part) {
                    if (field == 0)
                        line.productDocumentId = text(part, "productDocumentId");
                    else
                        line.quantity = JsonStreamFields::integer(part, "quantity");
                });
                order.lines.push_back(std::move(line));
            });
            break;
        case 9:
            fields(member, "quote", quoteKeys, [&](size_t field, Value& part) {
                if (field == 0)
                    order.quote.totalCents = JsonStreamFields::integer(part, "totalCents");
                else
                    order.quote.quoteHash = text(part, "quoteHash");
            });
            break;
        case 10:
            order.createdAt = text(member, "createdAt");
            break;
        case 11:
            // The key must be present, but null leaves the claim empty; "orderDocumentId" works
            // the same way.
            if (!member.isNull())
                order.claim = claimFrom(member);
            break;
        case 12:
            if (!member.isNull())
                order.orderDocumentId = text(member, "orderDocumentId");
            break;
        }
    });
    return order;
}

std::optional<QDateTime> ZeltoConnectedKioskOrder::date() const
{
    return ZeltoConnectedKioskWire::date(createdAt);
}

// The rules for a whole order, cheapest first, with the product comparison and the date near the
// end. It reports false and does not throw, so the caller decides what a bad order means.
bool ZeltoConnectedKioskOrder::hasValidState() const
{
    using ZeltoConnectedKioskWire::validDocumentID;
    switch (status) {
    case Status::pending:
        // Nobody has taken a pending order, so it can have neither a claim nor a linked order.
        if (claim || orderDocumentId)
            return false;
        break;
    case Status::claimed:
        // A claimed order may already carry a linked order; verifiedLinkedOrder() relies on that.
        if (!claim)
            return false;
        break;
    case Status::completed:
        if (!claim || !orderDocumentId)
            return false;
        break;
    }
    if (!ZeltoConnectedKioskWire::validFolio(folio))
        return false;
    if (!validDocumentID(documentId) || !validDocumentID(branchDocumentId) || !validDocumentID(sourceRegisterDocumentId)
        || (orderDocumentId && !validDocumentID(*orderDocumentId)))
        return false;
    // An empty note is fine; the length is in UTF-16 units.
    if (note.size() > 1000)
        return false;
    if (lines.empty() || lines.size() > 100)
        return false;
    // A product named on two lines: the ids by their hash, equal hashes
    // compared in full.
    std::vector<std::pair<size_t, const QString*>> products;
    // The entries point at the ids inside `lines`, which this method leaves unchanged, so no id is
    // copied.
    products.reserve(lines.size());
    for (const auto& line : lines) {
        if (!validDocumentID(line.productDocumentId) || line.quantity < 1 || line.quantity > 9999)
            return false;
        products.emplace_back(qHash(line.productDocumentId), &line.productDocumentId);
    }
    // Sorting by hash puts possible duplicates side by side.
    std::sort(products.begin(), products.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Compares only inside a run of equal hashes: for 5, 5, 9 just the first two ids are compared.
    // Different ids that share a hash are therefore not mistaken for duplicates.
    for (size_t i = 0; i < products.size(); ++i)
        for (size_t j = i + 1; j < products.size() && products[j].first == products[i].first; ++j)
            if (*products[j].second == *products[i].second)
                return false;
    // Zero is allowed; the upper bound is 10,000,000.00 in whole currency units.
    if (quote.totalCents < 0 || quote.totalCents > 1'000'000'000)
        return false;
    if (quote.quoteHash.isEmpty() || quote.quoteHash.size() > 200 || quote.quoteHash.trimmed().isEmpty())
        return false;
    // "createdAt" was read as plain text, so this is where an unreadable instant is caught.
    return date().has_value();
}

template <>
ZeltoConnectedKioskOrder ZeltoConnectedJson::fromJson<ZeltoConnectedKioskOrder>(const JsonValue& json)
{
    // One decoder for both forms: the tree is written back to its text.
    const std::string text = writeJson(json);
    // The reader works on `text` in place, so that string has to outlive it.
    JsonStreamReader reader(text);
    ZeltoConnectedKioskOrder order = ZeltoConnectedKioskOrder::decode(reader.root());
    reader.finish();
    return order;
}

// Leaves out status, claim, linked order and creation time: the first three change as the order is
// processed and do not make it another request.
bool ZeltoConnectedKioskOrder::matchesRequest(const ZeltoConnectedKioskOrder& other) const
{
    // Takes the lines by copy, so neither order is rearranged. Ordering by product, then quantity,
    // makes the comparison ignore the sequence of lines.
    const auto sorted = [](std::vector<Line> lines) {
        std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
            return std::tie(a.productDocumentId, a.quantity) < std::tie(b.productDocumentId, b.quantity);
        });
        return lines;
    };
    return documentId == other.documentId && folio == other.folio && localOrderId == other.localOrderId &&
           branchDocumentId == other.branchDocumentId && sourceRegisterDocumentId == other.sourceRegisterDocumentId &&
           fulfillment == other.fulfillment && note == other.note && quote == other.quote &&
           sorted(lines) == sorted(other.lines);
}

bool ZeltoConnectedKioskOrder::reservedBy(const QString& operatorID, const std::optional<QString>& registerID) const
{
    // Both operator and register must agree; without a register the answer is no, even for the
    // operator's own claim.
    return claim && claim->actorId == operatorID && registerID && *registerID == claim->registerDocumentId;
}

// This order is the earlier reading, `after` the later one. The link is returned only if both
// carry the same claim and the same linked order.
std::optional<QString> ZeltoConnectedKioskOrder::verifiedLinkedOrder(const ZeltoConnectedKioskOrder& after) const
{
    if (!matchesRequest(after) || !claim || after.claim != claim || !orderDocumentId
        || after.orderDocumentId != orderDocumentId)
        return std::nullopt;
    // A pending status contradicts the claim just compared, so such a reading confirms nothing.
    if (after.status != Status::claimed && after.status != Status::completed)
        return std::nullopt;
    return orderDocumentId;
}

QString ZeltoConnectedKioskOrder::statusLabel(const QString& operatorID, const std::optional<QString>& registerID) const
{
    switch (status) {
    case Status::pending:
        return QStringLiteral("Pendiente");
    case Status::claimed:
        // The same operator at another register also gets the second text.
        return reservedBy(operatorID, registerID) ? QStringLiteral("Reservado en esta caja")
                                                  : QStringLiteral("Reservado por otra caja u operador");
    case Status::completed:
        return QStringLiteral("Cobrado");
    }
    return {};
}

int64_t ZeltoConnectedKioskOrder::units() const
{
    // For an order that passed hasValidState() the sum is at most 100 × 9,999 = 999,900.
    int64_t sum = 0;
    for (const auto& line : lines)
        sum += line.quantity;
    return sum;
}

std::optional<QString> ZeltoConnectedKioskOrder::label(Fulfillment fulfillment)
{
    switch (fulfillment) {
    case Fulfillment::none:
        // No value rather than an empty text, so the caller can leave the label out.
        return std::nullopt;
    case Fulfillment::takeaway:
        return QStringLiteral("Para llevar");
    case Fulfillment::dineIn:
        return QStringLiteral("Para consumir aquí");
    }
    return std::nullopt;
}
