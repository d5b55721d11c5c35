/*
 * Watches a fake shop and reports what changed in it. facts() turns the present state into entries
 * of kind, id and content; the constructor keeps them as the starting point, and update() compares
 * a fresh set with the last one and returns a line for what is new, changed or gone. fill() writes
 * the lines collected so far into a dump, together with doubles(), which counts content that was
 * applied more than once, and state(), a snapshot of the shop's records. The ledger only learns of
 * changes when update() runs, so two changes between calls show as one.
 */
#include "support/FakeServiceShopLedger.h"

#include <set>

#include <QCryptographicHash>

#include "support/FakeServiceShop.h"

namespace {

using Object = JsonValue::Object;
using Array = JsonValue::Array;

constexpr auto text = &FakeServiceShop::text;
// Used for plain integers as well as amounts, such as the quantity of a line.
constexpr auto cents = &FakeServiceShop::cents;

// Cents as "123.45".
QString money(int64_t amount)
{
    // The sign is written apart because integer division loses it for small amounts: -5 cents
    // would give 0 pesos, while this way the result is "-0.05".
    const QString sign = amount < 0 ? QStringLiteral("-") : QString();
    const int64_t magnitude = amount < 0 ? -amount : amount;
    return QStringLiteral("%1%2.%3").arg(sign, QString::number(magnitude / 100)).arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// An amount the sale wire sends in pesos, as cents.
int64_t pesosCents(const JsonValue* value)
{
    // A JSON number is read as pesos with two decimals, so 12.5 gives 1250, and one that does not
    // scale gives 0. A value of another type, or a null pointer, is left to cents().
    return value && value->isNumber() ? value->scaledInteger(2).value_or(0) : cents(value);
}

// Whole records become the content of a fact this way, so a change in any field that was not
// removed beforehand shows up in update().
QString compact(const JsonValue& value)
{
    return QString::fromUtf8(writeJsonBytes(value));
}

// A JSON object without some of its members.
JsonValue without(JsonValue object, std::initializer_list<std::string_view> keys)
{
    // The object is taken by value, so the shop's own record keeps its members. Only the top level
    // is filtered, and a value that is not an object comes back unchanged.
    if (!object.isObject())
        return object;
    std::erase_if(object.object(), [&](const auto& member) {
        return std::find(keys.begin(), keys.end(), std::string_view(member.first)) != keys.end();
    });
    return object;
}

// A long text (a logo's data) by its length and digest.
QString digest(const QString& value)
{
    // The first 16 hexadecimal digits of the hash are enough to show in a line that the text
    // changed, without printing it.
    return QStringLiteral("%1 bytes sha256:%2")
        .arg(value.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex().left(16)));
}

// Describes the body of a sale in one line, such as "2 x A1 Pen @ 10.00; total 20.00; paid cash
// 20.00". `payments` must be there, even if empty, while `lines` and the parts added at the end
// may be missing.
QString sold(const JsonValue& body)
{
    QStringList lines;
    if (const JsonValue* items = body.find("lines"))
        for (const JsonValue& line : items->array()) {
            QString each = QStringLiteral("%1 x %2 %3 @ %4")
                               .arg(QString::number(cents(line.find("qty"))), text(line, "sku"), text(line, "name"),
                                    money(cents(line.find("price"))));
            // The discount belongs to the whole line and not to one unit, and it is written only
            // when above zero.
            if (const int64_t off = cents(line.find("discountCents")); off > 0)
                each += QStringLiteral(" less ") + money(off);
            lines << each;
        }
    QStringList paid;
    // Payments are in pesos on this wire, unlike the prices and the total, hence the other
    // conversion.
    for (const JsonValue& payment : body.find("payments")->array())
        paid << text(payment, "method") + u' ' + money(pesosCents(payment.find("amount")));
    // An empty list of payments is written as "nothing", so a sale without payment can be told
    // from one whose payment is missing from the line.
    QString line = lines.join(QStringLiteral(", ")) + QStringLiteral("; total ")
                   + money(cents(body.find("expectedTotalCents"))) + QStringLiteral("; paid ")
                   + (paid.isEmpty() ? QStringLiteral("nothing") : paid.join(QStringLiteral(" + ")));
    if (const JsonValue* customer = body.find("customer"))
        line += QStringLiteral("; customer ") + text(*customer, "documentId");
    // A sale that settles a table carries the tip in the handoff, so it is shown here and not
    // among the payments.
    if (const JsonValue* table = body.find("serveHandoff"))
        line += QStringLiteral("; table ") + text(*table, "accountId") + QStringLiteral(" tip ")
                + money(cents(table->find("tipCents")));
    if (const JsonValue* kiosk = body.find("kioskHandoff"))
        line += QStringLiteral("; kiosk ") + text(*kiosk, "documentId");
    if (const JsonValue* grant = body.find("discountApprovalId"))
        line += QStringLiteral("; discount grant ") + grant->toQString();
    if (!text(body, "notes").isEmpty())
        line += QStringLiteral("; notes «") + text(body, "notes") + QStringLiteral("»");
    return line;
}

// What a request of a payment asked, without the client's keys for it.
QByteArray asked(const QByteArray& body)
{
    // A payment without a request has an empty body, and an empty body cannot be parsed as JSON.
    if (body.isEmpty())
        return body;
    // Two requests that differ only in these keys, or in the order of their fields, give the same
    // bytes. That lets doubles() find a payment that was applied twice under two keys.
    return writeJsonBytes(without(parseJson(body), {"idempotencyKey", "transactionID", "transactionId", "requestId"}),
                          JsonWriteOptions{.sortedKeys = true});
}

// How many beyond the first each content appears.
int64_t repeats(const QStringList& contents)
{
    // The first appearance is free and each later one adds 1: a, a, b, a gives 2. The count is of
    // surplus entries, not of contents that repeat.
    std::map<QString, int64_t> seen;
    int64_t extra = 0;
    for (const QString& content : contents)
        extra += seen[content]++ > 0 ? 1 : 0;
    return extra;
}

}  // namespace

