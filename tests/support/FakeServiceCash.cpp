/*
 * Plays the cash shift service: opening, movements, counts, closing with or without approval, and
 * later revisions, all kept in `sessions`. The constructor sets the routes common to the branch,
 * and openShift() adds a shift and, through route(), the routes under its id. Every write goes
 * through write(), which runs the change, or bends it with a fault scripted for that kind of
 * write, while most reads answer through read(). A change that goes through adds to `applied` and
 * leaves an event in the shift's history, so a test can see what really happened whatever the
 * client was told.
 */
#include "support/FakeServiceCash.h"

#include <cstdlib>

#include <QTimeZone>

namespace {

const QString kSessions = QStringLiteral("/api/mobile/pos/sessions/");

JsonValue object(JsonValue::Object members)
{
    return JsonValue(std::move(members));
}

// An absent member, or one that is not an exact number, reads as 0, so a close sent without its
// counted cash is kept as a count of 0.
int64_t integer(const JsonValue& body, std::string_view key)
{
    const JsonValue* value = body.find(key);
    return value && value->isNumber() ? value->exactInteger().value_or(0) : 0;
}

// The amount of a bank deposit a close or a decision declares, if any.
std::optional<int64_t> depositOf(const JsonValue& body)
{
    const JsonValue* deposit = body.find("deposit");
    // No deposit is kept apart from a deposit of 0 cents.
    if (!deposit || !deposit->isObject())
        return std::nullopt;
    return integer(*deposit, "amount_cents");
}

// The revenue by tender a close sends, kept as it came.
std::optional<JsonValue> revenueOf(const JsonValue& body)
{
    const JsonValue* revenue = body.find("revenue_by_method_json");
    return revenue && revenue->isObject() ? std::optional<JsonValue>(*revenue) : std::nullopt;
}

QString text(const JsonValue& body, std::string_view key)
{
    const JsonValue* value = body.find(key);
    return value && value->isString() ? value->toQString() : QString();
}

}  // namespace

