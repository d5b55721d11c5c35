/*
 * Turns the bodies of the service's cash replies into typed records, or throws when a body breaks
 * a rule. Each public function parses the body, checks its envelope and hands the inner objects to
 * the readers in the unnamed namespaces, which build on one another: an event needs an actor and
 * metadata, a session needs a settlement. Amounts pass through one integer reader, so the same
 * range holds for them wherever they occur. Nothing is kept between calls except compiled
 * patterns. A record is returned only after its checks have passed, so callers never receive a
 * partly filled one.
 */
#include "connected/cash/ZeltoConnectedCashWire.h"

#include <algorithm>

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include "domain/ZeltoCashDenominationRules.h"
#include "domain/ZeltoDecimal.h"

#include "connected/session/ZeltoCashWireValue.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedField.h"

namespace {

using namespace ZeltoConnectedJson;
using Settlement = ZeltoConnectedCashSettlement;

// The bound applies to each amount on its own and also to a difference worked out here. It lies
// far inside int64_t, so subtracting two accepted amounts cannot overflow.
constexpr int64_t kWireLargest = 1'000'000'000'000;

// Because this never returns, callers may dereference an optional right after the check that calls
// it, and a handler may end with it without a return statement.
[[noreturn]] void invalid()
{
    throw ZeltoConnectedError::invalidResponse();
}

// An amount or count: a JSON integer within ±10^12, or a text of an
// optional "-" and 1 to 13 digits within the same range.
int64_t wireInteger(const JsonValue& value)
{
    if (value.isNumber()) {
        // exactInteger is asked only of an integer literal. A number written in another form
        // leaves this empty and is refused below, not rounded.
        const auto number = value.isIntegerLiteral() ? value.exactInteger() : std::nullopt;
        if (number && *number >= -kWireLargest && *number <= kWireLargest)
            return *number;
        invalid();
    }
    if (!value.isString())
        invalid();
    static const QRegularExpression form(QStringLiteral("^-?[0-9]{1,13}$"));
    const QString text = value.toQString();
    if (!form.match(text).hasMatch())
        invalid();
    // No conversion flag is needed: the pattern allows at most 13 digits, and 9999999999999 fits
    // in 64 bits. The range check still matters, since 1000000000001 matches the pattern but
    // exceeds the limit.
    const qlonglong number = text.toLongLong();
    if (number < -kWireLargest || number > kWireLargest)
        invalid();
    return number;
}

// Nothing for a missing key or null.
std::optional<int64_t> optionalAmount(const JsonValue& object, std::string_view key, bool allowNegative)
{
    const JsonValue* value = optional(object, key);
    if (!value)
        return std::nullopt;
    const int64_t number = wireInteger(*value);
    if (!allowNegative && number < 0)
        invalid();
    return number;
}

// Negative values pass here, and a missing key or null is refused. Callers whose figure may not be
// negative must test the sign themselves, as the settlement, threshold and sales readers do.
int64_t requiredAmount(const JsonValue& object, std::string_view key)
{
    const auto number = optionalAmount(object, key, true);
    if (!number)
        invalid();
    return *number;
}

// A user id: a positive JSON integer, or a trimmed identifier text; a text
// that is a whole number must be positive and is written plainly.
std::optional<QString> actorID(const JsonValue& value)
{
    if (value.isNumber()) {
        const auto number = value.isIntegerLiteral() ? value.exactInteger() : std::nullopt;
        if (number && *number > 0)
            return QString::number(*number);
        // An unusable value gives nothing instead of an error, so that actorOf can go on to try
        // the object shapes. Callers that accept only a plain id turn nothing into a refusal.
        return std::nullopt;
    }
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toQString().trimmed();
    if (!ZeltoConnectedField::identifier(text))
        return std::nullopt;
    static const QRegularExpression integerForm(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integerForm.match(text).hasMatch())
        return text;
    // A text of digits too long for 64 bits is still a valid identifier, so it is kept as written.
    // One that fits is normalised: "007", once past the identifier check, becomes "7" and equals
    // the id sent as the number 7. "0" or "-3" refuses the reply.
    bool fits = false;
    const qlonglong number = (text.startsWith(u'+') ? text.mid(1) : text).toLongLong(&fits, 10);
    if (!fits)
        return text;
    if (number <= 0)
        invalid();
    return QString::number(number);
}

// Both parts may be empty: a plain id brings no name, and an object may carry names without an id.
struct Actor {
    std::optional<QString> id;
    std::optional<QString> name;
};

// An actor in any of the service's shapes: an id, or an object with its
// own id and names or those of the user it relates to.
Actor actorOf(const JsonValue& value)
{
    if (auto id = actorID(value))
        return {id, std::nullopt};
    if (!value.isObject())
        invalid();
    // The nested user is read first and serves as the default for what the outer object lacks.
    // With both "data" and "attributes" present, only "data" is read. For example, {"id": 9,
    // "data": {"id": 4, "username": "caja"}} gives id "9" from the outer object and the name
    // "caja" from the inner one.
    Actor related;
    if (const JsonValue* data = optional(value, "data"))
        related = actorOf(*data);
    else if (const JsonValue* attributes = optional(value, "attributes"))
        related = actorOf(*attributes);
    Actor actor = related;
    if (const JsonValue* id = optional(value, "id")) {
        // An "id" that is present but unusable refuses the reply; it does not fall back to the
        // nested user's id.
        actor.id = actorID(*id);
        if (!actor.id)
            invalid();
    }
    // First and last name win over the username, and either one alone is enough. When the joined
    // text is blank and there is no username, the name from the nested user stays.
    QStringList names;
    for (const auto& part : {optionalString(value, "firstName"), optionalString(value, "lastName")})
        if (part)
            names << *part;
    const QString joined = names.join(u' ').trimmed();
    const std::optional<QString> username = optionalString(value, "username");
    if (!joined.isEmpty())
        actor.name = joined;
    else if (username)
        actor.name = username;
    return actor;
}

// The id of an actor in any of the service's shapes.
std::optional<QString> actor(const JsonValue& value)
{
    return actorOf(value).id;
}

// The date is parsed only as a check. The service's own text is returned, so the caller still has
// to convert it for display.
std::optional<QString> optionalDate(const JsonValue& object, std::string_view key)
{
    const std::optional<QString> text = optionalString(object, key);
    if (text && !ZeltoCashWireValue::date(*text))
        invalid();
    return text;
}

// Reads the figures of a close from either of two places: the payload of a close under review, or
// the record of a finished session. The keys are the same in both. Expected cash may be negative,
// counted cash may not.
Settlement settlement(const JsonValue& json)
{
    object(json, "settlement");
    Settlement figures;
    figures.expectedCents = requiredAmount(json, "expected_cash_cents");
    figures.countedCents = requiredAmount(json, "counted_cash_cents");
    if (figures.countedCents < 0)
        invalid();
    // The difference is always computed here, and one sent by the service must agree with it.
    // Expected 50000 and counted 49250 give -750; a given 750 refuses the reply. Two amounts
    // within range can still differ by more than the limit, hence the check on the result.
    figures.differenceCents = figures.countedCents - figures.expectedCents;
    if (figures.differenceCents < -kWireLargest || figures.differenceCents > kWireLargest)
        invalid();
    if (const auto given = optionalAmount(json, "difference_cents", true); given && *given != figures.differenceCents)
        invalid();
    figures.note = optionalString(json, "note").value_or(QString());
    figures.requestedAt = optionalDate(json, "requested_at_iso");
    // Only a plain id is accepted here, unlike "closed_by", which may also be an object.
    if (const JsonValue* by = optional(json, "requested_by_user_id")) {
        figures.requestedBy = actorID(*by);
        if (!figures.requestedBy)
            invalid();
    }
    // These figures stay empty when the service leaves them out, so an unknown total is not
    // mistaken for zero. When present they may not be negative.
    figures.salesCents = optionalAmount(json, "sales_total_cents", false);
    figures.taxCents = optionalAmount(json, "tax_total_cents", false);
    figures.onAccountCents = optionalAmount(json, "on_account_cents", false);
    figures.summarySource = optionalString(json, "summary_source");
    if (const JsonValue* breakdown = optional(json, "revenue_by_method_json")) {
        object(*breakdown, "revenue_by_method_json");
        // The values are matched by position, so their order must follow the members of
        // PaymentBreakdown. Swapping two would compile and put money under the wrong method.
        figures.revenueByMethod = Settlement::PaymentBreakdown{
            optionalAmount(*breakdown, "cashCents", false),        optionalAmount(*breakdown, "debitCardCents", false),
            optionalAmount(*breakdown, "creditCardCents", false),  optionalAmount(*breakdown, "transferCents", false),
            optionalAmount(*breakdown, "storeCreditCents", false), optionalAmount(*breakdown, "onAccountCents", false),
            optionalAmount(*breakdown, "discountCents", false),    optionalAmount(*breakdown, "tipCents", false)};
    }
    return figures;
}

// Reads the shift and then ties the settlement to its status. The shift must be filled in first,
// because isPendingReview and the checks below read its fields.
ZeltoConnectedCashSession sessionRecord(const JsonValue& json)
{
    object(json, "session");
    ZeltoConnectedCashSession session;
    session.shift = fromJson<ZeltoConnectedShift>(json);
    session.note = optionalString(json, "note").value_or(QString());
    session.closedAt = optionalString(json, "closed_at");
    // Only the presence of a non-null value counts; its content is not examined.
    session.imported = optional(json, "zelto_migration_origin") != nullptr;
    if (const JsonValue* closedBy = optional(json, "closed_by"))
        session.closedBy = actor(*closedBy);

    const QString& status = session.shift.sessionStatus;
    if (status != QLatin1String("open") && status != QLatin1String("closed") && status != QLatin1String("canceled"))
        invalid();
    if (!ZeltoConnectedField::identifier(session.shift.documentID))
        invalid();
    if (session.closedAt && !ZeltoCashWireValue::date(*session.closedAt))
        invalid();
    // There are three cases. An open shift under review must carry its figures in the pending
    // payload. A closed or canceled one must have a closing date and carries them in the record
    // itself. Any other open shift has no settlement, and one that still claims a pending close
    // contradicts its own statuses and is refused.
    if (session.isPendingReview()) {
        const JsonValue* payload = optional(json, "pending_close_payload_json");
        if (!payload)
            invalid();
        session.settlement = settlement(*payload);
    } else if (status != QLatin1String("open")) {
        if (!session.closedAt)
            invalid();
        session.settlement = settlement(json);
    } else if (session.shift.hasPendingClose) {
        invalid();
    }
    return session;
}

}  // namespace

