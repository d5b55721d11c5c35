/*
 * Fills an in-memory shop with the fixed data that tests start from, most of it built on one table
 * of articles. Catalog, people and settings are laid down first; the day of trading follows when
 * the options ask for it, since its orders name articles and a customer by id. Orders, kiosk
 * orders and the quote go through the shop's own pricing, so their totals and hashes are the ones
 * the shop computes. Amounts are whole cents here and become pesos where the catalog and the
 * payments carry them. The day's times hang on the shop's clock, not the machine's.
 */
#include "support/FakeServiceShopScenario.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QUuid>

#include "domain/ZeltoDecimal.h"
#include "domain/ZeltoMoney.h"
#include "platform/JsonStreamWriter.h"
#include "support/FakeServiceShop.h"

namespace {

using Object = JsonValue::Object;

// An article has two identities: the text document id, which the seeding code uses to name it, and
// the number, which sale lines carry as "id". The tax text must be the code of a category in
// taxConfiguration, "iva16" or "iva0".
struct Article {
    const char* documentID;
    int64_t id;
    const char* name;
    const char* sku;
    int64_t priceCents;
    const char* category;
    const char* tax;
    // Followed articles start with this stock; others are not followed.
    std::optional<int64_t> stock;
};

// Changing a price here changes the seeded totals with it, but not the payments written out in
// seedDay, which were chosen to match: 11200 cents in seed-1 is 2 × 3800 + 2 × 1800. The numbers
// run from 1 without a gap, because the extra articles continue from the size of this table.
const Article kArticles[] = {
    {"p-1", 1, "Café americano", "CAF-001", 3800, "Bebidas", "iva16", std::nullopt},
    {"p-2", 2, "Té verde", "TE-001", 3200, "Bebidas", "iva16", std::nullopt},
    {"p-3", 3, "Agua mineral 600 ml", "AGU-001", 2250, "Bebidas", "iva16", 48},
    {"p-4", 4, "Concha de vainilla", "PAN-001", 1800, "Panadería", "iva16", 40},
    {"p-5", 5, "Cuernito", "PAN-002", 2400, "Panadería", "iva16", 30},
    {"p-6", 6, "Rebanada de pastel de chocolate", "PAS-001", 6500, "Panadería", "iva16", 12},
    {"p-7", 7, "Leche entera 1 L", "LEC-001", 2900, "Abarrotes", "iva0", 24},
};

// Returns a reference into the constant table, so it stays valid for the whole run and callers may
// keep it.
const Article& article(const QString& documentID)
{
    for (const Article& each : kArticles)
        if (documentID == QLatin1String(each.documentID))
            return each;
    // A mistyped id stops the seeding at once instead of putting a nameless, priceless line into
    // an order.
    throw std::invalid_argument("no such article in the shop's catalog");
}

// Converts to UTC first, so the text ends in Z whatever zone the value came in, and keeps the
// milliseconds.
QString iso(const QDateTime& at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// Cents as pesos in their shortest decimal form, as the sale wire sends
// payment amounts.
JsonValue pesos(int64_t cents)
{
    // Goes through the decimal type rather than floating point, so no cent is lost on the way:
    // 2250 cents becomes 22.5. The parse result is used without a check, which relies on the money
    // text being a valid decimal.
    return JsonValue::number(ZeltoDecimal::parse(ZeltoMoney::input(cents).toStdString())->toString());
}

// Reads an amount that may come as a number or as text. A missing value, text that is not a whole
// number and a number that is not an exact integer all give 0, so a wrong field name shows up as a
// zero total, not as an error.
int64_t figure(const JsonValue* value)
{
    if (!value)
        return 0;
    return value->isString() ? value->toQString().toLongLong() : value->exactInteger().value_or(0);
}

// Builds the full lines that both the pricing and the order body take, from just a document id and
// a quantity. The price stays in whole cents here, unlike the catalog's "price", which is in
// pesos. An unknown document id throws from article.
JsonValue saleLines(const std::vector<std::pair<QString, int64_t>>& lines)
{
    JsonValue::Array sold;
    for (const auto& [documentID, quantity] : lines) {
        const Article& each = article(documentID);
        sold.push_back(JsonValue(Object{{"id", each.id},
                                        {"sku", each.sku},
                                        {"name", each.name},
                                        {"price", each.priceCents},
                                        {"qty", quantity},
                                        {"taxCategory", each.tax}}));
    }
    return JsonValue(std::move(sold));
}

// Writes each article of the table in two places, the catalog and the tables' product list, with
// the same ids, name, sku and tax, so that an article means the same thing at the register and at
// a table.
void seedCatalog(FakeServiceShop& shop)
{
    // The categories must exist before the articles, which look up their category's number by name
    // below.
    for (const char* name : {"Bebidas", "Panadería", "Abarrotes"})
        shop.classifications.addCategory(QString::fromUtf8(name));
    // Finds the number the shop gave a category by comparing names as UTF-8, which "Panadería"
    // needs for its accent. A name that matches no category gives 0.
    const auto categoryOf = [&](const char* name) -> int64_t {
        for (const JsonValue& row : shop.classifications.categories)
            if (row.find("name")->toQString() == QString::fromUtf8(name))
                return shop.categoryNumber(row.find("documentId")->toQString());
        return 0;
    };
    for (const Article& each : kArticles) {
        const int64_t price = each.priceCents;
        // An article without a stock figure is sent with trackStock false and a stock of 0; the
        // flag tells it apart from a followed article that has run out.
        JsonValue::Object extra{{"id", each.id},
                                {"price", pesos(price)},
                                {"taxCategoryCode", each.tax},
                                {"categoryId", categoryOf(each.category)},
                                {"trackStock", each.stock.has_value()},
                                {"stock", each.stock.value_or(0)}};
        shop.catalog.products.push_back(FakeServiceCatalog::product(QString::fromLatin1(each.documentID),
                                                                    QString::fromUtf8(each.name),
                                                                    QString::fromLatin1(each.sku), std::move(extra)));
        shop.tables.products.push_back({QString::fromLatin1(each.documentID), each.id, QString::fromUtf8(each.name),
                                        QString::fromLatin1(each.sku), QString::fromLatin1(each.tax)});
    }
    // Extra articles are numbered after the table's own: with seven articles the first gets 8, so
    // no number is used twice. They go into the catalog alone, not into the tables' product list.
    for (JsonValue& extra : FakeServiceCatalog::manyArticles(shop.options().extraArticles,
                                                            int64_t(std::size(kArticles)) + 1, QStringLiteral("iva16")))
        shop.catalog.products.push_back(std::move(extra));
}

// A line of a table's round at the article's price: one unit each id,
// owned by its seat (none: shared).
FakeServiceTables::Line tableLine(const char* documentID,
                                  const std::vector<std::pair<QString, std::optional<int64_t>>>& units)
{
    // Name and price come from the table, so a round cannot disagree with the catalog. Each unit
    // carries the price by itself, because units of one line can belong to different guests.
    const Article& each = article(QString::fromLatin1(documentID));
    FakeServiceTables::Line made{QString::fromLatin1(documentID), QString::fromUtf8(each.name), each.priceCents, {}};
    for (const auto& [id, seat] : units)
        made.units.push_back({id, seat, each.priceCents, each.priceCents, false});
    return made;
}

// Mesa 2: two guests, each with what they ordered, both rounds delivered.
void seatTable(FakeServiceShop& shop)
{
    FakeServiceTables::Account table;
    table.id = QStringLiteral("acc-2");
    table.tableName = QStringLiteral("Mesa 2");
    // Guest 1 has a coffee and a concha, 3800 + 1800 = 5600 cents; guest 2 has a coffee and the
    // cake of the next round, 3800 + 6500 = 10300. The table comes to 15900, and since no unit is
    // shared the two parts add up to it exactly.
    table.rounds.push_back({QStringLiteral("acc-2-r1"), QStringLiteral("1"), true,
                            {tableLine("p-1", {{QStringLiteral("acc-2-u1"), 1}, {QStringLiteral("acc-2-u2"), 2}}),
                             tableLine("p-4", {{QStringLiteral("acc-2-u3"), 1}})}});
    table.rounds.push_back({QStringLiteral("acc-2-r2"), QStringLiteral("2"), true,
                            {tableLine("p-6", {{QStringLiteral("acc-2-u4"), 2}})}});
    shop.tables.accounts.push_back(std::move(table));
}

// Takes the staff from the shop's operators, so the organization's members and the operation
// settings' eligible members carry the same user ids, names and roles.
void seedPeople(FakeServiceShop& shop)
{
    shop.directory.customers = {
        FakeServiceDirectory::customer(QStringLiteral("cus-1"), QStringLiteral("María"), QStringLiteral("López"),
                                       {{"email", "maria.lopez@correo.example"},
                                        {"phone", "5512345678"},
                                        {"credit_limit", int64_t(300000)},
                                        {"tax_customer_type", "individual"}}),
        FakeServiceDirectory::customer(QStringLiteral("cus-2"), QStringLiteral("Jorge"), QStringLiteral("Ramírez"),
                                       {{"email", "jorge.ramirez@correo.example"}, {"phone", "5587654321"}}),
    };
    // Drops whatever members were there before, so that the list holds the operators and nobody
    // else.
    shop.organization.members.clear();
    JsonValue::Array eligible;
    int number = 0;
    for (const FakeServiceShop::Operator& each : shop.operators()) {
        shop.organization.members.push_back(FakeServiceOrganization::member(
            QStringLiteral("mem-%1").arg(++number), each.userID, each.name, each.role, {QStringLiteral("branch-1")}));
        eligible.push_back(JsonValue(Object{{"userId", each.userID}, {"name", each.name}, {"role", each.role}, {"eligible", true}}));
    }
    // The first operator counts as the current user, so the order of operators matters and the
    // shop needs at least one of them.
    shop.organization.members.front().set("isCurrentUser", true);
    shop.operationSettings.members = JsonValue(std::move(eligible));
}

// The café's receipt logo: black bars on white, without a grey dot, which a
// receipt printer draws dot for dot.
QString thermalLogo()
{
    // The bars are 10 pixels wide and start 15 apart: the first covers x 6 to 15 and the sixth x
    // 81 to 90, inside the 96 of the image. Each bar starts one pixel lower than the one before,
    // from y 4 to y 9, and all end at y 27, so a mirrored or shifted print can be told from a
    // right one.
    QImage logo(96, 32, QImage::Format_RGB32);
    logo.fill(Qt::white);
    for (int bar = 0; bar < 6; ++bar)
        for (int y = 4 + bar; y < 28; ++y)
            for (int x = 6 + bar * 15; x < 16 + bar * 15; ++x)
                logo.setPixel(x, y, qRgb(0, 0, 0));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    // PNG loses nothing, so the pixels stay pure black and white; a lossy format would add greys
    // at the edges of the bars.
    logo.save(&png, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.data().toBase64());
}

// Each value is a whole JSON document assigned over the old one, so nothing of an earlier value is
// left in it. Cash and discount rules are kept for the branch, transfers and quotes for the
// tenant; a reader must ask with the same scope to find them.
void seedSettings(FakeServiceShop& shop)
{
    FakeServiceOperationSettings& settings = shop.operationSettings;
    // The terminal's key joins its provider and its reference, "clip" and "T-1", so a change of
    // either has to be made in the key too.
    settings.terminals = parseJson(R"([{"key":"clip:T-1","provider":"clip","reference":"T-1","label":"Caja 1",)"
                                   R"("enabled":true,"configured":true}])");
    settings.providers["clip"] = parseJson(R"({"enabled":true,"configured":true,"hasWebhookSecret":true,"hasApiKey":true,)"
                                           R"("hasApiSecret":true,"apiUrl":"https://api.clip.example","terminals":[]})");
    settings.providers["point"] = parseJson(R"({"enabled":false,"configured":false,"hasWebhookSecret":false,)"
                                            R"("hasAccessToken":false})");
    // The three difference limits rise from 5000 to 10000 to 50000 cents: a warning, then a
    // required note, then an approval. The last one is sent as text while the others are numbers,
    // so a reader has to accept both forms.
    settings.values(QStringLiteral("cash"), QStringLiteral("branch")) =
        parseJson(R"({"warningDifferenceCents":5000,"noteRequiredDifferenceCents":10000,)"
                  R"("approvalRequiredDifferenceCents":"50000","extraordinaryWithdrawCents":200000,"auditRetentionDays":90})");
    // The allowance of each role without asking: the five roles the rules'
    // form sets, and the owner's and the administrator's other name, which
    // the form leaves as they are.
    settings.values(QStringLiteral("discounts"), QStringLiteral("branch")) =
        parseJson(R"({"enabled":true,"requireReason":true,"maxDiscountBasisPoints":3000,"requestExpiresMinutes":30,)"
                  R"("roleAutoApprovalBasisPoints":{"administrador":3000,"admin":3000,"owner":3000,"supervisor":1000,)"
                  R"("ventas":500,"contador":0,"staff":0}})");
    settings.values(QStringLiteral("transfers"), QStringLiteral("tenant")) =
        parseJson(R"({"enabled":true,"bank_name":"Banco del Centro","account_holder":"Café Centro SA de CV",)"
                  R"("clabe":"002180700812345678","reference_prefix":"CC","instructions":"Envía tu comprobante al cajero."})");
    settings.values(QStringLiteral("quotes"), QStringLiteral("tenant")) = parseJson(R"({"default_validity_days":15})");
    shop.branding.stored = parseJson(R"({"primary_color":"#7A4B2A","secondary_color":"#F4E6D8"})");
    // Has to follow the line above, which replaces the whole stored value and would drop the logo.
    shop.branding.stored.set("logo_thermal_base64", thermalLogo());
    shop.support.help = parseJson(
        R"({"categories":[{"documentId":"hc-ventas","name":"Ventas","slug":"ventas"},)"
        R"({"documentId":"hc-caja","name":"Caja","slug":"caja"}],)"
        R"("articles":[{"documentId":"ha-1","title":"Cómo cobrar con tarjeta","excerpt":"Cobra con la terminal Clip desde la caja.",)"
        R"("content":"Elige Tarjeta, confirma el monto y espera la aprobación en la terminal.",)"
        R"("category":{"documentId":"hc-ventas","name":"Ventas","slug":"ventas"}},)"
        R"({"documentId":"ha-2","title":"Cerrar el turno por denominaciones","excerpt":"Cuenta billetes y monedas al cerrar.",)"
        R"("content":"En Caja, elige Preparar cierre y Denominaciones.",)"
        R"("category":{"documentId":"hc-caja","name":"Caja","slug":"caja"}}]})");
    shop.support.contact = parseJson(R"({"email":"soporte@quembino.example","hours":"Lunes a sábado de 8 a 20 h",)"
                                     R"("whatsapp":"5215512345678","commercialEmail":"ventas@quembino.example"})");
}

// Today's morning and yesterday's evening in the branch's zone.
QDateTime todayAt(const FakeServiceShop& shop, int hour)
{
    // The day is the one the branch is living, not the UTC one. When it is 02:00 UTC on the 16th
    // it is still 20:00 on the 15th in Mexico City, so 8 o'clock means the morning of the 15th,
    // which is 14:00 UTC.
    const QTimeZone zone("America/Mexico_City");
    const QDateTime now = shop.clock().now().toTimeZone(zone);
    return QDateTime(now.date(), QTime(hour, 0), zone).toUTC();
}

// The order of steps matters. Yesterday's shift is opened and closed before today's is opened, and
// today's is open before the orders are made, so that they fall into it.
void seedDay(FakeServiceShop& shop)
{
    const QDateTime now = shop.clock().now().toUTC();
    FakeServiceCash& cash = shop.cash;

    // Yesterday's shift, counted and closed.
    const QString yesterday = cash.openShift(50000, QString::fromLatin1(FakeServiceShop::kUserID));
    FakeServiceCash::Session& closed = *cash.session(yesterday);
    // The shift was just opened at the clock's present time, so its times are moved back by hand.
    // The closing figures equal the 50000 it was opened with: no cash came or went and the
    // difference is 0.
    closed.openedAt = todayAt(shop, 8).addDays(-1);
    closed.status = QStringLiteral("closed");
    closed.closedAt = todayAt(shop, 20).addDays(-1);
    closed.closedBy = QString::fromLatin1(FakeServiceShop::kUserID);
    closed.expected = 50000;
    closed.counted = 50000;
    closed.note = QStringLiteral("Cierre sin diferencias");
    // Events recorded by the opening get the opening's new time. This has to run before the
    // closing event is added, or that one would be moved to the morning as well.
    for (JsonValue& event : closed.events)
        event.set("event_at", iso(closed.openedAt));
    closed.events.push_back(JsonValue(Object{
        {"documentId", QStringLiteral("ev-%1-2").arg(yesterday)},
        {"event_type", "session_closed"},
        {"event_at", iso(*closed.closedAt)},
        {"actor", JsonValue(Object{{"id", FakeServiceShop::kUserID}, {"username", FakeServiceShop::kUserName}})},
        {"note", closed.note},
        {"metadata_json", JsonValue(Object{{"countedCashCents", int64_t(50000)},
                                           {"expectedCashCents", int64_t(50000)},
                                           {"differenceCents", int64_t(0)}})}}));

    // Today's, open since the morning: sales made from now on are its own.
    const QString today = cash.openShift(50000, QString::fromLatin1(FakeServiceShop::kUserID));
    FakeServiceCash::Session& open = *cash.session(today);
    // Keeps the opening at least an hour in the past, whatever the clock says. At 15:00 the shift
    // opened at 08:00; at 06:00, when 08:00 is still to come, it opened at 05:00.
    open.openedAt = std::min(todayAt(shop, 8), now.addSecs(-3600));
    for (JsonValue& event : open.events)
        event.set("event_at", iso(open.openedAt));

    using FakeServiceShopScenario::orderBody;
    FakeServiceSales& sales = shop.sales;
    // Both orders are paid in full at the table's prices: seed-1 is 2 × 3800 + 2 × 1800 = 11200 in
    // cash, and seed-2 is 6500 + 3200 = 9700 by card. The keys differ because each order's key is
    // its idempotency key.
    sales.makeElsewhere(orderBody(shop, "seed-1", {{"p-1", 2}, {"p-4", 2}}, {{"cash", 11200}}));
    sales.makeElsewhere(orderBody(shop, "seed-2", {{"p-6", 1}, {"p-2", 1}}, {{"card", 9700}}));
    // María owes an order on her account.
    sales.makeElsewhere(orderBody(shop, "seed-3", {{"p-6", 4}, {"p-7", 2}}, {}, QStringLiteral("cus-1")));
    // An order with a balance left to collect.
    sales.makeElsewhere(orderBody(shop, "seed-4", {{"p-1", 6}, {"p-5", 6}}, {{"cash", 20000}}));

    // Mesa 4: two guests, a delivered round and one still in the kitchen.
    FakeServiceTables::Account table;
    table.id = QStringLiteral("acc-4");
    table.tableName = QStringLiteral("Mesa 4");
    // The second concha has no seat, so it is shared by the table. That gives this account a unit
    // to divide between the guests, which Mesa 2 does not have.
    table.rounds.push_back({QStringLiteral("acc-4-r1"), QStringLiteral("1"), true,
                            {tableLine("p-1", {{QStringLiteral("acc-4-u1"), 1}, {QStringLiteral("acc-4-u2"), 2}}),
                             tableLine("p-4", {{QStringLiteral("acc-4-u3"), 1}, {QStringLiteral("acc-4-u4"), std::nullopt}})}});
    table.rounds.push_back({QStringLiteral("acc-4-r2"), QStringLiteral("2"), false,
                            {tableLine("p-6", {{QStringLiteral("acc-4-u5"), 2}})}});
    shop.tables.accounts.push_back(std::move(table));

    // An order from the delivery platform waiting for an answer.
    shop.delivery.put(JsonValue(Object{
        {"id", "ue-1"},
        {"reference", "UE-48213"},
        {"status", "pending"},
        {"receivedAt", iso(now.addSecs(-120))},
        {"respondBy", iso(now.addSecs(600))},
        {"lines", JsonValue(JsonValue::Array{JsonValue(Object{{"name", "Café americano"}, {"quantity", 2}, {"notes", ""}}),
                                             JsonValue(Object{{"name", "Cuernito"}, {"quantity", 2}, {"notes", "Calientes"}})})},
        {"payment", "external"}}));

    // Beto asked for a discount that a manager has to decide.
    shop.approvals.put(JsonValue(Object{
        {"documentId", "apr-1"},
        {"status", "pending"},
        {"reason", "Cliente frecuente"},
        {"grossCents", int64_t(13000)},
        {"discountCents", int64_t(1300)},
        {"discountBasisPoints", int64_t(1000)},
        {"cartFingerprint", QString::fromLatin1(QCryptographicHash::hash("apr-1", QCryptographicHash::Sha256).toHex())},
        {"expiresAt", iso(now.addSecs(30 * 60))},
        {"requester", JsonValue(Object{{"id", int64_t(1002)}, {"name", "Beto Salas"}})},
        {"branch", JsonValue(Object{{"documentId", "branch-1"}})}}));

    // Two orders placed on the kiosk, priced as the register would.
    shop.kiosk.devices = {FakeServiceKiosk::device(QStringLiteral("kd-1"), QString::fromLatin1(FakeServiceShop::kUserID))};
    // Starts from the kiosk's standard order and replaces its lines, quote, time and local id. The
    // lines are needed in two forms: the kiosk's, with just product and quantity, and the
    // register's full ones for the pricing.
    for (int number = 1; number <= 2; ++number) {
        JsonValue order = FakeServiceKiosk::order(number);
        const std::vector<std::pair<QString, int64_t>> lines = number == 1
                                                                   ? std::vector<std::pair<QString, int64_t>>{{"p-1", 2}, {"p-2", 1}}
                                                                   : std::vector<std::pair<QString, int64_t>>{{"p-3", 1}, {"p-5", 2}};
        JsonValue::Array kioskLines;
        for (const auto& [product, quantity] : lines)
            kioskLines.push_back(JsonValue(Object{{"productDocumentId", product}, {"quantity", quantity}}));
        const JsonValue priced = shop.price(JsonValue(Object{{"lines", saleLines(lines)}}));
        order.set("lines", JsonValue(std::move(kioskLines)));
        // Total and hash come from the same pricing call and have to stay together, since the hash
        // belongs to that quote. At the table's prices the first order is 2 × 3800 + 3200 = 10800
        // cents and the second 2250 + 2 × 2400 = 7050.
        order.set("quote", JsonValue(Object{{"totalCents", figure(priced.find("total"))},
                                            {"quoteHash", *priced.find("context")->find("quoteHash")}}));
        // The first order was placed 240 seconds ago and the second 180, so they have a clear
        // order of arrival.
        order.set("createdAt", iso(now.addSecs(-300 + 60 * number)));
        // A new random id on each run: a test has to read it from the order and cannot write it
        // down beforehand.
        order.set("localOrderId", QUuid::createUuid().toString(QUuid::WithoutBraces));
        shop.kiosk.orders.push_back(std::move(order));
    }

    // A quote for Friday's event, still a draft.
    {
        const std::vector<std::pair<QString, int64_t>> lines{{"p-1", 20}, {"p-4", 20}};
        const JsonValue priced = shop.price(JsonValue(Object{{"lines", saleLines(lines)}}));
        FakeServiceQuotes::Quote quote;
        quote.id = QStringLiteral("q-1");
        quote.folio = QStringLiteral("COT-0001");
        quote.title = QStringLiteral("Desayuno del viernes");
        quote.customer = QStringLiteral("cus-2");
        quote.subtotal = figure(priced.find("subtotal"));
        quote.tax = figure(priced.find("taxTotal"));
        // The total is added up here from the two figures above, so subtotal and tax always sum to
        // it.
        quote.total = quote.subtotal + quote.tax;
        quote.hash = priced.find("context")->find("quoteHash")->toQString();
        JsonValue::Array stored;
        for (const auto& [product, quantity] : lines) {
            const Article& each = article(product);
            // A quote stores its lines under other names than a sale does, such as
            // "unit_price_cents" and "tax_category_code", so the lines used for the pricing cannot
            // be reused.
            stored.push_back(JsonValue(Object{{"name", each.name},
                                              {"sku", each.sku},
                                              {"qty", quantity},
                                              {"unit_price_cents", each.priceCents},
                                              {"discount_cents", int64_t(0)},
                                              {"tax_category_code", each.tax},
                                              {"productDocumentId", each.documentID}}));
        }
        quote.lines = JsonValue(std::move(stored));
        quote.createdAt = now.addSecs(-7200);
        // Built from the title and the stored lines, so both must be set before this point.
        quote.content = writeJsonBytes(JsonValue(Object{{"title", quote.title}, {"lines", quote.lines}}));
        shop.quotes.put(std::move(quote));
    }

    // Yesterday's invoice.
    FakeServiceInvoicing::Invoice invoice;
    invoice.branch = QStringLiteral("branch-1");
    // Takes the provider that is active in the shop, so the invoice follows if that default
    // changes.
    invoice.provider = shop.invoicing.activeProvider;
    invoice.folio = QStringLiteral("ZL-1");
    // Noon yesterday, between the opening and the closing of yesterday's shift. The text has no
    // milliseconds, unlike the times written by iso.
    invoice.issuedAt = todayAt(shop, 12).addDays(-1).toString(Qt::ISODate);
    invoice.customerName = QStringLiteral("Jorge Ramírez");
    invoice.customerRfc = QStringLiteral("RARJ800101AB1");
    invoice.totalCents = 23200;
    shop.invoicing.issueElsewhere(invoice);

    shop.support.add(QStringLiteral("La impresora no corta el papel"));
}

}  // namespace

// The parts refer to one another by document id: a rule joins a zone, a product category and a
// rate. An article of category "iva0" meets rule-iva0 and so the rate of 0. Percentages are
// fractions, 0.16 for 16 %. Category codes are in lower case and rate codes in upper case, and
// articles carry the category's.
JsonValue FakeServiceShopScenario::taxConfiguration()
{
    return parseJson(R"({
      "settings": {"pricingMode": "taxInclusive", "roundingMode": "perLine", "precision": 2, "provider": "internal",
                   "defaultZone": {"documentId": "zone-mx", "code": "MX", "name": "México"},
                   "appliesToShippingDefault": true},
      "categories": [{"documentId": "cat-iva16", "code": "iva16", "name": "IVA 16 %", "description": "Tasa general"},
                     {"documentId": "cat-iva0", "code": "iva0", "name": "IVA 0 %", "description": "Alimentos básicos"}],
      "zones": [{"documentId": "zone-mx", "code": "MX", "name": "México", "countries": ["MX"], "subdivisions": []}],
      "rates": [{"documentId": "rate-iva16", "code": "IVA16", "name": "IVA", "percentage": 0.16, "type": "vat",
                 "inclusive": false, "appliesToShipping": true,
                 "zones": [{"documentId": "zone-mx", "code": "MX", "name": "México"}]},
                {"documentId": "rate-iva0", "code": "IVA0", "name": "IVA tasa cero", "percentage": 0, "type": "vat",
                 "inclusive": false, "appliesToShipping": true,
                 "zones": [{"documentId": "zone-mx", "code": "MX", "name": "México"}]}],
      "rules": [{"documentId": "rule-iva16", "zone": {"documentId": "zone-mx", "code": "MX", "name": "México"},
                 "productCategory": {"documentId": "cat-iva16", "code": "iva16", "name": "IVA 16 %"},
                 "rate": {"documentId": "rate-iva16", "code": "IVA16", "name": "IVA"}, "customerType": "any",
                 "priority": 0, "active": true, "compound": false, "appliesToShipping": true},
                {"documentId": "rule-iva0", "zone": {"documentId": "zone-mx", "code": "MX", "name": "México"},
                 "productCategory": {"documentId": "cat-iva0", "code": "iva0", "name": "IVA 0 %"},
                 "rate": {"documentId": "rate-iva0", "code": "IVA0", "name": "IVA tasa cero"}, "customerType": "any",
                 "priority": 0, "active": true, "compound": false, "appliesToShipping": true}]
    })");
}

// Prices the lines first and puts the result into the body as the expected total and quote hash,
// so the order agrees with the shop's own pricing when it is applied. Payments are not compared
// with the total: fewer, or none, make an order with a balance. An unknown article throws.
QByteArray FakeServiceShopScenario::orderBody(const FakeServiceShop& shop, const QString& key,
                                              const std::vector<std::pair<QString, int64_t>>& lines,
                                              const std::vector<std::pair<QString, int64_t>>& payments,
                                              const std::optional<QString>& customerID)
{
    // The same lines are priced and sent. Building them twice in different ways could give a hash
    // that does not fit the order.
    const JsonValue sold = saleLines(lines);
    const JsonValue priced = shop.price(JsonValue(Object{{"lines", sold}}));
    JsonValue::Array paid;
    for (const auto& [method, cents] : payments) {
        JsonValue payment(Object{{"method", method}, {"amount", pesos(cents)}});
        // A card payment carries an authorization made from the order's key, "AUT-seed-2" for
        // seed-2; other methods have none.
        if (method == QLatin1String("card"))
            payment.set("transactionId", QString(QStringLiteral("AUT-") + key));
        paid.push_back(std::move(payment));
    }
    JsonValue body(Object{{"lines", sold},
                          {"payments", JsonValue(std::move(paid))},
                          {"expectedTotalCents", figure(priced.find("total"))},
                          {"expectedQuoteHash", *priced.find("context")->find("quoteHash")},
                          {"notes", ""},
                          {"idempotencyKey", key},
                          {"cod", false},
                          {"allowOutOfStock", false}});
    // Without a customer the key is left out altogether, not sent as null.
    if (customerID)
        body.set("customer", JsonValue(Object{{"documentId", *customerID}}));
    // Sorted keys make the bytes depend on the content alone, not on the order in which fields
    // were set, so the customer can be added last and the same order gives the same bytes again.
    JsonStreamWriter writer({.sortedKeys = true, .escapeSlashes = true});
    writer.value(body);
    return writer.takeBytes();
}

void FakeServiceShopScenario::seed(FakeServiceShop& shop)
{
    seedCatalog(shop);
    seedPeople(shop);
    seedSettings(shop);
    // Comes after the three steps above: seed-3 and the quote name customers by id, and the orders
    // are for articles of the catalog.
    if (shop.options().scenario == FakeServiceShop::Scenario::seeded)
        seedDay(shop);
    // Does not depend on the scenario, so even a new shop without a shift can have the table. Its
    // account is added beside Mesa 4's and replaces nothing.
    if (shop.options().seatedTable)
        seatTable(shop);
}
