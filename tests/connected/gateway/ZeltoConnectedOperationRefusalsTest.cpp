/*
 * Runs the gateway's operations on a signed-in account and checks which are refused, with what
 * message, and which are repeated. A table pairs an operation with a role and the message it has
 * to end with. For each row the fixture is set up again, the role goes into the service's context,
 * the account signs in, the log is emptied and the operation runs to its end. The later tests let
 * requests through and read the service's log, to see how an expired token, a refused status and
 * the spelling of a method are handled. The role must be set before `open()`, since the account
 * learns it while signing in.
 */
#include "GatewayBodies.h"
#include "GatewayTestFixture.h"
#include "connected/gateway/ZeltoConnectedCounterReads.h"
#include "connected/gateway/ZeltoConnectedCustomerCredit.h"
#include "connected/gateway/ZeltoConnectedDeliveryRequests.h"
#include "connected/gateway/ZeltoConnectedDirectoryReads.h"
#include "connected/gateway/ZeltoConnectedDiscountApprovals.h"
#include "connected/gateway/ZeltoConnectedHistoryReads.h"
#include "connected/gateway/ZeltoConnectedKioskRequests.h"
#include "connected/gateway/ZeltoConnectedMigrationRequests.h"
#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/gateway/ZeltoConnectedQuoteInvoiceRequests.h"
#include "connected/gateway/ZeltoConnectedSaleRequests.h"
#include "connected/gateway/ZeltoConnectedSettingsRequests.h"
#include "connected/gateway/ZeltoConnectedSupportTickets.h"
#include "connected/gateway/ZeltoConnectedTerminalRequests.h"

using namespace ConnectedTest;