FakeServiceCash::FakeServiceCash(FakeServiceOperations& operations, FakeServiceAccount& account, const ZeltoClock& clock)
    : m_operations(operations), m_account(account), m_clock(clock)
{
    // This replaces the registers the account had, so a test that wants others must set them after
    // building this object.
    m_account.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-1", "Caja 1", "branch-1"),
                                                     FakeServiceAccount::makeRegister("reg-2", "Caja 2", "branch-1")});
    m_operations.answer("GET", kSessions + "current", [this](const FakeService::Request& request) { return currentReply(request); });
    m_operations.answer("GET", QStringLiteral("/api/mobile/pos/registers"), [this](const FakeService::Request&) {
        return read(object({{"data", m_account.registers}}));
    });
    m_operations.answer("GET", QStringLiteral("/api/mobile/pos/cash-control/settings"), [this](const FakeService::Request&) {
        return read(object({{"data", object({{"warningDifferenceCents", amount(warningCents)},
                                          {"noteRequiredDifferenceCents", amount(noteRequiredCents)},
                                          {"approvalRequiredDifferenceCents", amount(approvalRequiredCents)},
                                          {"extraordinaryWithdrawCents", amount(extraordinaryCents)}})},
                         {"meta", object({{"branchDocumentId", "branch-1"}})}}));
    });
    m_operations.answer("GET", QStringLiteral("/api/mobile/pos/sales"), [this](const FakeService::Request& request) {
        // An unknown or absent session is not an error: the summary comes back with zeros.
        const Session* shift = session(request.queryValue("session").value_or(QString()));
        int64_t net = 0;
        // Withdrawals are subtracted and every other kind is added: 5000 paid in and 2000
        // withdrawn net 3000. The conditional makes a copy of the movements, which the loop keeps
        // alive while it runs.
        for (const Movement& movement : shift ? shift->movements : std::vector<Movement>{})
            net += movement.kind == QLatin1String("withdraw") ? -movement.cents : movement.cents;
        const Figures sold = shift ? figures(*shift) : Figures{};
        JsonValue data = object({{"revenueCents", amount(sold.salesCents)},
                                 {"taxCents", amount(sold.taxCents)},
                                 {"discountCents", amount(sold.discountCents)},
                                 {"orders", amount(sold.orders)},
                                 // The drawer's cash: the sales' and what was taken on account.
                                 {"breakdown", object({{"cashCents", amount(sold.cashCents + sold.cashOnAccountCents)},
                                                       {"debitCardCents", amount(sold.debitCents)},
                                                       {"creditCardCents", amount(sold.creditCents)},
                                                       {"transferCents", amount(sold.transferCents)},
                                                       {"storeCreditCents", amount(sold.storeCreditCents)},
                                                       {"onAccountCents", amount(sold.onAccountCents)}})},
                                 {"cashMovements", object({{"netCents", amount(net)}})}});
        // The member is left out, not sent as 0, when there were no tips.
        if (sold.tipCents > 0)
            data.set("tipCents", amount(sold.tipCents));
        return read(object({{"data", std::move(data)}, {"meta", object({{"scope", "session"}, {"timezone", timezone}})}}));
    });
    m_operations.answer("GET", kSessions + "closed-by-day", [this](const FakeService::Request& request) {
        const QString day = request.queryValue("day").value_or(QString());
        // A held day gets no answer at all. This is a read, so the scripts of write() play no part
        // in it.
        if (holdDay == day)
            return FakeService::Reply::hold();
        return closedReply(day);
    });
    m_operations.answer("POST", kSessions + "open", [this](const FakeService::Request& request) {
        // The body is parsed before write() is entered, so a body that does not parse takes no
        // scripted fault.
        return write("open", [this, body = request.json()] {
            // A shift whose close awaits approval still has the status "open", so it blocks a new
            // one too.
            if (current())
                return FakeService::Reply::json(409, object({{"error", "Ya hay un turno abierto."}, {"code", "SESSION_OPEN"}}));
            const QString id = openShift(integer(body, "openingCashCents"), m_account.userId);
            ++applied["open"];
            // openShift() knows nothing of the note, so it is added afterwards to the shift and to
            // its last event, which is the "session_opened" just recorded.
            session(id)->note = text(body, "note");
            session(id)->events.back().set("note", text(body, "note"));
            return FakeService::Reply::json(200, object({{"data", record(*session(id))}}));
        });
    });
}

// Opens a shift directly, for the open route and for tests. It does not check for a shift already
// open, since the route does that, and it does not count in `applied`. Ids run on from one
// counter: "shift-1", "shift-2".
QString FakeServiceCash::openShift(int64_t openingCents, const QString& by)
{
    Session shift;
    shift.id = QStringLiteral("shift-%1").arg(++m_made);
    shift.opening = openingCents;
    shift.openedAt = m_clock.now();
    sessions.push_back(shift);
    route(shift.id);
    // event() takes its actor from the account's user, so `by` stands in for that user during the
    // call and the real one is put back afterwards.
    const QString keep = m_account.userId;
    m_account.userId = by;
    // The list holds a copy of `shift`, so the event must go to the stored one.
    event(sessions.back(), "session_opened", object({{"openingCashCents", amount(openingCents)}}));
    m_account.userId = keep;
    return shift.id;
}

// The result points into `sessions`, so changes made through it are changes to the stored shift.
// It is null for an unknown id.
FakeServiceCash::Session* FakeServiceCash::session(const QString& id)
{
    for (Session& shift : sessions)
        if (shift.id == id)
            return &shift;
    return nullptr;
}

// The first open shift in the order they were added, or null. One with a close awaiting approval
// still counts, because only its approval status has changed.
FakeServiceCash::Session* FakeServiceCash::current()
{
    for (Session& shift : sessions)
        if (shift.status == QLatin1String("open"))
            return &shift;
    return nullptr;
}

// The same amount can go out as a number or as text, 1250 or "1250", so a client can be tried with
// both forms.
JsonValue FakeServiceCash::amount(int64_t cents) const
{
    return amountsAsText ? JsonValue(QString::number(cents)) : JsonValue(cents);
}