// What the shop holds at this moment becomes the baseline and is not told, so the ledger should be
// built after the shop has its starting data and before the writes to be watched.
FakeServiceShopLedger::FakeServiceShopLedger(FakeServiceShop& shop) : m_shop(shop)
{
    for (const Fact& fact : facts())
        m_seen[fact.kind + u' ' + fact.id] = fact.content;
}

// Returns the lines of this call and also appends them to m_lines, which fill() reads. Without a
// change since the last call the result is empty.
QStringList FakeServiceShopLedger::update()
{
    QStringList told;
    std::set<QString> present;
    for (const Fact& fact : facts()) {
        // Kind and id together name a fact and must be unique within one pass. Two facts that
        // shared a key with different contents would overwrite each other and be told again at
        // each call.
        const QString key = fact.kind + u' ' + fact.id;
        present.insert(key);
        const auto seen = m_seen.find(key);
        if (seen != m_seen.end() && seen->second == fact.content)
            continue;
        // Worked out before the content is stored, while the key may still be absent.
        const bool first = seen == m_seen.end();
        // Stored even when the fact stays quiet. Its first appearance is then not told, but a
        // later change to it is.
        m_seen[key] = fact.content;
        if (!(first && fact.quietAtFirst))
            told << key + QStringLiteral(": ") + fact.content;
    }
    // What was seen before and is missing now has been removed. erase() returns the next element,
    // so the loop steps forward itself only when it keeps one. Quiet facts are told here too.
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        told << it->first + QStringLiteral(": removed");
        it = m_seen.erase(it);
    }
    m_lines << told;
    return told;
}

