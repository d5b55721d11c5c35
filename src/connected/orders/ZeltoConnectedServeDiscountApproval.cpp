/*
 * Reads, writes, checks and compares the approval of a discount on a connected order. Reading JSON
 * checks the shape of the record and the status word, while the limits on amounts, ids and
 * fingerprint wait for validate, which needs the branch the caller expects. The expiry is kept as
 * text and parsed when a method needs the moment, so writing gives back the same text that was
 * read. Time does not alter the stored status: effectiveStatus works out what it amounts to at a
 * given moment.
 */
#include "connected/orders/ZeltoConnectedServeDiscountApproval.h"

#include <algorithm>

#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/orders/ZeltoConnectedServeDiscountMutation.h"
#include "connected/session/ZeltoCashWireValue.h"

namespace {

using Approval = ZeltoConnectedServeDiscountApproval;

// Every failed check in validate ends in this one error case, so the caller learns that the
// approval was refused but not which rule it broke.
void refuse()
{
    throw ZeltoConnectedServeDiscountError(ZeltoConnectedServeDiscountError::Case::invalidResponse);
}

// Exactly 64 digits from 0-9 and a-f. Upper-case letters fail, which keeps one spelling per
// fingerprint for the plain text comparison in matchesRequest.
bool isFingerprint(const QString& text)
{
    return text.size() == 64
           && std::all_of(text.begin(), text.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

}  // namespace

std::optional<QDateTime> ZeltoConnectedServeDiscountApproval::expiration() const
{
    return ZeltoCashWireValue::date(expiresAt);
}

Approval::Status ZeltoConnectedServeDiscountApproval::effectiveStatus(const QDateTime& now) const
{
    // Only a pending or approved status can lapse; the other four are returned whatever the time.
    if (status != Status::pending && status != Status::approved)
        return status;
    const auto expiry = expiration();
    // The expiry moment itself already counts as expired, and so does a text that gives no date.
    if (!expiry || *expiry <= now)
        return Status::expired;
    return status;
}

void ZeltoConnectedServeDiscountApproval::validate(const QString& branchID) const
{
    if (!ZeltoConnectedServeDiscountMutation::validIdentifier(documentId) || branch.documentId != branchID)
        refuse();
    // The discount may take the whole amount but no more: with grossCents 1000, a discount of 1000
    // passes, while 1001 and 0 are refused.
    if (requester.id < 1 || grossCents < 1 || discountCents < 1 || discountCents > grossCents)
        refuse();
    // 10'000 basis points are 100 %. The expiry only has to be readable here; one that has passed
    // is still accepted, and effectiveStatus reports it.
    if (discountBasisPoints < 0 || discountBasisPoints > 10'000 || !expiration() || !isFingerprint(cartFingerprint))
        refuse();
}

// Compares what was asked for, not what was decided: status, reason, comment, consumption time and
// requester name are left out, so a request still matches after its status changes. Expiries are
// compared as parsed moments rather than as text.
bool ZeltoConnectedServeDiscountApproval::matchesRequest(const Approval& other) const
{
    return documentId == other.documentId && cartFingerprint == other.cartFingerprint
           && requester.id == other.requester.id && branch.documentId == other.branch.documentId
           && grossCents == other.grossCents && discountCents == other.discountCents
           && discountBasisPoints == other.discountBasisPoints && expiration() == other.expiration();
}

// These words are the JSON form of the status, and statusFromRaw reads them back through this
// method, so changing one makes records written with the old word unreadable.
QString ZeltoConnectedServeDiscountApproval::rawValue(Status status)
{
    switch (status) {
    case Status::pending:
        return QStringLiteral("pending");
    case Status::approved:
        return QStringLiteral("approved");
    case Status::rejected:
        return QStringLiteral("rejected");
    case Status::expired:
        return QStringLiteral("expired");
    case Status::cancelled:
        return QStringLiteral("cancelled");
    case Status::consumed:
        return QStringLiteral("consumed");
    }
    return {};
}

std::optional<Approval::Status> ZeltoConnectedServeDiscountApproval::statusFromRaw(const QString& text)
{
    // A new status must be added to this list too, or it could be written but not read back. The
    // match is exact, including case.
    for (const Status status : {Status::pending, Status::approved, Status::rejected, Status::expired, Status::cancelled,
                                Status::consumed})
        if (rawValue(status) == text)
            return status;
    return std::nullopt;
}

JsonValue toJson(const Approval& approval)
{
    JsonValue json(JsonValue::Object{{"documentId", approval.documentId},
                                     {"status", Approval::rawValue(approval.status)}});
    // An absent optional leaves its key out instead of writing null.
    if (approval.reason)
        json.append("reason", *approval.reason);
    if (approval.decisionComment)
        json.append("decisionComment", *approval.decisionComment);
    json.append("grossCents", approval.grossCents);
    json.append("discountCents", approval.discountCents);
    json.append("discountBasisPoints", approval.discountBasisPoints);
    json.append("cartFingerprint", approval.cartFingerprint);
    json.append("expiresAt", approval.expiresAt);
    if (approval.consumedAt)
        json.append("consumedAt", *approval.consumedAt);
    json.append("requester", JsonValue(JsonValue::Object{{"id", approval.requester.id}, {"name", approval.requester.name}}));
    json.append("branch", JsonValue(JsonValue::Object{{"documentId", approval.branch.documentId}}));
    return json;
}

template <>
Approval ZeltoConnectedJson::fromJson<Approval>(const JsonValue& json)
{
    object(json, "approval");
    Approval approval;
    approval.documentId = requiredString(json, "documentId");
    const auto status = Approval::statusFromRaw(requiredString(json, "status"));
    // An unknown word stops the reading, so the default status of a new approval never stands in
    // for it.
    if (!status)
        throw JsonError("status: unknown value");
    approval.status = *status;
    approval.reason = optionalString(json, "reason");
    approval.decisionComment = optionalString(json, "decisionComment");
    approval.grossCents = requiredInteger(json, "grossCents");
    approval.discountCents = requiredInteger(json, "discountCents");
    approval.discountBasisPoints = requiredInteger(json, "discountBasisPoints");
    approval.cartFingerprint = requiredString(json, "cartFingerprint");
    approval.expiresAt = requiredString(json, "expiresAt");
    approval.consumedAt = optionalString(json, "consumedAt");
    const JsonValue& requester = object(required(json, "requester"), "requester");
    approval.requester = {requiredInteger(requester, "id"), requiredString(requester, "name")};
    const JsonValue& branch = object(required(json, "branch"), "branch");
    approval.branch = {requiredString(branch, "documentId")};
    return approval;
}

// Spanish texts for display only; statusFromRaw does not accept them.
QString ZeltoConnectedServeDiscountApproval::title(Status status)
{
    switch (status) {
    case Status::pending:
        return QStringLiteral("Pendiente");
    case Status::approved:
        return QStringLiteral("Autorizado");
    case Status::rejected:
        return QStringLiteral("Rechazado");
    case Status::expired:
        return QStringLiteral("Vencido");
    case Status::cancelled:
        return QStringLiteral("Cancelado");
    case Status::consumed:
        return QStringLiteral("Aplicado");
    }
    return {};
}
