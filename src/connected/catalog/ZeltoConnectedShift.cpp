/*
 * Reads a cash shift out of the service's JSON and decides whether it counts as open. fromJson
 * takes the shift's own keys first, then passes the "branch" and "register" objects to relation(),
 * which flattens their wrappers into two plain ids. Figures that may come as a number or as digits
 * go through integer(). Each reader throws on a value it cannot accept, so a caller gets either a
 * whole shift, with a document id and a status that are not empty, or none.
 */
#include "connected/catalog/ZeltoConnectedShift.h"

#include <algorithm>

#include "connected/catalog/ZeltoConnectedCatalogError.h"
#include "connected/catalog/ZeltoConnectedCatalogJson.h"

namespace {

using namespace ZeltoConnectedJson;

// A related record as the service sends it: flat, or wrapped in "data" and
// "attributes" objects, as deep as the JSON reader lets it nest.
struct Relation {
    std::optional<QString> documentID;
    std::optional<QString> branchID;
};

// Calls itself on each wrapper and merges what comes back: the record's own value wins, then the
// one in "data", then the one in "attributes". For
// {"data":{"documentId":"a","attributes":{"branch":{"documentId":"b"}}}} the result is document
// "a" and branch "b".
Relation relation(const JsonValue& json)
{
    std::optional<Relation> data;
    std::optional<Relation> attributes;
    if (const JsonValue* value = ZeltoConnectedCatalogJson::optionalObject(json, "data"))
        data = relation(*value);
    if (const JsonValue* value = ZeltoConnectedCatalogJson::optionalObject(json, "attributes"))
        attributes = relation(*value);
    const std::optional<QString> documentID = optionalString(json, "documentId");
    std::optional<Relation> branch;
    if (const JsonValue* value = ZeltoConnectedCatalogJson::optionalObject(json, "branch"))
        branch = relation(*value);

    Relation result;
    if (documentID)
        result.documentID = documentID;
    else if (data && data->documentID)
        result.documentID = data->documentID;
    else if (attributes)
        result.documentID = attributes->documentID;
    // A "branch" object decides alone once it is there: if it holds no id the result has none, and
    // the wrappers are not asked.
    if (branch)
        result.branchID = branch->documentID;
    else if (data && data->branchID)
        result.branchID = data->branchID;
    else if (attributes)
        result.branchID = attributes->branchID;
    return result;
}

}  // namespace

bool ZeltoConnectedShift::isOpen() const
{
    // A missing approval reads as "none" and a missing closure status as open. The texts are
    // compared exactly, so a status this rule does not list makes the shift count as not open.
    const auto approval = approvalStatus.value_or(QStringLiteral("none"));
    return sessionStatus == QLatin1String("open") && (!closureStatus || *closureStatus == QLatin1String("open"))
           && (approval == QLatin1String("none") || approval == QLatin1String("approved")
               || approval == QLatin1String("rejected"))
           && !hasPendingClose;
}

std::optional<int64_t> ZeltoConnectedShift::integer(const JsonValue& json, std::string_view key)
{
    const JsonValue* value = optional(json, key);
    if (!value)
        return std::nullopt;
    if (value->isNumber()) {
        const auto number = value->exactInteger();
        if (number && *number >= 0 && *number <= kLargestAmount)
            return number;
    }
    // Anything but a text fails the read here, numbers out of range included.
    const QString text = string(*value, key);
    // all_of holds for an empty text, so emptiness is tested apart. Only ASCII digits pass: a
    // sign, a space, a decimal point or a digit of another script is refused.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        throw ZeltoConnectedCatalogError::invalidResponse();
    // Leading zeros do not count towards the size: "000150000" is 150000.
    const qsizetype significant = text.size() - (std::find_if(text.begin(), text.end(), [](QChar c) {
                                                      return c != u'0';
                                                  }) - text.begin());
    // 10^12 itself has 13 digits, so a longer number is over the limit, and one of 13 fits 64 bits
    // without overflow. 9999999999999 passes here and is refused by the comparison with
    // kLargestAmount below.
    if (significant > 13)
        throw ZeltoConnectedCatalogError::invalidResponse();
    const qlonglong parsed = significant == 0 ? 0 : text.right(significant).toLongLong();
    if (parsed > kLargestAmount)
        throw ZeltoConnectedCatalogError::invalidResponse();
    return parsed;
}

template <>
ZeltoConnectedShift ZeltoConnectedJson::fromJson<ZeltoConnectedShift>(const JsonValue& json)
{
    object(json, "shift");
    ZeltoConnectedShift shift;
    shift.documentID = requiredString(json, "documentId");
    shift.sessionStatus = requiredString(json, "session_status");
    if (shift.documentID.isEmpty() || shift.sessionStatus.isEmpty())
        throw ZeltoConnectedCatalogError::invalidResponse();
    shift.closureStatus = optionalString(json, "closure_status");
    shift.approvalStatus = optionalString(json, "approval_status");
    // Any value there, of any type, is a close that was asked for.
    shift.hasPendingClose = optional(json, "pending_close_payload_json") != nullptr;
    shift.openedAt = optionalString(json, "opened_at");
    shift.openingCashCents = ZeltoConnectedShift::integer(json, "opening_cash_cents");
    shift.sequenceNumber = ZeltoConnectedShift::integer(json, "sequence_no");
    if (const JsonValue* branch = ZeltoConnectedCatalogJson::optionalObject(json, "branch"))
        shift.branchID = relation(*branch).documentID;
    // The register brings its own branch, kept apart from the shift's branchID, so the two can be
    // compared.
    if (const JsonValue* registerObject = ZeltoConnectedCatalogJson::optionalObject(json, "register")) {
        const Relation found = relation(*registerObject);
        shift.registerID = found.documentID;
        shift.registerBranchID = found.branchID;
    }
    return shift;
}