QString FakeServiceCash::date(const QDateTime& at) const
{
    // The Z in the formats is a plain letter, not a computed offset, so the time must be in UTC
    // first: 09:00:05 at UTC-6 goes out as 15:00:05Z.
    const QDateTime utc = at.toUTC();
    return wholeSeconds ? utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))
                        : utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

bool FakeServiceCash::authorizes() const
{
    return QStringList{"admin", "supervisor", "gerente", "owner"}.contains(role);
}

FakeServiceCash::Figures FakeServiceCash::figures(const Session& shift) const
{
    // When set, the function answers for each shift by itself; otherwise every shift has the same
    // fixed figures.
    if (salesOf)
        return salesOf(shift);
    // The values are matched by position, so their order must follow the declaration of Figures.
    return {salesCents, taxCents, discountCents, 0, orders, mixedOrders, cashSalesCents, debitCents, creditCents,
            transferCents, storeCreditCents, onAccountCents, cashOnAccountCents};
}

// The cash the drawer should hold: the opening, cash sales, cash taken on account and the net of
// the movements. With 100000 at opening, 50000 in cash sales and a withdrawal of 20000 it is
// 130000. Cards, transfers and credit stay out. The close routes do not call this: they keep the
// expected amount the client sends.
int64_t FakeServiceCash::expectedOf(const Session& shift) const
{
    int64_t net = 0;
    for (const Movement& movement : shift.movements)
        net += movement.kind == QLatin1String("withdraw") ? -movement.cents : movement.cents;
    const Figures sold = figures(shift);
    return shift.opening + sold.cashCents + sold.cashOnAccountCents + net;
}

// The shift as the service shows it, used by the reads and by the replies to writes. Optional
// members are left out while they have no value, not sent as null.
JsonValue FakeServiceCash::record(const Session& shift) const
{
    JsonValue json = object({{"documentId", shift.id},
                             {"session_status", shift.status},
                             {"opened_at", date(shift.openedAt)},
                             {"opening_cash_cents", amount(shift.opening)},
                             {"note", shift.note},
                             {"branch", object({{"documentId", "branch-1"}})},
                             {"register", object({{"documentId", "reg-1"}, {"branch", object({{"documentId", "branch-1"}})}})}});
    if (shift.approvalStatus)
        json.set("approval_status", *shift.approvalStatus);
    // An approved close keeps its payload in the shift, so the status is checked as well, and the
    // payload shows only while it waits.
    if (shift.pendingClose && shift.approvalStatus == QLatin1String("pending"))
        json.set("pending_close_payload_json", *shift.pendingClose);
    if (shift.closedAt)
        json.set("closed_at", date(*shift.closedAt));
    if (shift.closedBy)
        json.set("closed_by", object({{"id", *shift.closedBy}}));
    // Whoever sets `counted` must set `expected` too, as it is read here without a check. The
    // difference is counted minus expected: 98000 against 100000 gives -2000, a shortage. A
    // canceled shift still shows its figures.
    if (shift.counted && shift.status != QLatin1String("open")) {
        json.set("counted_cash_cents", amount(*shift.counted));
        json.set("expected_cash_cents", amount(*shift.expected));
        json.set("difference_cents", amount(*shift.counted - *shift.expected));
        if (shift.revenueByMethod)
            json.set("revenue_by_method_json", *shift.revenueByMethod);
    }
    if (shift.imported)
        json.set("zelto_migration_origin", object({{"system", "anterior"}}));
    return json;
}

// Adds to the end of the history, dated by the test clock, with the account's current user as
// actor. The number in the id is the event's place in its shift: "ev-shift-1-1", then
// "ev-shift-1-2".
void FakeServiceCash::event(Session& shift, const QString& type, JsonValue metadata, const QString& note)
{
    JsonValue actor = object({{"id", m_account.userId}});
    // The actor has a username only when the test gave that user one.
    if (const auto named = actorNames.find(m_account.userId); named != actorNames.end())
        actor.set("username", named->second);
    shift.events.push_back(object({{"documentId", QStringLiteral("ev-%1-%2").arg(shift.id).arg(shift.events.size() + 1)},
                                   {"event_type", type},
                                   {"event_at", date(m_clock.now())},
                                   {"actor", std::move(actor)},
                                   {"note", note},
                                   {"metadata_json", std::move(metadata)}}));
}

