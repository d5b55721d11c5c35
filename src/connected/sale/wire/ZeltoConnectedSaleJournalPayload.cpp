/*
 * Converts a sale payload to JSON bytes and back, and judges whether a payload is consistent with
 * a given journal state. Encoding and decoding enforce only size and JSON shape: encode() throws
 * when the text is too large, while decode() returns nothing for bytes it cannot read. The
 * business rules sit in valid(), which takes the state from its caller because the payload does
 * not hold it, and which compares the stored amounts with the request body kept beside them. The
 * Entry accessors at the end read a payload without a payment plan as a plain cash sale.
 */
#include <cmath>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "platform/ZeltoBase64.h"

// The payload of a journal row: its stored form and the rules it must meet
// in each state, applied before every write and after every read.

namespace {

using Journal = ZeltoConnectedSaleJournal;
using State = Journal::State;
using namespace ZeltoConnectedJson;

// Limits one raw byte field, before Base64. Encoding turns every 3 bytes into 4 characters, so a
// part of exactly 1,048,576 bytes takes 1,398,104 characters in the row, which counts towards the
// separate kLargestPayload limit.
constexpr qsizetype kLargestPart = 1'048'576;
constexpr int64_t kJournalPayloadLargestMoney = SaleWireMoney::kLargest;
// 1 January 2001 00:00:00 UTC in seconds since 1970.
constexpr double kReferenceEpoch = 978'307'200;

bool sized(const QByteArray& bytes)
{
    return !bytes.isEmpty() && bytes.size() <= kLargestPart;
}

// Measures UTF-8 bytes rather than QString's UTF-16 units, so "ñ" counts as two. Empty text fails.
bool textOf(const QString& text, qsizetype largestBytes)
{
    const qsizetype bytes = text.toUtf8().size();
    return bytes >= 1 && bytes <= largestBytes;
}

// The states in which a terminal charge may already have been claimed for sending. A rejected sale
// is not among them, which is why valid() substitutes orderLinked when an abandoned sale kept its
// order.
bool isLinkedOrLater(State state)
{
    return state == State::orderLinked || state == State::completed || state == State::acknowledged;
}

JsonValue bytes(const QByteArray& data)
{
    return JsonValue(QString::fromLatin1(data.toBase64()));
}

// Throws both for a missing key and for text that strict Base64 decoding refuses, so a damaged
// field never turns into shortened bytes.
QByteArray requiredBytes(const JsonValue& json, std::string_view key)
{
    const auto decoded = ZeltoBase64::strictDecoded(requiredString(json, key).toLatin1());
    if (!decoded)
        throw JsonError("expected Base64 bytes");
    return *decoded;
}

JsonValue toJson(const Journal::Terminal& terminal)
{
    JsonValue json(JsonValue::Object{{"provider", terminal.provider},
                                     {"key", terminal.key},
                                     {"label", terminal.label},
                                     {"amountCents", JsonValue(terminal.amountCents)}});
    if (terminal.orderFolio)
        json.append("orderFolio", *terminal.orderFolio);
    // The three flags are written even when false, because terminalFromJson() requires them; the
    // optional texts are left out when unset.
    json.append("sendClaimed", JsonValue(terminal.sendClaimed));
    if (terminal.providerIntentID)
        json.append("providerIntentID", *terminal.providerIntentID);
    json.append("cancelRequested", JsonValue(terminal.cancelRequested));
    json.append("confirmedNoCharge", JsonValue(terminal.confirmedNoCharge));
    return json;
}

// Optional members are omitted when unset, and payloadFromJson() reads their absence back as
// unset. The key names are the stored format: renaming one here without the reader makes existing
// rows unreadable or silently drops an optional value.
JsonValue toJson(const Journal::Payload& payload)
{
    JsonValue json(JsonValue::Object{{"key", payload.key},
                                     {"shiftID", payload.shiftID},
                                     {"totalCents", JsonValue(payload.totalCents)},
                                     {"receivedCents", JsonValue(payload.receivedCents)},
                                     {"body", bytes(payload.body)},
                                     {"quoteResponse", bytes(payload.quoteResponse)},
                                     {"preparedAt", JsonValue::fromDouble(payload.preparedAt)}});
    if (payload.stockException)
        json.append("stockException", JsonValue(*payload.stockException));
    if (const auto& plan = payload.paymentPlan) {
        JsonValue item(JsonValue::Object{{"method", plan->method},
                                         {"cashAppliedCents", JsonValue(plan->cashAppliedCents)},
                                         {"remainingCents", JsonValue(plan->remainingCents)}});
        if (plan->terminal)
            item.append("terminal", toJson(*plan->terminal));
        json.append("paymentPlan", std::move(item));
    }
    if (payload.serverOrderID)
        json.append("serverOrderID", *payload.serverOrderID);
    if (const auto& receipt = payload.receipt)
        json.append("receipt", JsonValue(JsonValue::Object{{"documentID", receipt->documentID},
                                                           {"folio", receipt->folio},
                                                           {"totalCents", JsonValue(receipt->totalCents)},
                                                           {"paidCents", JsonValue(receipt->paidCents)},
                                                           {"remainingCents", JsonValue(receipt->remainingCents)},
                                                           {"response", bytes(receipt->response)}}));
    if (const auto& details = payload.receiptDetails) {
        JsonValue::Array services;
        for (const auto& line : details->services) {
            JsonValue item(JsonValue::Object{{"index", JsonValue(line.index)}});
            if (line.responsibleName)
                item.append("responsibleName", *line.responsibleName);
            // Appointments are stored as seconds from the 2001 reference date, unlike preparedAt,
            // which Entry::preparedAt() reads as seconds since 1970. An appointment at
            // 978,307,201,500 ms since 1970 is written as 1.5.
            if (line.appointment)
                item.append("appointment",
                            JsonValue::fromDouble(double(line.appointment->toMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch));
            services.push_back(std::move(item));
        }
        json.append("receiptDetails", JsonValue(JsonValue::Object{{"orderNote", details->orderNote},
                                                                  {"services", JsonValue(std::move(services))}}));
    }
    if (payload.sentAt)
        json.append("sentAt", JsonValue::fromDouble(*payload.sentAt));
    if (const auto& recorder = payload.recordedBy) {
        JsonValue item(JsonValue::Object{
            {"userId", recorder->userId}, {"tenantId", recorder->tenantId}, {"deviceID", recorder->deviceID}});
        if (recorder->name)
            item.append("name", *recorder->name);
        json.append("recordedBy", std::move(item));
    }
    if (const auto& abandonment = payload.abandonment) {
        JsonValue item(JsonValue::Object{{"userId", abandonment->userId}});
        if (abandonment->name)
            item.append("name", *abandonment->name);
        item.append("at", JsonValue::fromDouble(abandonment->at));
        item.append("reason", abandonment->reason);
        if (abandonment->linkedOrderID)
            item.append("linkedOrderID", *abandonment->linkedOrderID);
        // Written only when true; the reader takes a missing flag as false, so both forms load
        // alike.
        if (abandonment->orderKept)
            item.append("orderKept", JsonValue(true));
        if (abandonment->chargeInDoubt)
            item.append("chargeInDoubt", JsonValue(true));
        json.append("abandonment", std::move(item));
    }
    return json;
}

// Checks only that the value is a number. Whether it is finite and above zero is left to moment(),
// called from valid().
double requiredSeconds(const JsonValue& json, std::string_view key)
{
    const JsonValue& value = required(json, key);
    if (!value.isNumber())
        throw JsonError("expected a number of seconds");
    return value.toDouble();
}

// The braces fill Terminal by position, so this order must follow the declaration order of its
// members; swapping two neighbouring strings would still compile.
Journal::Terminal terminalFromJson(const JsonValue& json)
{
    object(json, "terminal");
    return {requiredString(json, "provider"),        requiredString(json, "key"),
            requiredString(json, "label"),           requiredInteger(json, "amountCents"),
            optionalString(json, "orderFolio"),      requiredBool(json, "sendClaimed"),
            optionalString(json, "providerIntentID"), requiredBool(json, "cancelRequested"),
            requiredBool(json, "confirmedNoCharge")};
}

// The inverse of toJson(). It throws on the first required key that is missing or has the wrong
// type, and decode() then gives up the whole payload instead of returning a half-filled one. It
// applies no business rule, so its result still has to pass valid().
Journal::Payload payloadFromJson(const JsonValue& json)
{
    object(json, "payload");
    Journal::Payload payload;
    payload.key = requiredString(json, "key");
    payload.shiftID = requiredString(json, "shiftID");
    payload.totalCents = requiredInteger(json, "totalCents");
    payload.receivedCents = requiredInteger(json, "receivedCents");
    payload.body = requiredBytes(json, "body");
    payload.quoteResponse = requiredBytes(json, "quoteResponse");
    payload.preparedAt = requiredSeconds(json, "preparedAt");
    payload.stockException = optionalBool(json, "stockException");
    if (const JsonValue* plan = optional(json, "paymentPlan")) {
        object(*plan, "paymentPlan");
        Journal::PaymentPlan read{requiredString(*plan, "method"), requiredInteger(*plan, "cashAppliedCents"),
                                  requiredInteger(*plan, "remainingCents"), std::nullopt};
        if (const JsonValue* terminal = optional(*plan, "terminal"))
            read.terminal = terminalFromJson(*terminal);
        payload.paymentPlan = std::move(read);
    }
    payload.serverOrderID = optionalString(json, "serverOrderID");
    if (const JsonValue* receipt = optional(json, "receipt")) {
        object(*receipt, "receipt");
        payload.receipt = Journal::Receipt{requiredString(*receipt, "documentID"), requiredString(*receipt, "folio"),
                                           requiredInteger(*receipt, "totalCents"), requiredInteger(*receipt, "paidCents"),
                                           requiredInteger(*receipt, "remainingCents"), requiredBytes(*receipt, "response")};
    }
    if (const JsonValue* details = optional(json, "receiptDetails")) {
        object(*details, "receiptDetails");
        Journal::ReceiptDetails read{requiredString(*details, "orderNote"), {}};
        for (const JsonValue& item : requiredArray(*details, "services")) {
            object(item, "services");
            Journal::ReceiptDetails::ServiceLine line{requiredInteger(item, "index"), optionalString(item, "responsibleName"),
                                                      std::nullopt};
            if (const JsonValue* at = optional(item, "appointment")) {
                if (!at->isNumber())
                    throw JsonError("\"appointment\": expected a number");
                // Adds the 2001 offset back and rounds to the nearest millisecond, since a
                // fraction held in a double may sit just below the intended value and truncation
                // would lose a millisecond. A stored 1.5 gives 978,307,201,500 ms.
                line.appointment = QDateTime::fromMSecsSinceEpoch(qint64(std::llround((at->toDouble() + kReferenceEpoch) * 1000.0)), Qt::UTC);
            }
            read.services.push_back(std::move(line));
        }
        payload.receiptDetails = std::move(read);
    }
    // Presence is tested first, so a sentAt that is there but not a number fails the read instead
    // of passing as unset.
    if (optional(json, "sentAt"))
        payload.sentAt = requiredSeconds(json, "sentAt");
    if (const JsonValue* recorder = optional(json, "recordedBy")) {
        object(*recorder, "recordedBy");
        payload.recordedBy = Journal::Recorder{requiredString(*recorder, "userId"), requiredString(*recorder, "tenantId"),
                                               requiredString(*recorder, "deviceID"), optionalString(*recorder, "name")};
    }
    if (const JsonValue* abandonment = optional(json, "abandonment")) {
        object(*abandonment, "abandonment");
        payload.abandonment = Journal::Abandonment{requiredString(*abandonment, "userId"),
                                                   optionalString(*abandonment, "name"),
                                                   requiredSeconds(*abandonment, "at"),
                                                   requiredString(*abandonment, "reason"),
                                                   optionalString(*abandonment, "linkedOrderID"),
                                                   optionalBool(*abandonment, "orderKept").value_or(false),
                                                   optionalBool(*abandonment, "chargeInDoubt").value_or(false)};
    }
    return payload;
}

// Rejects NaN and the infinities as well as zero and negative times.
bool moment(double seconds)
{
    return std::isfinite(seconds) && seconds > 0;
}

// An unset name passes, and so does an empty one. The limit counts UTF-16 units here, not bytes as
// in textOf().
bool shortName(const std::optional<QString>& name)
{
    return !name || name->size() <= 200;
}

bool validRecorder(const Journal::Recorder& recorder)
{
    return textOf(recorder.userId, 200) && textOf(recorder.tenantId, 200) && Journal::validIdentifier(recorder.deviceID)
        && shortName(recorder.name);
}

// The flags build on each other: chargeInDoubt requires orderKept, and orderKept requires
// linkedOrderID. The reason must hold something besides whitespace, but its length limit applies
// to the untrimmed text, as that is what gets stored.
bool validAbandonment(const Journal::Abandonment& abandonment)
{
    const QString reason = abandonment.reason.trimmed();
    return textOf(abandonment.userId, 200) && shortName(abandonment.name) && moment(abandonment.at) && !reason.isEmpty()
        && abandonment.reason.size() <= Journal::kLongestAbandonReason
        && (!abandonment.linkedOrderID || Journal::validIdentifier(*abandonment.linkedOrderID))
        && (!abandonment.orderKept || abandonment.linkedOrderID) && (!abandonment.chargeInDoubt || abandonment.orderKept);
}

// The four keys of the body the rules need, whatever else it holds.
struct CheckoutBody {
    QString idempotencyKey;
    int64_t expectedTotalCents = 0;
    std::vector<std::pair<QString, ZeltoDecimal>> payments;
    bool allowOutOfStock = false;
};

// Reads the request body independently of the payload's own fields so that valid() can compare the
// two. Unparsable JSON, a missing key or a payment amount that is not a number all give nullopt,
// which valid() treats as a failed check.
std::optional<CheckoutBody> checkoutBody(const QByteArray& body)
{
    try {
        const JsonValue json = parseJson(body);
        object(json, "body");
        CheckoutBody read{requiredString(json, "idempotencyKey"), requiredInteger(json, "expectedTotalCents"), {},
                          optionalBool(json, "allowOutOfStock").value_or(false)};
        for (const JsonValue& item : requiredArray(json, "payments")) {
            object(item, "payments");
            const JsonValue& amount = required(item, "amount");
            // Parses the number's original text rather than a double, so the later comparison with
            // the sale total is exact and free of binary rounding.
            const auto decimal = amount.isNumber() ? ZeltoDecimal::parse(amount.numberText()) : std::nullopt;
            if (!decimal)
                return std::nullopt;
            read.payments.emplace_back(requiredString(item, "method"), *decimal);
        }
        return read;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Checks the size of the finished text only. Call valid() with the intended state beforehand,
// since an inconsistent payload encodes without complaint.
QByteArray ZeltoConnectedSaleJournal::encode(const Payload& payload)
{
    QByteArray bytes = writeJsonBytes(toJson(payload));
    if (bytes.size() > kLargestPayload)
        throw ZeltoConnectedSaleJournalFailure(ZeltoConnectedSaleJournalFailure::Case::storage);
    return bytes;
}

// Checks the size before parsing, so oversized input costs no parse. Every failure caught here
// looks the same to the caller: nullopt.
std::optional<ZeltoConnectedSaleJournal::Payload> ZeltoConnectedSaleJournal::decode(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kLargestPayload)
        return std::nullopt;
    try {
        return payloadFromJson(parseJson(bytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Runs from general to specific: identifiers and times, people, amounts and sizes, agreement with
// the body, the payment split, and last what the state permits. Later steps rely on earlier ones,
// such as the view and the plan having been checked before use. It reports only true or false, not
// which rule failed.
bool ZeltoConnectedSaleJournal::valid(const Payload& payload, State state)
{
    const auto money = [](int64_t cents) { return cents >= 0 && cents <= kJournalPayloadLargestMoney; };
    if (!validIdentifier(payload.shiftID) || !moment(payload.preparedAt) || (payload.sentAt && !moment(*payload.sentAt)))
        return false;
    // An abandonment record is accepted in the rejected state alone; a recorder may accompany any
    // state.
    if ((payload.recordedBy && !validRecorder(*payload.recordedBy))
        || (payload.abandonment && (state != State::rejected || !validAbandonment(*payload.abandonment))))
        return false;
    if (!money(payload.totalCents) || !money(payload.receivedCents) || !sized(payload.body) || !sized(payload.quoteResponse))
        return false;
    const auto view = checkoutBody(payload.body);
    // An unset stockException counts as false, just as checkoutBody() reads a missing
    // allowOutOfStock, so the two agree when neither is present.
    const bool stock = payload.stockException == true;
    if (!view || view->idempotencyKey != payload.key || view->expectedTotalCents != payload.totalCents
        || view->allowOutOfStock != stock)
        return false;
    const auto& plan = payload.paymentPlan;
    // Without a plan the sale must be settled wholly in cash. For a total of 12,500 cents the body
    // needs exactly one "cash" payment of that amount, and receivedCents may be 12,500 or more,
    // say 20,000. A zero total needs no payments and nothing received.
    if (!plan) {
        if (stock || payload.receiptDetails)
            return false;
        if (payload.totalCents > 0
            && (view->payments.size() != 1 || view->payments[0].first != QLatin1String("cash")
                || view->payments[0].second != SaleWireMoney::amount(payload.totalCents)
                || payload.receivedCents < payload.totalCents))
            return false;
        if (payload.totalCents == 0 && (payload.receivedCents != 0 || !view->payments.empty()))
            return false;
    } else {
        ZeltoConnectedSaleCreateRequest request;
        try {
            // Has the wire code interpret the same body, so the plan is compared with what the
            // request itself says. A body it refuses by throwing makes the payload invalid.
            request = ZeltoConnectedSaleWire::intent(payload.body, stock);
        } catch (const std::exception&) {
            return false;
        }
        static const QStringList methods{"cash", "card", "transfer", "mixed", "credit", "cod"};
        if (!methods.contains(plan->method) || plan->remainingCents < 0 || plan->remainingCents > payload.totalCents)
            return false;
        // Received cash may exceed the applied cash, the excess being change, but with no cash
        // applied it must be zero.
        if (request.cashAmountCents() != plan->cashAppliedCents || payload.receivedCents < plan->cashAppliedCents
            || (plan->cashAppliedCents <= 0 && payload.receivedCents != 0))
            return false;
        // The terminal's charge is added on top of the request's paid amount. For a total of
        // 50,000 with paidCents() at 20,000 and a terminal charge of 25,000, remainingCents must
        // be 5,000.
        const int64_t charged = plan->terminal ? plan->terminal->amountCents : 0;
        if (request.paidCents() + charged + plan->remainingCents != payload.totalCents)
            return false;
        // For "cod" the request must carry its cod flag, and the remainder is not compared with
        // credit. Any other method forbids that flag and needs the request's credit to equal the
        // remainder, even when both are zero.
        if (plan->method == QLatin1String("cod") ? !request.cod
                                                 : (request.cod || request.creditAmountCents() != plan->remainingCents))
            return false;
        if (payload.receiptDetails && !payload.receiptDetails->isValid(request.lines))
            return false;
        // A sale whose order was kept owing its card part keeps its charge's
        // record as it stood while linked.
        const bool kept = payload.abandonment && payload.abandonment->orderKept;
        // The state here is rejected, under which a claimed send would fail, hence the switch to
        // orderLinked. Refusing a kept order without a terminal also guarantees that the next
        // check can dereference plan->terminal, because chargeInDoubt implies orderKept.
        if (!valid(plan->terminal, kept ? State::orderLinked : state) || (kept && !plan->terminal))
            return false;
        // A charge left in doubt is one the provider named and never settled.
        if (payload.abandonment && payload.abandonment->chargeInDoubt
            && (!plan->terminal->providerIntentID || plan->terminal->confirmedNoCharge))
            return false;
    }
    // Ties the server's data to progress: no order or receipt before linking, an order without a
    // receipt once linked, both afterwards. A rejected sale has no serverOrderID either; an order
    // linked before it was abandoned is named in abandonment.linkedOrderID.
    switch (state) {
    case State::prepared:
    case State::awaitingOrder:
    case State::rejected:
        return !payload.serverOrderID && !payload.receipt;
    case State::orderLinked:
        return payload.serverOrderID && validIdentifier(*payload.serverOrderID) && !payload.receipt;
    case State::completed:
    case State::acknowledged:
        // An unset serverOrderID never equals a document ID, so this comparison also requires it
        // to be present.
        return payload.receipt && payload.serverOrderID == payload.receipt->documentID
            && valid(*payload.receipt, payload.totalCents, plan ? plan->remainingCents : 0);
    }
    return false;
}

// The paid amount must be exactly the total less the remainder: a total of 50,000 with 5,000
// remaining needs paidCents of 45,000, which includes what the terminal charged.
bool ZeltoConnectedSaleJournal::valid(const Receipt& receipt, int64_t totalCents, int64_t remainingCents)
{
    return validIdentifier(receipt.documentID) && validFolio(receipt.folio) && receipt.totalCents == totalCents
        && receipt.paidCents == totalCents - remainingCents && receipt.remainingCents == remainingCents
        && sized(receipt.response);
}

// An absent terminal is valid, as a plan need not include a card charge.
bool ZeltoConnectedSaleJournal::valid(const std::optional<Terminal>& terminal, State state)
{
    if (!terminal)
        return true;
    if ((terminal->provider != QLatin1String("clip") && terminal->provider != QLatin1String("mercado_pago_point"))
        || !textOf(terminal->key, 200) || !textOf(terminal->label, 200) || terminal->amountCents < 1
        || terminal->amountCents > kJournalPayloadLargestMoney)
        return false;
    // orderFolio and sendClaimed go together: a claimed send must have a valid folio, and an
    // unclaimed one must have none.
    if (terminal->orderFolio ? !terminal->sendClaimed || !validFolio(*terminal->orderFolio) : terminal->sendClaimed)
        return false;
    // A provider intent can exist only after a claimed send on a linked order. Only then may
    // cancelRequested or confirmedNoCharge be set; without an intent either flag is refused below.
    if (terminal->providerIntentID)
        return validIdentifier(*terminal->providerIntentID) && terminal->sendClaimed && isLinkedOrLater(state);
    if (terminal->cancelRequested || terminal->confirmedNoCharge)
        return false;
    // A claimed send may still lack a provider intent, provided the order is linked or later.
    return !terminal->sendClaimed || isLinkedOrLater(state);
}

// Each service points at a sale line by zero-based index, in any order but at most once. With
// three lines, 0 to 2 are accepted, while 3 or a repeated 1 fails. An entry with neither a name
// nor an appointment is refused, since it would add nothing.
bool ZeltoConnectedSaleJournal::ReceiptDetails::isValid(const std::vector<ZeltoConnectedSaleItem>& lines) const
{
    if (orderNote.size() > 2000 || services.empty())
        return false;
    QSet<int64_t> seen;
    for (const auto& line : services) {
        if (seen.contains(line.index) || line.index < 0 || line.index >= int64_t(lines.size()))
            return false;
        seen.insert(line.index);
        if (line.responsibleName && (line.responsibleName->isEmpty() || line.responsibleName->size() > 500))
            return false;
        if (!line.responsibleName && !line.appointment)
            return false;
        if (line.appointment && !line.appointment->isValid())
            return false;
    }
    return true;
}

QDateTime ZeltoConnectedSaleJournal::Entry::preparedAt() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(payload.preparedAt * 1000.0)), Qt::UTC);
}

// Falls back to the preparation time while no send has been recorded, so callers always get a
// time.
QDateTime ZeltoConnectedSaleJournal::Entry::lastSentAt() const
{
    const double seconds = payload.sentAt.value_or(payload.preparedAt);
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

QString ZeltoConnectedSaleJournal::Entry::method() const
{
    return payload.paymentPlan ? payload.paymentPlan->method : QStringLiteral("cash");
}

// Without a plan this is the sale total, not the cash handed over: for a total of 12,500 and
// 20,000 received it returns 12,500.
int64_t ZeltoConnectedSaleJournal::Entry::cashAppliedCents() const
{
    return payload.paymentPlan ? payload.paymentPlan->cashAppliedCents : payload.totalCents;
}

int64_t ZeltoConnectedSaleJournal::Entry::remainingCents() const
{
    return payload.paymentPlan ? payload.paymentPlan->remainingCents : 0;
}

// Returns a copy, so changing the result leaves the entry's payload as it was.
std::optional<ZeltoConnectedSaleJournal::Terminal> ZeltoConnectedSaleJournal::Entry::terminal() const
{
    return payload.paymentPlan ? payload.paymentPlan->terminal : std::nullopt;
}