// Reads the whole shop anew at each call and keeps no state. A fact is told again whenever its
// content differs, so the content should hold what matters to a reader and leave out what changes
// by itself or is told under another kind.
std::vector<FakeServiceShopLedger::Fact> FakeServiceShopLedger::facts() const
{
    FakeServiceShop& shop = m_shop;
    std::vector<Fact> made;
    // `quiet` holds back only the first appearance of a fact. It is used where another fact
    // already tells the same event.
    const auto add = [&](const QString& kind, const QString& id, const QString& content, bool quiet = false) {
        made.push_back({kind, id, content, quiet});
    };

    // What a migration brought is told once, as its import.
    std::set<QString> migrated;
    // Counted per job and kind, so a migration gives one line such as "2 category, 12 product".
    // The maps are sorted, which keeps the text the same from one call to the next.
    std::map<QString, std::map<QString, int64_t>> importedByJob;
    for (const FakeServiceShop::Migrated& record : shop.migrated) {
        // These ids quiet the first appearance of the orders, customers, articles and
        // classifications the import brought. An article that the shop sold before and the import
        // only matched is usually known already, so a change to it is still told.
        migrated.insert(record.documentID);
        ++importedByJob[record.job][record.kind];
    }
    for (const auto& [job, kinds] : importedByJob) {
        QStringList counted;
        for (const auto& [kind, count] : kinds)
            counted << QStringLiteral("%1 %2").arg(QString::number(count), kind);
        add(QStringLiteral("imported"), job, counted.join(QStringLiteral(", ")));
    }

    // Sales, their state, card charges, payments on account, cancellations.
    for (const FakeServiceSales::Order& order : shop.sales.applied()) {
        // One order gives two facts. "sale" is what the request asked for, and "order" is how it
        // stands now; the second starts quiet because the first has just told the event, and it
        // speaks when the status or the amounts change.
        const JsonValue body = parseJson(order.body);
        add(QStringLiteral("sale"), order.documentID, order.folio + QStringLiteral(": ") + sold(body),
            order.migrated.has_value());
        const JsonValue now = shop.sales.readNow(order);
        add(QStringLiteral("order"), order.documentID,
            QStringLiteral("%1 %2, paid %3, owing %4")
                .arg(order.folio, text(now, "order_status"), money(cents(now.find("paid_cents"))),
                     money(cents(now.find("remaining")))),
            true);
    }
    // Keyed by order, so a different settled amount for the same order is told as a change and not
    // as a second charge.
    for (const auto& [orderID, amount] : shop.sales.settled())
        add(QStringLiteral("card"), orderID, QStringLiteral("terminal charge settled ") + money(amount));
    // An empty body marks a payment that came from a customer's payment on the account. That one
    // is told as "customer-payment", so its share for this order starts quiet.
    for (const FakeServiceSales::OnAccount& payment : shop.sales.paymentsOnAccount()) {
        const JsonValue& made = *payment.receipt.find("payment");
        add(QStringLiteral("order-payment"), text(made, "documentId"),
            QStringLiteral("%1 on %2 %3 ref %4")
                .arg(money(cents(made.find("amount"))), payment.orderID, text(made, "method"), text(made, "transactionId")),
            payment.body.isEmpty());
    }
    // For a migrated order the first appearance in this list stays quiet. A change of its status
    // is still told by its "order" fact.
    for (const QString& orderID : shop.sales.canceled())
        add(QStringLiteral("cancel"), orderID, QStringLiteral("order canceled"), migrated.contains(orderID));

    // Cash shifts, event by event.
    for (const FakeServiceCash::Session& shift : shop.cash.sessions)
        for (const JsonValue& event : shift.events) {
            // The event's metadata is written whole, so amounts inside it appear in the line.
            QString line = shift.id + u' ' + text(event, "event_type") + u' ' + compact(*event.find("metadata_json"));
            if (!text(event, "note").isEmpty())
                line += QStringLiteral(" «") + text(event, "note") + QStringLiteral("»");
            // The events of an imported shift are quiet because the import's own line already
            // counts it as a closure.
            add(QStringLiteral("cash"), text(event, "documentId"), line, shift.imported);
        }

    // Customers' payments on their accounts.
    for (const FakeServiceCredit::Applied& payment : shop.credit.applied()) {
        // One payment can be spread over several orders. What no order took is shown as the amount
        // on account, and without an order the line says so.
        QStringList orders;
        for (const JsonValue& each : payment.receipt.find("appliedOrders")->array())
            orders << text(each, "orderNumber") + u' ' + money(cents(each.find("amountCents")));
        add(QStringLiteral("customer-payment"), text(payment.receipt, "documentId"),
            QStringLiteral("%1 from %2 %3 ref %4; to %5; on account %6")
                .arg(money(payment.amountCents), payment.customerID, text(payment.receipt, "method"),
                     text(payment.receipt, "reference"), orders.isEmpty() ? QStringLiteral("no order") : orders.join(", "),
                     money(cents(payment.receipt.find("standaloneAmountCents")))));
    }

    // Invoices and their cancellations.
    for (const FakeServiceInvoicing::Invoice& invoice : shop.invoicing.invoices())
        add(QStringLiteral("invoice"), invoice.id,
            QStringLiteral("%1 %2 %3 %4 total %5 %6")
                .arg(invoice.folio, invoice.customerRfc, invoice.customerName, invoice.provider, money(invoice.totalCents),
                     invoice.status));
    // Kept apart from the invoice's status, so the request reaching the provider and the change of
    // status are two separate lines.
    for (const QString& id : shop.invoicing.cancellations())
        add(QStringLiteral("invoice-cancel"), id, QStringLiteral("cancellation taken by the provider"));

    // Quotes, approvals, delivery, kiosk, tables.
    for (const FakeServiceQuotes::Quote& quote : shop.quotes.quotes())
        add(QStringLiteral("quote"), quote.id,
            QStringLiteral("%1 «%2» %3 total %4 customer %5 lines %6%7")
                .arg(quote.folio, quote.title, quote.status, money(quote.total), quote.customer.value_or(QStringLiteral("none")),
                     QString::number(quote.lines.array().size()),
                     quote.orderID ? QStringLiteral(" order ") + *quote.orderID : QString()));
    // The decision is part of the content under the same id, so a request gives one line when it
    // is made and another when its status or comment changes. The discount appears as an amount,
    // as a share of the gross and in basis points.
    for (const JsonValue& approval : shop.approvals.all())
        add(QStringLiteral("approval"), text(approval, "documentId"),
            QStringLiteral("%1 %2 off %3 (%4 bp) by %5 «%6»%7")
                .arg(text(approval, "status"), money(cents(approval.find("discountCents"))),
                     money(cents(approval.find("grossCents"))), QString::number(cents(approval.find("discountBasisPoints"))),
                     text(*approval.find("requester"), "name"), text(approval, "reason"),
                     text(approval, "decisionComment").isEmpty() ? QString()
                                                                 : QStringLiteral(" comment «%1»").arg(text(approval, "decisionComment"))));
    // Only the reference and the status count here, so other edits to a delivery order are not
    // told.
    for (const JsonValue& order : shop.delivery.all())
        add(QStringLiteral("delivery"), text(order, "id"), text(order, "reference") + u' ' + text(order, "status"));
    for (const JsonValue& order : shop.kiosk.orders) {
        // A claim may be missing or be JSON null, and both are written as "none". Releasing a
        // claim therefore changes the content and is told.
        const JsonValue* claim = order.find("claim");
        add(QStringLiteral("kiosk-order"), text(order, "documentId"),
            QStringLiteral("%1 %2 claim %3 order %4")
                .arg(text(order, "folio"), text(order, "status"), claim && !claim->isNull() ? compact(*claim) : QStringLiteral("none"),
                     text(order, "orderDocumentId").isEmpty() ? QStringLiteral("none") : text(order, "orderDocumentId")));
    }
    for (const JsonValue& device : shop.kiosk.devices)
        add(QStringLiteral("kiosk-device"), text(device, "documentId"), text(device, "name") + u' ' + text(device, "status"));
    // The key is the command that asked for the pairing, so a repeated command that gives the same
    // code adds no line.
    for (const auto& [command, code] : shop.kiosk.pairings())
        add(QStringLiteral("kiosk-pairing"), command.toString(QUuid::WithoutBraces), QStringLiteral("code ") + code);
    // An account may be paid in parts, and each receipt has its own order. The id joins both,
    // which keeps the receipts of one table apart.
    for (const FakeServiceTables::Account& account : shop.tables.accounts)
        for (const FakeServiceTables::Receipt& receipt : account.receipts)
            add(QStringLiteral("table-payment"), account.id + u'/' + receipt.orderDocumentId,
                QStringLiteral("%1 paid %2 tip %3 by %4")
                    .arg(account.tableName, money(receipt.paidCents), money(receipt.tipCents), receipt.orderNumber));

    // The back office: customers, articles, stock, tax, classifications.
    for (const JsonValue& customer : shop.directory.customers)
        add(QStringLiteral("customer"), text(customer, "documentId"),
            compact(without(customer, {"documentId", "orders", "ordersMeta", "credit_balance"})),
            migrated.contains(text(customer, "documentId")));
    // The stock figure is left out, so a new quantity alone is not told as an edit of the article.
    // The movements below tell it instead.
    for (const JsonValue& article : shop.catalog.products)
        add(QStringLiteral("article"), text(article, "documentId"), compact(without(article, {"documentId", "stock"})),
            migrated.contains(text(article, "documentId")));
    // Entries of these lists have no id, so their position counted from 1 serves as one. That
    // suits lists that only grow: if an early entry were taken out, the later ones would move up
    // and be told as changed.
    for (qsizetype i = 0; i < shop.directory.appliedMovements.size(); ++i)
        add(QStringLiteral("stock"), QString::number(i + 1), shop.directory.appliedMovements.at(i));
    for (qsizetype i = 0; i < shop.directory.batches.size(); ++i)
        add(QStringLiteral("tax-batch"), QString::number(i + 1), shop.directory.batches.at(i));
    // The resource name becomes part of the kind, as in "tax-rates", so equal document ids in two
    // resources do not collide.
    for (const char* resource : {"categories", "zones", "rates", "rules"})
        for (const JsonValue& row : shop.tax.configuration.find(resource)->array())
            add(QStringLiteral("tax-") + QLatin1String(resource), text(row, "documentId"),
                compact(without(row, {"documentId"})));
    // There is one settings object, so it has a fixed id and its edits are told as changes.
    add(QStringLiteral("tax-settings"), QStringLiteral("company"), compact(*shop.tax.configuration.find("settings")));
    // A classification made by the import is quiet at first, and a later rename is told.
    for (const JsonValue& row : shop.classifications.categories)
        add(QStringLiteral("category"), text(row, "documentId"), compact(without(row, {"documentId"})),
            migrated.contains(text(row, "documentId")));
    for (const JsonValue& row : shop.classifications.subcategories)
        add(QStringLiteral("subcategory"), text(row, "documentId"), compact(without(row, {"documentId"})),
            migrated.contains(text(row, "documentId")));

    // The organization and the settings.
    for (qsizetype i = 0; i < shop.organization.applied().size(); ++i)
        add(QStringLiteral("organization"), QString::number(i + 1), shop.organization.applied().at(i));
    // A section can be set at more than one level, so the id joins both: cash@branch and
    // cash@global are compared separately. A new section or level is watched only once its pair is
    // added here.
    for (const auto& [section, level] : std::initializer_list<std::pair<const char*, const char*>>{
             {"card-provider", "branch"}, {"transfers", "tenant"}, {"cash", "branch"}, {"cash", "global"},
             {"discounts", "branch"}, {"discounts", "global"}, {"quotes", "tenant"}, {"preferences", "tenant"}})
        add(QStringLiteral("setting"), QLatin1String(section) + u'@' + QLatin1String(level),
            compact(shop.operationSettings.values(QLatin1String(section), QLatin1String(level))));
    add(QStringLiteral("setting"), QStringLiteral("onboarding"), compact(shop.operationSettings.steps));
    add(QStringLiteral("setting"), QStringLiteral("terminal-assignments"), compact(shop.operationSettings.assignments));
    // The provider's name goes into the id with a prefix, which keeps it from meeting the fixed
    // ids used above.
    for (const auto& [provider, settings] : shop.operationSettings.providers)
        add(QStringLiteral("setting"), QStringLiteral("provider-") + provider, compact(settings));
    // Works on a copy: the loop walks the stored object while the copy is changed. Strings of more
    // than 64 characters are replaced by their digest, so a new logo gives a short line, and
    // state() still holds the full text.
    JsonValue brand = shop.branding.stored;
    for (const auto& [key, value] : shop.branding.stored.object())
        if (value.isString() && value.toQString().size() > 64)
            brand.set(key, digest(value.toQString()));
    add(QStringLiteral("branding"), QStringLiteral("company"), compact(brand));

    // Support, imported records, migrations.
    for (const FakeServiceSupport::Ticket& ticket : shop.support.tickets()) {
        // A change of status or priority is told under the same ticket. The messages are facts of
        // their own, so a reply does not repeat the ticket's line.
        add(QStringLiteral("ticket"), ticket.id,
            QStringLiteral("%1 «%2» %3 %4").arg(ticket.code, ticket.title, ticket.status, ticket.priority));
        for (const FakeServiceSupport::Message& message : ticket.messages)
            add(QStringLiteral("ticket-message"), ticket.id + u'/' + message.id,
                QStringLiteral("%1: «%2» attachments %3").arg(message.senderType, message.body).arg(message.attachments.size()));
    }
    // Shows the name and the size. The content itself is covered by the digest that state() gives
    // for attached files.
    for (const FakeServiceSupport::Upload& upload : shop.support.uploads())
        add(QStringLiteral("upload"), QString::number(upload.id), upload.fileName + u' ' + QString::number(upload.data.size()));
    for (qsizetype i = 0; i < shop.importedRecords.applied().size(); ++i)
        add(QStringLiteral("imported-claim"), QString::number(i + 1), shop.importedRecords.applied().at(i));
    // The progress is part of the content, so an update() between two chunks tells a step such as
    // 3/8. Twelve characters of the snapshot hash are enough to recognize it in a line.
    for (const FakeServiceMigrationJobs::Job& job : shop.migrations.jobs())
        add(QStringLiteral("migration"), job.id,
            QStringLiteral("%1 snapshot %2 chunks %3/%4 items %5/%6%7")
                .arg(job.state, job.snapshotHash.left(12), QString::number(job.chunks.size()), QString::number(job.chunkCount),
                     QString::number(job.processedItems), QString::number(job.totalItems),
                     job.receiptId ? QStringLiteral(" receipt ") + *job.receiptId : QString()));
    return made;
}