FakeService::Reply FakeServiceCash::currentReply(const FakeService::Request& request)
{
    // Every shift here is Caja 1's: another register of the branch has none.
    const bool caja1 = request.queryValue("register").value_or(QStringLiteral("reg-1")) == QLatin1String("reg-1");
    const Session* shift = caja1 ? current() : nullptr;
    // With no shift the answer is still 200, with "data" null.
    return read(object({{"data", shift ? record(*shift) : JsonValue()}}));
}

FakeService::Reply FakeServiceCash::cashReport(const QString& id)
{
    const Session* shift = session(id);
    // A canceled shift is refused like an open one, although it may still hold its figures.
    if (!shift || shift->status != QLatin1String("closed") || !shift->closedAt || !shift->counted)
        return FakeService::Reply::json(422, object({{"error", "El turno no está cerrado."}, {"code", "SESSION_NOT_CLOSED"}}));
    const Figures sold = figures(*shift);
    JsonValue report = object({{"documentId", shift->id},
                               {"branchDocumentId", "branch-1"},
                               {"registerDocumentId", "reg-1"},
                               {"openedAt", date(shift->openedAt)},
                               {"closedAt", date(*shift->closedAt)},
                               {"note", shift->note},
                               {"openingCents", amount(shift->opening)},
                               {"salesCents", amount(sold.salesCents)},
                               {"cashCents", amount(sold.cashCents)},
                               {"debitCardCents", amount(sold.debitCents)},
                               {"creditCardCents", amount(sold.creditCents)},
                               {"transferCents", amount(sold.transferCents)},
                               {"storeCreditCents", amount(sold.storeCreditCents)},
                               {"onAccountCents", amount(sold.onAccountCents)},
                               {"discountCents", amount(sold.discountCents)},
                               {"taxCents", amount(sold.taxCents)},
                               {"expectedCents", amount(*shift->expected)},
                               {"countedCents", amount(*shift->counted)},
                               {"differenceCents", amount(*shift->counted - *shift->expected)},
                               {"ordersCount", amount(sold.orders)},
                               {"mixedOrdersCount", amount(sold.mixedOrders)}});
    // Runs last, so a test can change or spoil any member of the finished report.
    if (alterReport)
        alterReport(report);
    return read(object({{"data", std::move(report)}}));
}

FakeService::Reply FakeServiceCash::closedReply(const QString& day) const
{
    JsonValue data;
    // The closing time is turned into the branch's day before comparing: a shift closed at 03:00
    // UTC on the 2nd belongs to the 1st at UTC-6. The loop does not stop at a match, so the last
    // shift of the list closed that day is the one given, and "data" is null when none was.
    for (const Session& shift : sessions)
        if (shift.status == QLatin1String("closed") && shift.closedAt
            && shift.closedAt->toTimeZone(QTimeZone(timezone.toUtf8())).date().toString(Qt::ISODate) == day)
            data = record(shift);
    return read(object({{"data", data}}));
}

FakeService::Reply FakeServiceCash::read(const JsonValue& body) const
{
    if (!closeAfterReads)
        return FakeService::Reply::json(200, body);
    // The length has to count the encoded bytes, not the characters, as an accented letter takes
    // more than one in UTF-8. "Connection: close" tells the client that its next request needs a
    // new connection.
    const QByteArray bytes = writeJsonBytes(body);
    return FakeService::Reply::raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                   + QByteArray::number(bytes.size()) + "\r\nConnection: close\r\n\r\n" + bytes);
}