namespace {

// Tells the caller that the request never left, so nothing has to be looked up at the service. The
// refused settings, payment and invoicing writes below end with it, where a settings read refused
// for the same cause gets `kInvalidScope` or `kScopeChanged`.
const QString kNotSent = "La sesión o caja cambió antes del envío. Vuelve a verificar el turno.";
const QString kInvalidScope = "Quembino no confirmó la empresa y la sucursal seleccionadas.";
const QString kInvalid = "Quembino devolvió una respuesta que Zelto no pudo verificar.";
const QString kScopeChanged = "Cambió el espacio de trabajo. Actualiza la consulta.";
const QString kForbidden = "Tu cuenta no tiene acceso a esta operación.";
const QString kMXN = "Para cobrar en Zelto, la empresa debe operar en pesos mexicanos (MXN).";

using Start = std::function<QString(ZeltoConnectedAccount&, const ZeltoConnectedScope&)>;

// Turns operations with different result types into one callable type, so that they fit in one
// table. `T` has to be written out at each use, because it cannot be deduced from a lambda.
template <typename T>
Start op(std::function<QCoro::Task<T>(ZeltoConnectedAccount&, const ZeltoConnectedScope&)> start)
{
    // The task is awaited inside this call, so the account and scope passed by reference are still
    // alive while it runs. The value is dropped: a success gives "", which matches no row's
    // message.
    return [start](ZeltoConnectedAccount& account, const ZeltoConnectedScope& scope) { return outcome(start(account, scope)); };
}

// Takes the body by value, so a row changes its own copy and the captured quote stays intact. Rows
// use it both for a key the body has, such as "lines", and for a new one, such as "tip".
QByteArray withMember(JsonValue body, const char* key, JsonValue value)
{
    body.set(key, std::move(value));
    return writeJsonBytes(body);
}

// Gives the quote rows a count on either side of what is accepted: 0 lines and 201 lines are both
// refused, while the unchanged quote carries one.
JsonValue lines(int count)
{
    JsonValue::Array list;
    for (int i = 0; i < count; ++i)
        list.push_back(GatewayBodies::line());
    return JsonValue(std::move(list));
}

// The same person, company, branch and device as the signed-in account, so with "reg-2" the
// register is the only thing that no longer fits.
ZeltoConnectedOwner operatorOf(const QString& registerId)
{
    return {{"user-1", "tenant-1", "tdoc-1", "branch-1", registerId}, "device-1"};
}

class OperationRefusalsTest : public GatewayTest {};

// Each refusal that an operation makes before sending: the least input that
// reaches it, its message, and nothing sent.
TEST_F(OperationRefusalsTest, RefusedBeforeAnythingIsSent)
{
    const auto o = owner();
    const auto other = operatorOf("reg-2");
    const QByteArray quote = writeJsonBytes(GatewayBodies::counterQuote());
    const JsonValue quoteBody = GatewayBodies::counterQuote();
    // The status envelope names the signed-in company, branch and register, so its row is refused
    // for the action and not for its place.
    ZeltoMacMigrationEnvelope status{"inst", "key", "req", 1, ZeltoMacMigrationAction::status, "job", "tdoc-1", "branch-1", "reg-1", "{}", "s"};
    ZeltoMacMigrationEnvelope large = status;
    // Changed to an upload because the status action is refused with another message, which would
    // hide the check on size.
    large.action = ZeltoMacMigrationAction::upload;
    // The payload alone is one past 390,000, so the envelope is too large whatever its other
    // members add.
    large.payload = QString(390'001, 'x');
    // Carries an address and a phone at once although it names one channel, which is what makes it
    // invalid.
    const ZeltoConnectedDeliveryRequest both{ZeltoConnectedDeliveryChannel::whatsapp, QString("ana@example.mx"),
                                             QString("+525512345678"), std::nullopt};
    using namespace ZeltoConnectedCounterReads;

    struct Case {
        const char* name;
        // Written into the service's context as it stands, with capitals and blanks. Two forms
        // steer the set-up instead: a trailing " USD" also changes the company's currency, and
        // "signed out" ends the session before the operation starts.
        const char* role;
        Start start;
        QString expected;
    };
    // The expected message shows which check stopped the operation, so the rest of a row's input
    // should stay valid. A second mistake in a row could be caught first and leave the intended
    // check untested.
    const Case cases[] = {
        {"counter read on another path", "owner",
         op<QByteArray>([](auto& a, const auto& s) { return serveCounterRead(a, "/api/mobile/pos/serve/accounts/", GatewayBodies::counterRead(), s); }),
         kInvalidScope},
        {"counter read of 2,000,001 bytes", "owner", op<QByteArray>([](auto& a, const auto& s) {
             return serveCounterRead(a, "/api/mobile/pos/serve/prepare",
                                     withMember(JsonValue::Object{{"registerDocumentId", "reg-1"}}, "pad", QString(2'000'001 - 37, 'x')), s);
         }),
         kInvalidScope},
        {"empty counter read", "owner", op<QByteArray>([](auto& a, const auto& s) { return serveCounterRead(a, "/api/mobile/pos/serve/prepare", "", s); }),
         kInvalidScope},
        {"counter read that is an array", "owner",
         op<QByteArray>([](auto& a, const auto& s) { return serveCounterRead(a, "/api/mobile/pos/serve/prepare", R"([{"registerDocumentId":"reg-1"}])", s); }),
         kInvalidScope},
        {"counter read of another register", "owner",
         op<QByteArray>([](auto& a, const auto& s) { return serveCounterRead(a, "/api/mobile/pos/serve/prepare", GatewayBodies::counterRead("reg-2"), s); }),
         kInvalidScope},
        {"counter read naming its register twice", "owner", op<QByteArray>([](auto& a, const auto& s) {
             // The first of the two names the right register and the second a wrong one, so a
             // reader that stopped at the first would let it pass.
             return serveCounterRead(a, "/api/mobile/pos/serve/prepare", R"({"registerDocumentId":"reg-1","registerDocumentId":"reg-2"})", s);
         }),
         kInvalidScope},
        {"counter quote with a fourth member", "owner",
         op<QByteArray>([quoteBody](auto& a, const auto& s) { return serveCounterQuote(a, withMember(quoteBody, "tip", 1), s); }), kInvalidScope},
        {"counter quote of no line", "owner",
         op<QByteArray>([quoteBody](auto& a, const auto& s) { return serveCounterQuote(a, withMember(quoteBody, "lines", lines(0)), s); }),
         kInvalidScope},
        {"counter quote of 201 lines", "owner",
         op<QByteArray>([quoteBody](auto& a, const auto& s) { return serveCounterQuote(a, withMember(quoteBody, "lines", lines(201)), s); }),
         kInvalidScope},
        {"counter quote for another register", "owner", op<QByteArray>([quoteBody](auto& a, const auto& s) {
             return serveCounterQuote(a, withMember(quoteBody, "serveHandoff", GatewayBodies::serveHandoff("reg-2")), s);
         }),
         kInvalidScope},
        {"counter quote with a terminal amount", "owner", op<QByteArray>([quoteBody](auto& a, const auto& s) {
             JsonValue handoff = GatewayBodies::serveHandoff();
             // The rest of the handoff is valid and names reg-1, so the added amount is the only
             // cause for refusal.
             handoff.set("terminalCardCents", 100);
             return serveCounterQuote(a, withMember(quoteBody, "serveHandoff", handoff), s);
         }),
         kInvalidScope},
        {"counter quote with a null customer", "owner",
         op<QByteArray>([quoteBody](auto& a, const auto& s) { return serveCounterQuote(a, withMember(quoteBody, "customer", JsonValue()), s); }),
         kInvalidScope},
        {"counter quote of 1,048,577 bytes", "owner", op<QByteArray>([quoteBody](auto& a, const auto& s) {
             JsonValue padded = quoteBody;
             padded.set("customer", JsonValue(JsonValue::Object{{"documentId", QString(1'048'577, 'c')}}));
             return serveCounterQuote(a, writeJsonBytes(padded).left(1'048'577), s);
         }),
         kInvalidScope},
        {"approvals of an operator no longer acting", "owner", op<QByteArray>([other](auto& a, const auto&) {
             // The operator is on reg-2 while the account acts on reg-1. The read answers that the
             // workspace changed, and the cancellation for the same operator further down answers
             // that it was not sent.
             return ZeltoConnectedDiscountApprovals::serveDiscountApprovals(a, ZeltoConnectedServeDiscountList::mine, other);
         }),
         kScopeChanged},
        {"approval decision without a reason", "owner", op<QByteArray>([o](auto& a, const auto&) {
             return ZeltoConnectedDiscountApprovals::serveDiscountMutation(
                 a, ZeltoConnectedServeDiscountMutation::decision("apr-1", ZeltoConnectedServeDiscountDecision::approved, "  ok "), o);
         }),
         "Escribe un motivo de 3 a 500 caracteres para registrar la decisión."},
        {"approval mutation for an operator no longer acting", "owner", op<QByteArray>([other](auto& a, const auto&) {
             return ZeltoConnectedDiscountApprovals::serveDiscountMutation(a, ZeltoConnectedServeDiscountMutation::cancel("apr-1"), other);
         }),
         kNotSent},
        {"kiosk devices without a kiosk role", "contador", op<QByteArray>([](auto& a, const auto& s) {
             return ZeltoConnectedKioskRequests::kioskDeviceRequest(a, ZeltoConnectedKioskDeviceAction::status(), s);
         }),
         kForbidden},
        {"kiosk pairing with a lower-case code", "Ventas ", op<QByteArray>([](auto& a, const auto& s) {
             // The role "Ventas " passes despite its capital and trailing blank: the answer is
             // `kInvalidScope` and not `kForbidden`, so the check reached the code.
             const ZeltoConnectedKioskPairingIntent intent{QUuid::createUuid(), "0123456789ab"};
             return ZeltoConnectedKioskRequests::kioskDeviceRequest(a, ZeltoConnectedKioskDeviceAction::pairing(intent), s);
         }),
         kInvalidScope},
        {"kiosk reviews without a kiosk role", "", op<std::vector<ZeltoConnectedKioskRemoteReview>>([o](auto& a, const auto&) {
             return ZeltoConnectedKioskRequests::kioskRemoteReviews(a, std::nullopt, o);
         }),
         kForbidden},
        {"kiosk reviews of a folio that is none", "admin", op<std::vector<ZeltoConnectedKioskRemoteReview>>([o](auto& a, const auto&) {
             return ZeltoConnectedKioskRequests::kioskRemoteReviews(a, QString("K 0001"), o);
         }),
         "Escribe el folio completo de Zuzud o de la venta."},
        {"kiosk read on the claim path", "owner", op<QByteArray>([](auto& a, const auto& s) {
             return ZeltoConnectedKioskRequests::kioskCounterRead(a, "/api/mobile/pos/kiosk/claim", GatewayBodies::counterRead(), s);
         }),
         kInvalidScope},
        {"kiosk claim of 1,025 bytes", "owner", op<QByteArray>([](auto& a, const auto& s) {
             const QByteArray claim = GatewayBodies::kioskClaim();
             // Pads with blanks before the closing brace, which keeps the claim valid JSON. With a
             // claim of n bytes the sum is (n-1) + (1025-n) + 1 = 1025.
             return ZeltoConnectedKioskRequests::kioskCounterClaim(a, claim.left(claim.size() - 1) + QByteArray(1025 - claim.size(), ' ') + '}', s);
         }),
         kInvalidScope},
        {"kiosk claim without its claim id", "owner", op<QByteArray>([](auto& a, const auto& s) {
             return ZeltoConnectedKioskRequests::kioskCounterClaim(a, R"({"documentId":"kiosk-1","registerDocumentId":"reg-1"})", s);
         }),
         kInvalidScope},
        {"kiosk claim for another register", "owner", op<QByteArray>([](auto& a, const auto& s) {
             return ZeltoConnectedKioskRequests::kioskCounterClaim(a, GatewayBodies::kioskClaim("reg-2"), s);
         }),
         kInvalidScope},
        {"delivery action on an id of 129 characters", "owner", op<QByteArray>([](auto& a, const auto& s) {
             return ZeltoConnectedDeliveryRequests::actOnDeliveryOrder(a, QString(129, 'a'), ZeltoConnectedDeliveryAction::accept, s);
         }),
         kInvalidScope},
        {"delivery action on an id with a slash", "owner", op<QByteArray>([](auto& a, const auto& s) {
             return ZeltoConnectedDeliveryRequests::actOnDeliveryOrder(a, "ue/1", ZeltoConnectedDeliveryAction::accept, s);
         }),
         kInvalidScope},
        {"history search of 241 bytes", "owner",
         op<QByteArray>([](auto& a, const auto& s) { return ZeltoConnectedHistoryReads::saleHistory(a, QString(121, QChar(0xF1)) , 1, std::nullopt, s); }),
         kInvalidScope},
        {"history page 0", "owner",
         op<QByteArray>([](auto& a, const auto& s) { return ZeltoConnectedHistoryReads::saleHistory(a, "", 0, std::nullopt, s); }), kInvalidScope},
        {"history filtered by an unknown status", "owner", op<QByteArray>([](auto& a, const auto& s) {
             return ZeltoConnectedHistoryReads::saleHistory(a, "", 1, ZeltoConnectedSaleSummary::Status::unknown, s);
         }),
         kInvalidScope},
        {"help search of 121 characters", "owner", op<QByteArray>([](auto& a, const auto&) {
             return ZeltoConnectedHistoryReads::support(a, ZeltoConnectedSupportRoute::help, QString(121, 'x'));
         }),
         "Reduce el texto de búsqueda a 120 caracteres."},
        {"sale quote of 1,048,577 bytes", "owner",
         op<ZeltoConnectedResponse>([o](auto& a, const auto&) { return ZeltoConnectedSaleRequests::saleQuote(a, QByteArray(1'048'577, ' '), o); }),
         kNotSent},
        {"order read of an id with a dot", "owner",
         op<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedSaleRequests::saleOrder(a, "ord.1", o); }), kInvalidScope},
        {"order read for another register", "owner",
         op<QByteArray>([other](auto& a, const auto&) { return ZeltoConnectedSaleRequests::saleOrder(a, "ord-1", other); }), kScopeChanged},
        {"checkout look-up without a table", "owner", op<QByteArray>([o](auto& a, const auto&) {
             JsonValue sale = GatewayBodies::serveSale();
             // Drops the last member, which is "serveHandoff" only as long as
             // `GatewayBodies::serveSale()` lists it last. A member added after it there would
             // make this row test something else.
             sale.object().pop_back();
             return ZeltoConnectedSaleRequests::saleServeLookup(a, writeJsonBytes(sale), o);
         }),
         kInvalidScope},
        {"checkout look-up of another register", "owner", op<QByteArray>([o](auto& a, const auto&) {
             JsonValue sale = GatewayBodies::serveSale();
             sale.set("serveHandoff", GatewayBodies::serveHandoff("reg-2"));
             return ZeltoConnectedSaleRequests::saleServeLookup(a, writeJsonBytes(sale), o);
         }),
         kInvalidScope},
        {"kiosk order for another register", "owner", op<std::optional<ZeltoConnectedKioskOrder>>([other](auto& a, const auto&) {
             return ZeltoConnectedSaleRequests::saleKioskOrder(a, "kiosk-1", other);
         }),
         kScopeChanged},
        {"terminal receipts of an id with a slash", "owner",
         op<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedTerminalRequests::terminalReceipts(a, "ord/1", o); }),
         "Revisa los datos del cobro antes de enviarlo a la terminal."},
        {"migration into another branch", "owner", op<void>([o](auto& a, const auto&) {
             // Company and register match the signed-in account and only the branch differs, so
             // one wrong part is enough to refuse.
             return ZeltoConnectedMigrationRequests::verifyMigrationEligibility(a, {"tdoc-1", "branch-2", "reg-1"}, o);
         }),
         kInvalidScope},
        {"migration status through the account", "owner",
         op<QByteArray>([o, status](auto& a, const auto&) { return ZeltoConnectedMigrationRequests::postMacMigration(a, status, o); }),
         kInvalidScope},
        {"migration envelope over 390,000 bytes", "owner",
         op<QByteArray>([o, large](auto& a, const auto&) { return ZeltoConnectedMigrationRequests::postMacMigration(a, large, o); }), kInvalid},
        {"customer search of 151 characters", "owner",
         op<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedDirectoryReads::saleCustomers(a, QString::fromUtf8("😀").repeated(75) + "a", o); }),
         "Reduce el texto de búsqueda."},
        {"customer of an id with a dot", "owner",
         op<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedDirectoryReads::saleCustomer(a, "cus.1", o); }), kInvalid},
        {"stock of 501 articles", "owner", op<std::map<QString, ZeltoConnectedStockAvailability>>([o](auto& a, const auto&) {
             QStringList ids;
             // The ids run from prod-0 to prod-500 and are all different, so dropping duplicates
             // could not bring the list down to an accepted length.
             for (int i = 0; i < 501; ++i)
                 ids.append(QStringLiteral("prod-%1").arg(i));
             return ZeltoConnectedDirectoryReads::saleStock(a, ids, o);
         }),
         kInvalid},
        {"stock for another device's owner", "owner", op<std::map<QString, ZeltoConnectedStockAvailability>>([o](auto& a, const auto&) {
             ZeltoConnectedOwner device = o;
             // Only the device changes, so account and register still match. The customer search
             // below refuses the same owner with a different message, and the two expectations are
             // not interchangeable.
             device.deviceID = "device-2";
             return ZeltoConnectedDirectoryReads::saleStock(a, {"prod-1"}, device);
         }),
         kInvalidScope},
        {"customer search for another device's owner", "owner", op<QByteArray>([o](auto& a, const auto&) {
             ZeltoConnectedOwner device = o;
             device.deviceID = "device-2";
             return ZeltoConnectedDirectoryReads::saleCustomers(a, "Ana", device);
         }),
         kScopeChanged},
        {"stock for another register", "owner", op<std::map<QString, ZeltoConnectedStockAvailability>>([other](auto& a, const auto&) {
             return ZeltoConnectedDirectoryReads::saleStock(a, {"prod-1"}, other);
         }),
         kScopeChanged},
        {"settings request outside the list", "admin", op<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             // The trailing slash is what puts the path outside the list. Without it the path is
             // known, as the next row shows by getting as far as the check on the role.
             return ZeltoConnectedSettingsRequests::settingsRequest(a, {"/api/branches/", "GET", {}, std::nullopt}, o);
         }),
         kInvalidScope},
        {"settings request the role may not use", "supervisor", op<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return ZeltoConnectedSettingsRequests::settingsRequest(a, {"/api/branches", "GET", {}, std::nullopt}, o);
         }),
         kForbidden},
        {"settings request of an operator no longer acting", "admin", op<ZeltoConnectedResponse>([other](auto& a, const auto&) {
             return ZeltoConnectedSettingsRequests::settingsRequest(a, {"/api/branches", "GET", {}, std::nullopt}, other);
         }),
         kScopeChanged},
        // A write refused before it is sent proves that it never left.
        {"settings write outside the list", "admin", op<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return ZeltoConnectedSettingsRequests::settingsRequest(a, {"/api/branches/", "PUT", {}, QByteArray("{}")}, o);
         }),
         kNotSent},
        {"settings write of an operator no longer acting", "admin", op<ZeltoConnectedResponse>([other](auto& a, const auto&) {
             return ZeltoConnectedSettingsRequests::settingsRequest(a, {"/api/branches", "POST", {}, QByteArray("{}")}, other);
         }),
         kNotSent},
        {"remission of an id with a space", "owner",
         op<ZeltoConnectedDocument>([this](auto& a, const auto& s) { return ZeltoConnectedOrderRequests::orderRemission(a, "ord 1", s, documents); }),
         kInvalidScope},
        {"delivery to both a phone and an address", "owner",
         op<void>([both](auto& a, const auto& s) { return ZeltoConnectedOrderRequests::deliverOrder(a, both, "ord-1", s); }), kNotSent},
        {"payment on an order id of 201 bytes", "owner", op<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return ZeltoConnectedOrderRequests::orderSubmitPayment(a, QString(201, 'a'), "{}", o);
         }),
         kNotSent},
        {"cancellation by a cashier", "cajero",
         op<ZeltoConnectedResponse>([o](auto& a, const auto&) { return ZeltoConnectedOrderRequests::orderCancel(a, "ord-1", o); }), kNotSent},
        {"sales overview of a company in dollars", "owner USD", op<QByteArray>([](auto& a, const auto& s) {
             // The role is a plain "owner" here; only the currency, set to USD for this row,
             // stands in the way.
             return ZeltoConnectedOrderRequests::salesOverview(a, {"2026-03-01", "2026-03-14"}, s);
         }),
         kMXN},
        {"statement of an id with a slash", "owner",
         op<QByteArray>([o](auto& a, const auto&) { return ZeltoConnectedCustomerCredit::customerCreditStatement(a, "cus/1", o); }),
         kInvalidScope},
        {"payment on account of an id with a slash", "owner", op<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return ZeltoConnectedCustomerCredit::customerCreditSubmit(a, "cus/1", "{}", o);
         }),
         kNotSent},
        {"receipt by a key with a colon", "owner", op<QByteArray>([o](auto& a, const auto&) {
             return ZeltoConnectedCustomerCredit::customerCreditReceipt(a, "cus-1", "pay:1", o);
         }),
         kInvalidScope},
        {"receipt by a key of 201 bytes", "owner", op<QByteArray>([o](auto& a, const auto&) {
             return ZeltoConnectedCustomerCredit::customerCreditReceipt(a, "cus-1", QString(201, 'k'), o);
         }),
         kInvalidScope},
        {"quote read of an id with a space", "owner", op<QByteArray>([o](auto& a, const auto&) {
             return ZeltoConnectedQuoteInvoiceRequests::quoteRead(a, ZeltoConnectedQuoteRead::detail("q 1"), o);
         }),
         kInvalidScope},
        {"quote write of an id with a space", "owner", op<ZeltoConnectedResponse>([o](auto& a, const auto&) {
             return ZeltoConnectedQuoteInvoiceRequests::quoteWrite(a, ZeltoConnectedQuoteWrite::reject("q 1"), QByteArray("{}"), o);
         }),
         kNotSent},
        {"invoicing by a role with a leading blank", " cajero", op<ZeltoConnectedResponse>([](auto& a, const auto& s) {
             return ZeltoConnectedQuoteInvoiceRequests::invoiceRequest(a, ZeltoConnectedInvoiceRequest::settings(), s);
         }),
         kNotSent},
        {"invoicing by a waiter", "mesero", op<ZeltoConnectedResponse>([](auto& a, const auto& s) {
             return ZeltoConnectedQuoteInvoiceRequests::invoiceRequest(a, ZeltoConnectedInvoiceRequest::settings(), s);
         }),
         kNotSent},
        {"administrator's invoice write by a supervisor", "supervisor", op<ZeltoConnectedResponse>([](auto& a, const auto& s) {
             return ZeltoConnectedQuoteInvoiceRequests::invoiceRequest(a, ZeltoConnectedInvoiceRequest::updateSettings("{}"), s);
         }),
         kNotSent},
        {"invoice write whose URL cannot be formed", "admin", op<ZeltoConnectedResponse>([](auto& a, const auto& s) {
             auto unformed = ZeltoConnectedInvoiceRequest::issue("{}");
             // Without its leading slash the path cannot follow the host in a URL. Method and body
             // stay as `issue()` made them.
             unformed.path = "api/accounting/invoicing";
             return ZeltoConnectedQuoteInvoiceRequests::invoiceRequest(a, unformed, s);
         }),
         // The account refuses it before a byte leaves: a write never sent.
         kNotSent},
        {"ticket request without context", "signed out", op<ZeltoConnectedResponse>([](auto& a, const auto&) {
             // Takes neither scope nor owner, so the context has to come from the account itself,
             // and a signed-out account has none to give.
             return ZeltoConnectedSupportTickets::supportTicketsRequest(a, {"/api/support/tickets", {}, "GET", {}, {}});
         }),
         kInvalidScope},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from a fresh account and service, so a role, currency or sign-out from
        // one row does not reach the next. The first row is set up twice, once by the test
        // framework.
        SetUp();
        const QString role = QString::fromUtf8(c.role);
        if (role.endsWith(QLatin1String(" USD")))
            setRole(role.chopped(4), QString("USD"));
        else if (role != QLatin1String("signed out"))
            setRole(role);
        open();
        // Copied before a possible sign-out, because the rows are started with a scope whether or
        // not the session still exists.
        const ZeltoConnectedScope current = scope();
        if (role == QLatin1String("signed out"))
            await(account->signOut());
        // `open()` emptied the log already, but the sign-out comes after it, and a request of its
        // own would count against the operation.
        service.clearLog();
        EXPECT_EQ(c.start(*account, current), c.expected);
        EXPECT_EQ(traffic(), 0);
        // A write refused half-way must not leave the account marked as writing.
        EXPECT_FALSE(account->state().posWriting);
    }
}