// Does not call update(). Changes made since the last update() appear in `state` and may appear in
// `doubles`, but not in `writes` or `counts`, so call update() first to have the parts agree.
void FakeServiceShopLedger::fill(JsonValue& dump) const
{
    JsonValue writes = JsonValue::emptyArray();
    std::map<QString, int64_t> byKind;
    for (const QString& line : m_lines) {
        writes.push(JsonValue(line));
        // The kind is the text before the first space, which is why a kind must not contain one:
        // "tax-batch 1: ..." counts under tax-batch. Changes and removals count as well as new
        // entries.
        ++byKind[line.section(u' ', 0, 0)];
    }
    JsonValue counts = JsonValue::emptyObject();
    for (const auto& [kind, count] : byKind)
        counts.set(kind.toStdString(), count);
    dump.set("writes", std::move(writes));
    dump.set("counts", std::move(counts));
    dump.set("doubles", doubles());
    dump.set("state", state());
}

// Counts per area how often the same content was applied beyond the first time, whatever ids or
// keys it came with. A zero means that no repetition was found by the comparison used for that
// area.
JsonValue FakeServiceShopLedger::doubles() const
{
    FakeServiceShop& shop = m_shop;
    QStringList sales, orderPayments, customerPayments, movements, approvals, kioskClaims, customers, articles, treatments;
    // The comparison uses what purchase() returns for the request, and not the order's id or
    // folio.
    for (const FakeServiceSales::Order& order : shop.sales.applied())
        sales << QString::fromUtf8(FakeServiceSales::purchase(order.body));
    // A payment with an empty body has no request of its own to compare. The customer's payment
    // behind it is counted in the next list.
    for (const FakeServiceSales::OnAccount& payment : shop.sales.paymentsOnAccount())
        if (!payment.body.isEmpty())
            orderPayments << payment.orderID + u' ' + QString::fromUtf8(asked(payment.body));
    // The customer's id is put in front, so equal amounts from two customers are not taken for a
    // double.
    for (const FakeServiceCredit::Applied& payment : shop.credit.applied())
        customerPayments << payment.customerID + u' ' + QString::fromUtf8(asked(payment.body));
    // A migrated close's movements are its local shift's, counted as the
    // migration's records.
    for (const FakeServiceCash::Session& shift : shop.cash.sessions)
        for (const FakeServiceCash::Movement& movement : shift.imported ? std::vector<FakeServiceCash::Movement>{} : shift.movements)
            movements << QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(shift.id, movement.kind, QString::number(movement.cents), movement.reason, movement.reference);
    // Drops the first two words and compares the rest: "a b c d" leaves "c d".
    for (const QString& line : shop.approvals.requested())
        approvals << line.section(u' ', 2);
    // Only the order matters, so a second claim on the same order counts as a double even when the
    // claim itself differs.
    for (const auto& [order, claim] : shop.kiosk.claims())
        kioskClaims << order;
    // Customers are compared by name and email together, trimmed and in lower case. Two customers
    // of the same name who both lack an email therefore count as one repeated.
    for (const JsonValue& customer : shop.directory.customers)
        customers << text(customer, "name").trimmed().toLower() + u' ' + text(customer, "email").trimmed().toLower();
    // The same comparison that takeProduct() uses to join articles, trimmed and without regard to
    // case. Articles without a SKU are equal to each other here.
    for (const JsonValue& article : shop.catalog.products)
        articles << text(article, "sku").trimmed().toUpper();
    // Compared by code, so two treatments with the same name but different codes are not doubles.
    for (const JsonValue& category : shop.tax.configuration.find("categories")->array())
        treatments << text(category, "code").trimmed().toLower();
    // The service already counts how often each content was applied, so only the surplus is added:
    // 3 times gives 2, and once gives 0.
    int64_t classifications = 0;
    for (const auto& [content, count] : shop.classifications.appliedByContent())
        classifications += count > 1 ? count - 1 : 0;
    // Counted per snapshot hash in the same way, so a snapshot imported twice adds 1 even when two
    // jobs did it.
    int64_t imports = 0;
    for (const auto& [hash, count] : shop.migrations.imports())
        imports += count > 1 ? count - 1 : 0;
    // The job is left out on purpose of the comparison: "product p1" brought by two jobs is one
    // repetition. The importer therefore has to give different source ids to different things of
    // one kind.
    QStringList migrated;
    for (const FakeServiceShop::Migrated& record : shop.migrated)
        migrated << record.kind + u' ' + record.sourceID;
    // The figures for invoices, quotes and support come ready from their services. The others are
    // worked out above or by repeats() on the list of applied changes.
    return JsonValue(Object{
        {"sales", repeats(sales)},
        {"orderPayments", repeats(orderPayments)},
        {"customerPayments", repeats(customerPayments)},
        {"cashMovements", repeats(movements)},
        {"invoices", int64_t(shop.invoicing.contentDoubles())},
        {"quotes", int64_t(shop.quotes.doubles())},
        {"discountRequests", repeats(approvals)},
        {"kioskClaims", repeats(kioskClaims)},
        {"stockMovements", repeats(shop.directory.appliedMovements)},
        {"customers", repeats(customers)},
        {"articles", repeats(articles)},
        {"taxTreatments", repeats(treatments)},
        {"classifications", classifications},
        {"organization", repeats(shop.organization.applied())},
        {"supportTickets", int64_t(shop.support.doubleTickets())},
        {"supportReplies", int64_t(shop.support.doubleReplies())},
        {"importedClaims", repeats(shop.importedRecords.applied())},
        {"migrations", imports},
        {"migratedRecords", repeats(migrated)},
    });
}