// Runs `apply`, or the fault scripted for this kind of write. `apply` makes the change and builds
// the reply, so a fault can let the change happen and still throw the reply away.
FakeService::Reply FakeServiceCash::write(const QString& kind, const std::function<FakeService::Reply()>& apply)
{
    const auto scripted = faults.find(kind);
    if (scripted == faults.end())
        return apply();
    // Copied before the erase, which destroys the entry. Erasing it first makes the script work
    // once, so the client's retry is applied normally.
    const Script script = scripted->second;
    faults.erase(scripted);
    switch (script.fault) {
    case Fault::dropBeforeApplying:
        return FakeService::Reply::drop();
    case Fault::statusWithBody:
        return FakeService::Reply::json(script.status, object({{"error", "Falla del servicio"}, {"code", script.code}}));
    case Fault::statusWithoutBody:
        return FakeService::Reply::empty(script.status);
    case Fault::applyThenDrop:
        // The change is kept and only its reply is dropped. A client that sends the write again
        // meets the new state, for example 422 for a shift already closed.
        apply();
        return FakeService::Reply::drop();
    case Fault::malformed:
        apply();
        return FakeService::Reply::text(200, "{no es json");
    case Fault::mismatching:
        apply();
        // Well-formed JSON with status 200, but the id is empty, so it names no record.
        return FakeService::Reply::json(200, object({{"data", object({{"documentId", ""}})}}));
    case Fault::held:
        // The client sees the same silence either way; the flag decides whether the change was
        // made behind it.
        if (!holdWithoutApplying)
            apply();
        return FakeService::Reply::hold();
    }
    return apply();
}