// A read that meets an expired token renews it once and asks again; a write
// of the same request goes once and hands the 401 back.
TEST_F(OperationRefusalsTest, ExpiredTokenRenewsReadsButNotWrites)
{
    setRole("admin");
    open();
    const QString path = "/api/crm/customers/cus-1";
    // Issues a newer token at the service, which leaves the account holding one that is no longer
    // accepted.
    fake.issueAccessToken();
    const auto read = await(ZeltoConnectedSettingsRequests::settingsRequest(*account, {path, "GET", {}, std::nullopt}, owner()));
    EXPECT_EQ(read.status, 200);
    // One request met the 401 and one followed with the renewed token.
    EXPECT_EQ(service.count(path), 2);
    EXPECT_EQ(fake.refreshes, 2) << "the sign-in's renewal and this one";

    fake.issueAccessToken();
    const auto write = await(ZeltoConnectedSettingsRequests::settingsRequest(*account, {path, "PUT", {}, QByteArray("{}")}, owner()));
    EXPECT_EQ(write.status, 401);
    // The two reads and a single write: 2+1=3. The number of renewals stays at 2, so the account
    // still holds the expired token.
    EXPECT_EQ(service.count(path), 3);
    EXPECT_EQ(fake.refreshes, 2);

    // A sale's tax quote changes nothing at the service: it renews as a read.
    const QString quote = "/api/mobile/tax/quote";
    // No new token is issued before this, as the write left the expired one in place. The quote
    // meets the 401, renews and asks again, hence 2 requests and a third renewal.
    const auto quoted = await(ZeltoConnectedSaleRequests::saleQuote(*account, "{}", owner()));
    EXPECT_EQ(quoted.status, 200);
    EXPECT_EQ(service.count(quote), 2);
    EXPECT_EQ(fake.refreshes, 3);
}