// Builds a snapshot from the shop as it is now, without using the facts or lines of the ledger.
// Dates are written in UTC with milliseconds, amounts under names ending in Cents are whole cents,
// and an optional value that is not set becomes JSON null, so the key is there either way.
JsonValue FakeServiceShopLedger::state() const
{
    FakeServiceShop& shop = m_shop;
    Array orders;
    for (const FakeServiceSales::Order& order : shop.sales.applied()) {
        // The body tells what was asked for and supplies the lines, the customer and the handoffs.
        // The reading from readNow() supplies the status, the amounts and the payments as they
        // stand, including payments made after the sale.
        const JsonValue body = parseJson(order.body);
        const JsonValue now = shop.sales.readNow(order);
        // A body without lines gives an empty list, and a line without a discount gives whatever
        // cents() makes of a missing value.
        Array lines;
        if (const JsonValue* items = body.find("lines"))
            for (const JsonValue& line : items->array())
                lines.push_back(JsonValue(Object{{"sku", text(line, "sku")},
                                                 {"name", text(line, "name")},
                                                 {"taxCategory", text(line, "taxCategory")},
                                                 {"qty", cents(line.find("qty"))},
                                                 {"priceCents", cents(line.find("price"))},
                                                 {"discountCents", cents(line.find("discountCents"))}}));
        Array payments;
        // Taken from the present reading and not from the body, and read with cents() where the
        // body's payments need pesosCents().
        for (const JsonValue& payment : now.find("payments")->array())
            payments.push_back(JsonValue(Object{{"method", text(payment, "payment_method")},
                                                {"purpose", text(payment, "purpose")},
                                                {"amountCents", cents(payment.find("amount"))}}));
        // Null for a sale without a customer. An imported order is recognized by `imported`, which
        // holds its local folio and is null for sales made in the shop.
        const JsonValue* customer = body.find("customer");
        orders.push_back(JsonValue(Object{
            {"documentId", order.documentID},
            {"folio", order.folio},
            {"createdAt", order.createdAt.toUTC().toString(Qt::ISODateWithMs)},
            {"status", text(now, "order_status")},
            {"totalCents", cents(now.find("total"))},
            {"taxCents", cents(now.find("tax"))},
            {"paidCents", cents(now.find("paid_cents"))},
            {"remainingCents", cents(now.find("remaining"))},
            {"customer", customer ? JsonValue(text(*customer, "documentId")) : JsonValue()},
            {"table", body.find("serveHandoff") ? JsonValue(text(*body.find("serveHandoff"), "accountId")) : JsonValue()},
            {"kiosk", body.find("kioskHandoff") ? JsonValue(text(*body.find("kioskHandoff"), "documentId")) : JsonValue()},
            {"discountApproval", body.find("discountApprovalId") ? *body.find("discountApprovalId") : JsonValue()},
            {"imported", order.migrated ? JsonValue(order.migrated->sourceNumber) : JsonValue()},
            {"lines", JsonValue(std::move(lines))},
            {"payments", JsonValue(std::move(payments))},
        }));
    }

    Array shifts;
    for (const FakeServiceCash::Session& shift : shop.cash.sessions) {
        // Lists the movements of imported shifts too, although doubles() leaves those out.
        Array movements;
        for (const FakeServiceCash::Movement& movement : shift.movements)
            movements.push_back(JsonValue(Object{{"kind", movement.kind},
                                                 {"cents", movement.cents},
                                                 {"reason", movement.reason},
                                                 {"reference", movement.reference}}));
        Array counts;
        // A shift may have been counted more than once, and each count is kept with its items and
        // its total.
        for (const auto& [items, total] : shift.counts)
            counts.push_back(JsonValue(Object{{"totalCents", total}, {"items", items}}));
        // The sales figures are worked out by the cash service for this shift and are not stored
        // in it.
        const FakeServiceCash::Figures sold = shop.cash.figures(shift);
        shifts.push_back(JsonValue(Object{
            {"documentId", shift.id},
            {"status", shift.status},
            {"imported", shift.imported},
            {"approvalStatus", shift.approvalStatus ? JsonValue(*shift.approvalStatus) : JsonValue()},
            {"openedAt", shift.openedAt.toUTC().toString(Qt::ISODateWithMs)},
            {"closedAt", shift.closedAt ? JsonValue(shift.closedAt->toUTC().toString(Qt::ISODateWithMs)) : JsonValue()},
            {"openingCents", shift.opening},
            {"countedCents", shift.counted ? JsonValue(*shift.counted) : JsonValue()},
            {"expectedCents", shift.expected ? JsonValue(*shift.expected) : JsonValue()},
            {"depositCents", shift.depositCents ? JsonValue(*shift.depositCents) : JsonValue()},
            {"note", shift.note},
            {"movements", JsonValue(std::move(movements))},
            {"counts", JsonValue(std::move(counts))},
            {"sales", JsonValue(Object{{"salesCents", sold.salesCents},
                                       {"taxCents", sold.taxCents},
                                       {"orders", sold.orders},
                                       {"cashCents", sold.cashCents},
                                       {"debitCents", sold.debitCents},
                                       {"creditCents", sold.creditCents},
                                       {"transferCents", sold.transferCents},
                                       {"storeCreditCents", sold.storeCreditCents},
                                       {"onAccountCents", sold.onAccountCents},
                                       {"cashOnAccountCents", sold.cashOnAccountCents},
                                       {"tipCents", sold.tipCents}})},
        }));
    }

    // `byCustomerPayment` separates the shares of a customer's payment from payments made on the
    // order itself. Adding this list to `customerPayments` without looking at it would count the
    // same money twice.
    Array orderPayments;
    for (const FakeServiceSales::OnAccount& payment : shop.sales.paymentsOnAccount()) {
        const JsonValue& made = *payment.receipt.find("payment");
        orderPayments.push_back(JsonValue(Object{{"documentId", text(made, "documentId")},
                                                 {"order", payment.orderID},
                                                 {"amountCents", cents(made.find("amount"))},
                                                 {"method", text(made, "method")},
                                                 {"byCustomerPayment", payment.body.isEmpty()}}));
    }
    Array customerPayments;
    for (const FakeServiceCredit::Applied& payment : shop.credit.applied())
        customerPayments.push_back(payment.receipt);
    Array customers;
    // The loop variable is a copy on purpose: present() may change the customer it is given, and
    // the stored one must stay as it is. The callback may also be unset, and then the customer is
    // listed as stored.
    for (JsonValue customer : shop.directory.customers) {
        if (shop.directory.present)
            shop.directory.present(customer);
        customers.push_back(std::move(customer));
    }
    // `cancellationTaken` comes from the list of cancellations and not from the status, so both
    // can be compared.
    Array invoices;
    for (const FakeServiceInvoicing::Invoice& invoice : shop.invoicing.invoices())
        invoices.push_back(JsonValue(Object{{"id", invoice.id},
                                            {"uuid", invoice.uuid},
                                            {"folio", invoice.folio},
                                            {"provider", invoice.provider},
                                            {"customerName", invoice.customerName},
                                            {"customerRfc", invoice.customerRfc},
                                            {"totalCents", invoice.totalCents},
                                            {"status", invoice.status},
                                            {"cancellationTaken", shop.invoicing.cancellations().contains(invoice.id)}}));
    // Unlike the fact for a quote, which gives the number of lines, this holds the lines
    // themselves.
    Array quotes;
    for (const FakeServiceQuotes::Quote& quote : shop.quotes.quotes())
        quotes.push_back(JsonValue(Object{{"documentId", quote.id},
                                          {"folio", quote.folio},
                                          {"title", quote.title},
                                          {"status", quote.status},
                                          {"customer", quote.customer ? JsonValue(*quote.customer) : JsonValue()},
                                          {"totalCents", quote.total},
                                          {"lines", quote.lines},
                                          {"order", quote.orderID ? JsonValue(*quote.orderID) : JsonValue()}}));
    Array tables;
    for (const FakeServiceTables::Account& account : shop.tables.accounts)
        tables.push_back(shop.tables.toJson(account));
    Array tickets;
    for (const FakeServiceSupport::Ticket& ticket : shop.support.tickets()) {
        Array messages;
        for (const FakeServiceSupport::Message& message : ticket.messages) {
            Array files;
            for (const int64_t id : message.attachments) {
                // The upload may not be found. The id is still listed, with null for the name,
                // size and digest, so a message that refers to a missing file can be noticed.
                const FakeServiceSupport::Upload* file = shop.support.uploaded(id);
                files.push_back(JsonValue(Object{
                    {"id", id},
                    {"name", file ? JsonValue(file->fileName) : JsonValue()},
                    {"bytes", file ? JsonValue(int64_t(file->data.size())) : JsonValue()},
                    {"sha256", file ? JsonValue(QString::fromLatin1(
                                          QCryptographicHash::hash(file->data, QCryptographicHash::Sha256).toHex()))
                                    : JsonValue()}}));
            }
            // The digest of each file stands in for its content, which keeps the dump small and
            // still lets a reader compare it with the file that was sent.
            messages.push_back(JsonValue(Object{{"id", message.id},
                                                {"body", message.body},
                                                {"sender", message.senderType},
                                                {"attachments", JsonValue(std::move(files))}}));
        }
        tickets.push_back(JsonValue(Object{{"id", ticket.id},
                                           {"code", ticket.code},
                                           {"title", ticket.title},
                                           {"status", ticket.status},
                                           {"messages", JsonValue(std::move(messages))}}));
    }
    // `chunks` is what has arrived and `chunkCount` what the job expects, while `chunkResends` is
    // kept apart so that repeated chunks can be seen.
    Array jobs;
    for (const FakeServiceMigrationJobs::Job& job : shop.migrations.jobs())
        jobs.push_back(JsonValue(Object{{"id", job.id},
                                        {"state", job.state},
                                        {"snapshotHash", job.snapshotHash},
                                        {"chunks", int64_t(job.chunks.size())},
                                        {"chunkCount", job.chunkCount},
                                        {"chunkResends", job.chunkResends},
                                        {"receipt", job.receiptId ? JsonValue(*job.receiptId) : JsonValue()}}));
    // Joins the ids of the local business to those of the shop, which is the way to follow an
    // imported record from one to the other.
    Array migratedRows;
    for (const FakeServiceShop::Migrated& record : shop.migrated)
        migratedRows.push_back(JsonValue(Object{{"job", record.job},
                                                {"kind", record.kind},
                                                {"sourceId", record.sourceID},
                                                {"documentId", record.documentID},
                                                {"detail", record.detail}}));
    // Copies a list of plain values into a JSON array, keeping its order. It is generic because
    // the element only has to be convertible to JsonValue.
    const auto listed = [](const auto& items) {
        Array made;
        for (const auto& item : items)
            made.push_back(JsonValue(item));
        return JsonValue(std::move(made));
    };
    // Articles are listed whole, with the stock that the facts leave out.
    Array articles;
    for (const JsonValue& article : shop.catalog.products)
        articles.push_back(article);
    Array approvals;
    for (const JsonValue& approval : shop.approvals.all())
        approvals.push_back(approval);
    Array delivery;
    for (const JsonValue& order : shop.delivery.all())
        delivery.push_back(order);
    // These lists already hold JSON values, so they are copied as they are by iterator range.
    Array kioskOrders(shop.kiosk.orders.begin(), shop.kiosk.orders.end());
    Array devices(shop.kiosk.devices.begin(), shop.kiosk.devices.end());
    Array categories(shop.classifications.categories.begin(), shop.classifications.categories.end());
    Array subcategories(shop.classifications.subcategories.begin(), shop.classifications.subcategories.end());

    // The local arrays are moved into the result and must not be read after this. `update` is null
    // when no update is on offer.
    return JsonValue(Object{
        {"orders", JsonValue(std::move(orders))},
        {"orderPayments", JsonValue(std::move(orderPayments))},
        {"cashShifts", JsonValue(std::move(shifts))},
        {"customerPayments", JsonValue(std::move(customerPayments))},
        {"customers", JsonValue(std::move(customers))},
        {"articles", JsonValue(std::move(articles))},
        {"stockMovements", listed(shop.directory.appliedMovements)},
        {"invoices", JsonValue(std::move(invoices))},
        {"quotes", JsonValue(std::move(quotes))},
        {"approvals", JsonValue(std::move(approvals))},
        {"delivery", JsonValue(std::move(delivery))},
        {"kioskOrders", JsonValue(std::move(kioskOrders))},
        {"kioskDevices", JsonValue(std::move(devices))},
        {"tables", JsonValue(std::move(tables))},
        {"tax", shop.tax.configuration},
        {"categories", JsonValue(std::move(categories))},
        {"subcategories", JsonValue(std::move(subcategories))},
        {"organization", JsonValue(Object{{"branches", JsonValue(shop.organization.branches)},
                                          {"members", JsonValue(shop.organization.members)},
                                          {"invitations", JsonValue(shop.organization.invitations)},
                                          {"registers", shop.account.registers},
                                          {"changes", listed(shop.organization.applied())}})},
        // The logos whole: a day's check reads a printed one against them.
        {"branding", shop.branding.stored},
        {"supportTickets", JsonValue(std::move(tickets))},
        {"importedClaims", listed(shop.importedRecords.applied())},
        {"migrations", JsonValue(std::move(jobs))},
        {"migrated", JsonValue(std::move(migratedRows))},
        {"update", shop.updates.offered().value_or(JsonValue())},
    });
}