// Sets the routes of one shift, once per id. The handlers outlive this call, so they capture the
// id and the helpers by copy and look the shift up on each request.
void FakeServiceCash::route(const QString& id)
{
    if (m_routed.contains(id))
        return;
    m_routed.insert(id);
    const QString base = kSessions + id;
    const auto refused = [](int status, const char* code) {
        return FakeService::Reply::json(status, object({{"error", "Operación rechazada."}, {"code", code}}));
    };
    // The shift if it can still take movements, counts or a close, else null. One waiting for
    // approval cannot, though its status is "open"; after a rejection it can again.
    const auto open = [this, id]() -> Session* {
        Session* shift = session(id);
        return shift && shift->status == QLatin1String("open") && shift->approvalStatus != QLatin1String("pending")
                   ? shift
                   : nullptr;
    };

    m_operations.answer("GET", base + "/history", [this, id](const FakeService::Request&) {
        JsonValue::Array events;
        // The extra events come before the shift's own, are made anew on each read and are never
        // stored.
        for (int i = 0; i < extraEvents; ++i)
            events.push_back(object({{"documentId", QStringLiteral("ev-extra-%1").arg(i)},
                                     {"event_type", "movement_blocked"},
                                     {"event_at", date(m_clock.now())},
                                     {"actor", object({{"id", "user-9"}})}}));
        // The shift is used without a check, so it must stay in `sessions` as long as its routes
        // are called.
        for (const JsonValue& event : session(id)->events)
            events.push_back(event);
        return read(object({{"data", std::move(events)}}));
    });
    m_operations.answer("GET", base + "/cash-report", [this, id](const FakeService::Request&) {
        return cashReport(id);
    });
    m_operations.answer("GET", base + "/denominations", [this, id](const FakeService::Request&) {
        JsonValue::Array counts;
        for (const auto& [items, total] : session(id)->counts)
            counts.push_back(object({{"items_json", items}, {"total_counted_cents", amount(total)}}));
        return read(object({{"data", std::move(counts)}}));
    });
    m_operations.answer("POST", base + "/movements", [=, this](const FakeService::Request& request) {
        return write("movements", [=, this, body = request.json()] {
            Session* shift = open();
            if (!shift)
                return refused(422, "SESSION_NOT_OPEN");
            const Movement movement{text(body, "movement_type"), integer(body, "amount_cents"), text(body, "reason"),
                                    text(body, "reference")};
            // The limit is inclusive and applies to withdrawals only: with 50000, a withdrawal of
            // 49999 passes and one of 50000 needs an authorizing role. The refusal comes before
            // anything is recorded.
            if (movement.kind == QLatin1String("withdraw") && !authorizes() && movement.cents >= extraordinaryCents)
                return refused(403, "MOVEMENT_REQUIRES_AUTHORIZATION");
            shift->movements.push_back(movement);
            ++applied["movements"];
            event(*shift, "movement_created",
                  object({{"movementType", movement.kind}, {"amountCents", amount(movement.cents)},
                          {"reference", movement.reference}}),
                  movement.reason);
            // The number is the movement's place in its own shift, so the first of every shift is
            // "mov-1".
            return FakeService::Reply::json(
                200, object({{"data", object({{"documentId", QStringLiteral("mov-%1").arg(shift->movements.size())}})}}));
        });
    });
    m_operations.answer("POST", base + "/denominations", [=, this](const FakeService::Request& request) {
        return write("denominations", [=, this, body = request.json()] {
            Session* shift = open();
            if (!shift)
                return refused(422, "SESSION_NOT_OPEN");
            // The total is taken as sent and is not checked against the items.
            const int64_t total = integer(body, "total_cents");
            // The newest count goes first, and the read of the denominations lists them in that
            // order.
            shift->counts.insert(shift->counts.begin(), {*body.find("items"), total});
            ++applied["denominations"];
            event(*shift, "denominations_recorded", object({{"totalCountedCents", amount(total)}}));
            return FakeService::Reply::json(
                200, object({{"data", object({{"documentId", QStringLiteral("count-%1").arg(shift->counts.size())}})}}));
        });
    });
    m_operations.answer("POST", base + "/close", [=, this](const FakeService::Request& request) {
        const JsonValue body = request.json();
        // One route serves both the close and the decision on a close that waits, told apart by
        // the presence of this member. Each has its own kind of script, so a fault set for "close"
        // does not touch a decision.
        if (body.contains("approval_decision")) {
            return write("decision", [=, this] {
                Session* shift = session(id);
                // Once decided, the status is no longer "pending", so a second decision gets 422
                // and changes nothing.
                if (!shift || shift->approvalStatus != QLatin1String("pending"))
                    return refused(422, "NO_CLOSE_REQUEST");
                // Any value other than "approve" is a rejection.
                const bool approve = text(body, "approval_decision") == QLatin1String("approve");
                ++applied["decision"];
                if (approve) {
                    shift->status = QStringLiteral("closed");
                    shift->approvalStatus = QStringLiteral("approved");
                    shift->counted = integer(*shift->pendingClose, "counted_cash_cents");
                    shift->expected = integer(*shift->pendingClose, "expected_cash_cents");
                    if (const JsonValue* revenue = shift->pendingClose->find("revenue_by_method_json"))
                        shift->revenueByMethod = *revenue;
                    shift->closedAt = m_clock.now();
                    // The shift counts as closed by whoever is the account's user at the decision;
                    // the one who asked stays in the pending payload.
                    shift->closedBy = m_account.userId;
                    // The deposit comes from the decision's own body, not from the close that was
                    // requested.
                    shift->depositCents = depositOf(body);
                    event(*shift, "close_approved", object({}), text(body, "approval_reason"));
                } else {
                    // The status never left "open", so the shift goes on from here and can ask to
                    // close again with a new payload.
                    shift->approvalStatus = QStringLiteral("rejected");
                    shift->pendingClose.reset();
                    event(*shift, "close_request_rejected", object({}), text(body, "approval_reason"));
                }
                return FakeService::Reply::json(200, object({{"data", record(*shift)}}));
            });
        }
        return write("close", [=, this] {
            Session* shift = open();
            if (!shift)
                return refused(422, "SESSION_NOT_OPEN");
            const int64_t counted = integer(body, "counted_cash_cents");
            const int64_t expected = integer(body, "expected_cash_cents");
            const QString note = text(body, "note");
            const JsonValue figures = object({{"countedCashCents", amount(counted)},
                                              {"expectedCashCents", amount(expected)},
                                              {"differenceCents", amount(counted - expected)}});
            // Counted before the approval check, so a close that ends in 409 and waits for a
            // decision adds to "close" as well.
            ++applied["close"];
            // A surplus counts like a shortage, and the limit is inclusive: with 10000, counting
            // 90000 against 100000 needs approval and counting 90001 does not. An authorizing role
            // closes whatever the difference.
            if (!authorizes() && std::abs(counted - expected) >= approvalRequiredCents) {
                shift->approvalStatus = QStringLiteral("pending");
                shift->pendingClose = object({{"counted_cash_cents", amount(counted)},
                                              {"expected_cash_cents", amount(expected)},
                                              {"note", note},
                                              {"requested_by_user_id", m_account.userId},
                                              {"requested_at_iso", date(m_clock.now())}});
                // Carried in the payload so that an approval can put it on the closed shift.
                if (const auto revenue = revenueOf(body))
                    shift->pendingClose->set("revenue_by_method_json", *revenue);
                event(*shift, "close_requested", figures, note);
                JsonValue reply = object({{"error", "El cierre requiere autorización."}, {"code", "CLOSE_REQUIRES_APPROVAL"}});
                // Without the session in the reply, the client has to read the current shift to
                // learn that its close is waiting.
                if (!approvalWithoutSession)
                    reply.set("session", record(*shift));
                return FakeService::Reply::json(409, reply);
            }
            shift->status = QStringLiteral("closed");
            shift->counted = counted;
            shift->expected = expected;
            // The closing note replaces the one given at opening, which remains in the opening
            // event.
            shift->note = note;
            shift->revenueByMethod = revenueOf(body);
            shift->closedAt = m_clock.now();
            shift->closedBy = m_account.userId;
            shift->depositCents = depositOf(body);
            event(*shift, "session_closed", figures, note);
            return FakeService::Reply::json(200, object({{"data", record(*shift)}}));
        });
    });
    m_operations.answer("PUT", base + "/close", [=, this](const FakeService::Request& request) {
        return write("adjust", [=, this, body = request.json()] {
            Session* shift = session(id);
            // Only a closed shift can be adjusted; one that is open, waiting or canceled gets 422.
            if (!shift || shift->status != QLatin1String("closed"))
                return refused(422, "SESSION_NOT_CLOSED");
            // Both amounts are replaced, so one left out of the body becomes 0. The closing time
            // and the user who closed stay as they were.
            shift->counted = integer(body, "counted_cash_cents");
            shift->expected = integer(body, "expected_cash_cents");
            ++applied["adjust"];
            event(*shift, "close_adjusted",
                  object({{"next", object({{"counted_cash_cents", amount(*shift->counted)},
                                           {"expected_cash_cents", amount(*shift->expected)}})}}),
                  text(body, "adjustment_reason"));
            return FakeService::Reply::json(200, object({{"data", record(*shift)}}));
        });
    });
    // Both revisions start from a closed shift and share one handler. Each handler holds its own
    // copy of the name, which is also its kind of script and its key in `applied`.
    for (const QString& revision : {QStringLiteral("reopen"), QStringLiteral("invalidate")}) {
        m_operations.answer("POST", base + u'/' + revision, [=, this](const FakeService::Request& request) {
            return write(revision, [=, this, body = request.json()] {
                Session* shift = session(id);
                // Reopening is refused while another shift is open, as that would leave two open
                // at once; invalidating is not.
                if (!shift || shift->status != QLatin1String("closed") || (revision == QLatin1String("reopen") && current()))
                    return refused(422, "SESSION_NOT_CLOSED");
                ++applied[revision];
                if (revision == QLatin1String("reopen")) {
                    shift->status = QStringLiteral("open");
                    // Clearing the approval lets the shift take movements and a new close.
                    // Clearing `counted` is enough for record() to leave the figures out, and the
                    // next close sets them again.
                    shift->approvalStatus.reset();
                    shift->closedAt.reset();
                    shift->counted.reset();
                    event(*shift, "session_reopened", object({}), text(body, "reason"));
                } else {
                    // The closing time and figures stay on the shift, but with this status it no
                    // longer appears among the day's closed shifts and can be neither adjusted nor
                    // reopened.
                    shift->status = QStringLiteral("canceled");
                    event(*shift, "close_invalidated", object({}), text(body, "reason"));
                }
                return FakeService::Reply::json(200, object({{"data", record(*shift)}}));
            });
        });
    }
}