// Invoicing reads answer a refused status as an answer, for the invoicing
// screens to read; a method written in lower case is no read.
TEST_F(OperationRefusalsTest, InvoicingReadsAndRoles)
{
    // The capital letter does not keep this role from invoicing, though the same role is refused
    // at the kiosk devices above.
    setRole("Contador");
    open();
    const QString path = "/api/accounting/invoicing/cfdi-9";
    const auto read = ZeltoConnectedInvoiceRequest::document("cfdi-9", ZeltoConnectedInvoiceProvider::facturama,
                                                             ZeltoConnectedInvoiceFormat::json);
    operations.answer("GET", path, FakeService::Reply::empty(404));
    auto reply = await(ZeltoConnectedQuoteInvoiceRequests::invoiceRequest(*account, read, scope()));
    // The 404 comes back as a reply with an empty body; a thrown error would end the test at the
    // `await`.
    EXPECT_EQ(reply.status, 404);
    EXPECT_TRUE(reply.body.isEmpty());
    operations.answer("GET", path, FakeService::Reply::text(204, "{}"));
    reply = await(ZeltoConnectedQuoteInvoiceRequests::invoiceRequest(*account, read, scope()));
    EXPECT_EQ(reply.status, 200) << "a success reads as 200";
    // "get" in lower case is a write.
    auto lowered = ZeltoConnectedInvoiceRequest::preview("{}");
    // Only the path and method are replaced, so the request keeps the body that `preview()` gave
    // it.
    lowered.path = path;
    lowered.method = "get";
    reply = await(ZeltoConnectedQuoteInvoiceRequests::invoiceRequest(*account, lowered, scope()));
    // The log shows the method exactly as given, so it was not raised to "GET" on the way. The
    // status of this reply is left unchecked, as the request is what matters here.
    EXPECT_EQ(service.requests().last().method, QByteArray("get"));
    EXPECT_EQ(service.requests().last().header("X-POS-Branch"), QByteArray("branch-1"));
}

}  // namespace