// Either status is enough, but only while the session is open; a closed session that kept an old
// "pending" approval does not count. sessionRecord uses this to choose where the settlement is
// read.
bool ZeltoConnectedCashSession::isPendingReview() const
{
    return shift.sessionStatus == QLatin1String("open")
           && (shift.approvalStatus == QLatin1String("pending") || shift.closureStatus == QLatin1String("pending_review"));
}

namespace {

std::optional<ZeltoConnectedCashEvent::Metadata::Adjustment> adjustment(const JsonValue* next)
{
    // Tolerated: a figure the service could not give is only not shown.
    if (!next || !next->isObject())
        return std::nullopt;
    // A failure ends inside this block, so a bad adjustment does not cost the event its other
    // metadata. A negative count is dropped the same way, while negative expected cash is kept.
    try {
        const int64_t counted = requiredAmount(*next, "counted_cash_cents");
        const int64_t expected = requiredAmount(*next, "expected_cash_cents");
        if (counted < 0)
            return std::nullopt;
        return ZeltoConnectedCashEvent::Metadata::Adjustment{counted, expected};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Each figure is optional, since event types carry different ones. Only expected cash and the
// difference may be negative; a wrong sign elsewhere refuses the whole reply.
ZeltoConnectedCashEvent::Metadata metadata(const JsonValue& json)
{
    object(json, "metadata_json");
    ZeltoConnectedCashEvent::Metadata metadata;
    metadata.openingCashCents = optionalAmount(json, "openingCashCents", false);
    metadata.countedCashCents = optionalAmount(json, "countedCashCents", false);
    metadata.expectedCashCents = optionalAmount(json, "expectedCashCents", true);
    metadata.differenceCents = optionalAmount(json, "differenceCents", true);
    metadata.totalCountedCents = optionalAmount(json, "totalCountedCents", false);
    metadata.movementType = optionalString(json, "movementType");
    metadata.amountCents = optionalAmount(json, "amountCents", false);
    metadata.reference = optionalString(json, "reference");
    metadata.next = adjustment(optional(json, "next"));
    return metadata;
}

ZeltoConnectedCashEvent event(const JsonValue& json)
{
    object(json, "event");
    ZeltoConnectedCashEvent event;
    event.id = requiredString(json, "documentId");
    event.eventType = requiredString(json, "event_type");
    if (!ZeltoConnectedField::identifier(event.id) || !ZeltoConnectedField::identifier(event.eventType))
        invalid();
    // A present but bad "event_at" is not made good by "createdAt".
    const auto at = optionalString(json, "event_at");
    // The fallback applies only when "event_at" gives no text. An event without a usable date is
    // refused, not listed undated.
    const std::optional<QString> text = at ? at : optionalString(json, "createdAt");
    const auto date = text ? ZeltoCashWireValue::date(*text) : std::nullopt;
    if (!date)
        invalid();
    event.date = *date;
    if (const JsonValue* actor = optional(json, "actor")) {
        const Actor who = actorOf(*actor);
        event.actorId = who.id;
        event.actorName = who.name;
    }
    event.actorRole = optionalString(json, "actor_role");
    event.note = optionalString(json, "note").value_or(QString());
    if (const JsonValue* figures = optional(json, "metadata_json"))
        event.metadata = metadata(*figures);
    return event;
}

}  // namespace

namespace ZeltoConnectedCashWire {

std::vector<ZeltoConnectedCashEvent> events(const QByteArray& body)
{
    try {
        const JsonValue reply = parseJson(body);
        std::vector<ZeltoConnectedCashEvent> events;
        QSet<QString> ids;
        for (const JsonValue& item : requiredArray(object(reply, "reply"), "data")) {
            events.push_back(event(item));
            // The check runs after each event is added, so the 201st is the one that refuses the
            // reply. The id is looked up before it is inserted; the other way round, every event
            // would look like a duplicate of itself.
            if (events.size() > 200 || ids.contains(events.back().id))
                invalid();
            ids.insert(events.back().id);
        }
        return events;
    } catch (const ZeltoConnectedError&) {
        throw;
    } catch (const std::exception&) {
        invalid();
    }
}

std::optional<ZeltoConnectedCashSession> session(const QByteArray& body)
{
    try {
        const JsonValue reply = parseJson(body);
        object(reply, "reply");
        // find is used because optional treats null and a missing key alike, and here they differ:
        // null means there is no shift, a missing key is a broken reply.
        const JsonValue* data = reply.find("data");
        if (!data)
            invalid();
        if (data->isNull())
            return std::nullopt;
        return sessionRecord(*data);
    } catch (const ZeltoConnectedError&) {
        throw;
    } catch (const std::exception&) {
        // A malformed body, a missing key, a wrong type or a shift the
        // catalog's reader refuses: the underlying reason is not shown.
        invalid();
    }
}

std::optional<ZeltoConnectedCashSession> pendingSession(const QByteArray& body)
{
    return decodedReply([&]() -> std::optional<ZeltoConnectedCashSession> {
        const JsonValue reply = parseJson(body);
        object(reply, "reply");
        const std::optional<QString> code = optionalString(reply, "code");
        const JsonValue* data = optional(reply, "session");
        // The session is decoded even when the code rules it out: a reply
        // that breaks a rule is refused whole.
        std::optional<ZeltoConnectedCashSession> session;
        if (data)
            session = sessionRecord(*data);
        // A missing code is accepted as long as there is a session. With another code, a
        // well-formed session gives nothing whether or not it is under review, so this test must
        // come before the review check.
        if ((code && *code != QLatin1String("CLOSE_REQUIRES_APPROVAL")) || !session)
            return std::nullopt;
        if (!session->isPendingReview())
            invalid();
        return session;
    });
}

ZeltoConnectedCashThresholds thresholds(const QByteArray& body, const QString& branchID)
{
    // Filled in while the body is decoded and compared afterwards, so a malformed body is reported
    // as such before the branch is considered. A reply that names no branch leaves it empty, which
    // never equals branchID.
    std::optional<QString> answeredFor;
    const ZeltoConnectedCashThresholds figures = decodedReply([&] {
        const JsonValue reply = parseJson(body);
        object(reply, "reply");
        const JsonValue& data = object(required(reply, "data"), "data");
        const JsonValue& meta = object(required(reply, "meta"), "meta");
        answeredFor = optionalString(meta, "branchDocumentId");
        const ZeltoConnectedCashThresholds read{
            requiredAmount(data, "warningDifferenceCents"), requiredAmount(data, "noteRequiredDifferenceCents"),
            requiredAmount(data, "approvalRequiredDifferenceCents"), requiredAmount(data, "extraordinaryWithdrawCents")};
        constexpr int64_t kCeiling = 100'000'000;
        // The three difference limits must not decrease: 1000, 5000, 20000 passes, and equal
        // neighbours pass too, but 5000, 1000, 20000 is refused. Checking the ceiling on the last
        // one therefore bounds all three. The withdrawal limit stands apart and has its own range.
        if (read.warningDifferenceCents < 0 || read.noteRequiredDifferenceCents < read.warningDifferenceCents
            || read.approvalRequiredDifferenceCents < read.noteRequiredDifferenceCents
            || read.approvalRequiredDifferenceCents > kCeiling || read.extraordinaryWithdrawCents < 0
            || read.extraordinaryWithdrawCents > kCeiling)
            invalid();
        return read;
    });
    if (branchID.isEmpty() || answeredFor != branchID)
        throw ZeltoConnectedError::invalidScope();
    return figures;
}

ZeltoConnectedCashSales summary(const QByteArray& body)
{
    return decodedReply([&] {
        const JsonValue reply = parseJson(body);
        object(reply, "reply");
        const JsonValue& data = object(required(reply, "data"), "data");
        const JsonValue& meta = object(required(reply, "meta"), "meta");
        if (requiredString(meta, "scope") != QLatin1String("session"))
            invalid();
        const QByteArray zone = requiredString(meta, "timezone").toUtf8();
        // Checked before the zone is built, because QTimeZone accepts an unknown id silently and
        // yields an invalid zone.
        if (!QTimeZone::isTimeZoneIdAvailable(zone))
            invalid();
        const JsonValue& breakdown = object(required(data, "breakdown"), "breakdown");
        const JsonValue& movements = object(required(data, "cashMovements"), "cashMovements");
        ZeltoConnectedCashSales sales;
        sales.timezone = QTimeZone(zone);
        sales.salesCents = requiredAmount(data, "revenueCents");
        sales.taxCents = requiredAmount(data, "taxCents");
        sales.discountCents = requiredAmount(data, "discountCents");
        sales.tipCents = optionalAmount(data, "tipCents", false).value_or(0);
        sales.orders = requiredAmount(data, "orders");
        sales.cashCents = requiredAmount(breakdown, "cashCents");
        sales.debitCardCents = requiredAmount(breakdown, "debitCardCents");
        sales.creditCardCents = requiredAmount(breakdown, "creditCardCents");
        sales.transferCents = requiredAmount(breakdown, "transferCents");
        sales.storeCreditCents = requiredAmount(breakdown, "storeCreditCents");
        sales.onAccountCents = requiredAmount(breakdown, "onAccountCents");
        sales.netMovementsCents = requiredAmount(movements, "netCents");
        // requiredAmount lets negatives through, so the signs are checked here together. Net
        // movements are left out on purpose: they fall below zero when more cash is taken out than
        // put in. The tip was already checked when it was read.
        for (int64_t figure : {sales.salesCents, sales.taxCents, sales.orders, sales.cashCents, sales.debitCardCents,
                               sales.creditCardCents, sales.transferCents, sales.storeCreditCents,
                               sales.onAccountCents, sales.discountCents})
            if (figure < 0)
                invalid();
        return sales;
    });
}

std::optional<std::vector<ZeltoCashDenomination>> denominations(const QByteArray& body)
{
    return decodedReply([&]() -> std::optional<std::vector<ZeltoCashDenomination>> {
        const JsonValue reply = parseJson(body);
        object(reply, "reply");
        std::optional<std::vector<ZeltoCashDenomination>> first;
        for (const JsonValue& count : requiredArray(reply, "data")) {
            object(count, "count");
            // Only the first count is used; the others must only decode.
            const bool used = !first;
            std::vector<ZeltoCashDenomination> rows;
            for (const JsonValue& item : requiredArray(count, "items_json")) {
                object(item, "item");
                // "denom" is pesos as an exact decimal: 0.5 is the coin of 50
                // cents, 0.50 too, 0.2 nothing.
                const JsonValue& denom = required(item, "denom");
                const std::optional<ZeltoDecimal> pesos = ZeltoDecimal::parse(denom.numberText());
                const int64_t quantity = requiredAmount(item, "qty");
                const auto subtotal = optionalAmount(item, "subtotal", true);
                if (!used)
                    continue;
                // The face values are held in cents, so each is turned into a two-place decimal
                // and compared as a decimal, without floating point: 50 cents becomes 0.50 and
                // matches 0.5. A value that did not parse matches none.
                const auto face = std::find_if(ZeltoCashDenominationRules::kDenominations.begin(),
                                               ZeltoCashDenominationRules::kDenominations.end(), [&](int64_t cents) {
                                                   return pesos
                                                          && ZeltoDecimal::parse(JsonValue::decimal(cents, 2).numberText())
                                                                 == pesos;
                                               });
                if (face == ZeltoCashDenominationRules::kDenominations.end())
                    invalid();
                if (quantity < 0 || quantity > ZeltoCashDenominationRules::kLargestQuantity)
                    invalid();
                // Here the face is known to exist and the quantity to be within bounds, so the
                // product can be formed. A face of 2000 cents with quantity 3 needs a subtotal of
                // 6000; a missing subtotal is accepted.
                if (subtotal && *subtotal != *face * quantity)
                    invalid();
                rows.push_back({*face, quantity});
            }
            const int64_t total = requiredAmount(count, "total_counted_cents");
            if (!used)
                continue;
            // The stated total must equal the sum of the rows. A standard exception from the
            // domain rules is turned into the same refusal as a wrong total.
            try {
                if (ZeltoCashDenominationRules::total(rows) != total)
                    invalid();
            } catch (const ZeltoConnectedError&) {
                throw;
            } catch (const std::exception&) {
                invalid();
            }
            std::stable_sort(rows.begin(), rows.end(), [](const ZeltoCashDenomination& a, const ZeltoCashDenomination& b) {
                return a.denominationCents > b.denominationCents;
            });
            first = std::move(rows);
        }
        return first;
    });
}

}  // namespace ZeltoConnectedCashWire
