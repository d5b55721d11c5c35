/*
 * Simulates an invoicing service that prices drafts, issues and lists invoices, and cancels them
 * in two steps. A preview and an issue both price the draft through the same function, so an issue
 * is accepted when its expected total still matches the current tax settings. Issue and cancel
 * share one pattern: a planned reply may stop the request before it applies, the change is then
 * made, and another planned reply may hide the confirmation. Requests stopped by a hold wait in
 * one queue until applyHeld() runs them or forgetHeld() drops them. The route handlers capture
 * this, so the object must stay in place while they can be called.
 */
#include "support/FakeServiceInvoicing.h"

#include <set>

#include <QUuid>

namespace {

using Reply = FakeService::Reply;
const QString kInvoicing = QStringLiteral("/api/accounting/invoicing");

// A missing member and one that is not a string both read as empty, so a folio sent as a number
// counts as no folio.
QString text(const JsonValue& object, std::string_view key)
{
    const JsonValue* member = object.isObject() ? object.find(key) : nullptr;
    return member && member->isString() ? member->toQString() : QString();
}

// Without the header the branch is empty, which matches just the invoices stored with an empty
// branch.
QString branchOf(const FakeService::Request& request)
{
    return QString::fromUtf8(request.header("X-Branch-DocumentId").value_or(QByteArray()));
}

// Leaving uncertain out omits the member altogether, which a client can tell apart from an
// explicit false.
Reply refusal(int status, const QString& error, const QString& code, std::optional<bool> uncertain = std::nullopt)
{
    JsonValue::Object members{{"error", error}, {"code", code}};
    if (uncertain)
        members.emplace_back("issuanceUncertain", *uncertain);
    return Reply::json(status, JsonValue(std::move(members)));
}

// The lines' amounts and their tax, in cents.
std::pair<int64_t, int64_t> priced(const JsonValue& invoice, int64_t taxPercent,
                                   const std::function<int64_t(const QString&, int64_t)>& lineTax)
{
    int64_t subtotal = 0;
    int64_t tax = 0;
    const JsonValue* lines = invoice.find("lines");
    if (!lines || !lines->isArray())
        return {0, 0};
    for (const JsonValue& line : lines->array()) {
        // Quantities are taken in millionths, which keeps the sum in integers. Each line must
        // carry both members; a value that cannot be read counts as 0.
        const int64_t micro = line.find("quantity")->scaledInteger(6).value_or(0);
        const int64_t price = line.find("unitPriceCents")->exactInteger().value_or(0);
        // Adding half a unit rounds to the nearest cent: 1.5 at 333 cents is 499,500,000 +
        // 500,000, which divides to 500.
        const int64_t amount = (micro * price + 500'000) / 1'000'000;
        subtotal += amount;
        if (lineTax)
            tax += lineTax(text(line, "taxCategoryCode"), amount);
    }
    // The flat percentage is taken once on the whole subtotal and cut down to a cent: 1003 at 16 %
    // gives 160. With lineTax the tax is instead the sum of what it returned line by line.
    return {subtotal, lineTax ? tax : subtotal * taxPercent / 100};
}

// The draft as the person filled it: what a folio, a date or a preview's
// way of writing its money cannot tell apart.
QByteArray contentOf(const JsonValue& invoice)
{
    JsonValue content = invoice;
    std::erase_if(content.object(), [](const auto& member) {
        return member.first == "folio" || member.first == "invoiceDate" || member.first == "expectedTotalCents"
            || member.first == "expectedTaxSnapshot";
    });
    // Sorted keys make two drafts equal in bytes even when their members came in another order.
    JsonWriteOptions sorted;
    sorted.sortedKeys = true;
    return writeJsonBytes(content, sorted);
}

}  // namespace

// The first invoice with a given branch and content is not counted, so three alike give 2.
// Invoices without an entry in m_contents are passed over.
int FakeServiceInvoicing::contentDoubles() const
{
    std::set<std::pair<QString, QByteArray>> seen;
    int doubles = 0;
    for (const Invoice& invoice : m_invoices) {
        const auto content = m_contents.find(invoice.id);
        if (content != m_contents.end() && !seen.insert({invoice.branch, content->second}).second)
            ++doubles;
    }
    return doubles;
}

FakeServiceInvoicing::FakeServiceInvoicing(FakeServiceOperations& operations) : m_operations(operations)
{
    m_operations.answer("GET", kInvoicing + "/settings", [this](const auto&) {
        // The reply is built before the callback runs, so a change made there shows from the next
        // read on, not in this one.
        const Reply reply = settings();
        if (afterSettingsRead)
            afterSettingsRead();
        return reply;
    });
    m_operations.answer("PUT", kInvoicing + "/settings", [this](const FakeService::Request& request) {
        const JsonValue body = request.json();
        activeProvider = text(body, "activeProvider");
        // The body must carry "connections". If it has no entry for the new provider, sandbox
        // keeps the value it had under the previous one.
        if (const JsonValue* connection = body.find("connections")->find(activeProvider.toStdString()))
            sandbox = connection->find("sandbox")->toBool();
        // Takes the config out of the settings reply itself, so a write and a read describe it in
        // the same shape.
        return Reply::json(200, JsonValue::Object{{"data", *parseJson(settings().body).find("data")->find("config")}});
    });
    m_operations.answer("POST", kInvoicing + "/test", [](const FakeService::Request& request) {
        return Reply::json(200, JsonValue::Object{{"ok", true}, {"provider", text(request.json(), "providerId")}});
    });
    // The second category has no "name", so a client also meets one that it can show by code
    // alone.
    m_operations.answer("GET", QStringLiteral("/api/mobile/tax/categories"), [](const auto&) {
        return Reply::json(200, parseJson(R"({"data":[{"documentId":"cat-16","name":"IVA 16 %","code":"IVA16"},)"
                                          R"({"documentId":"cat-0","code":"IVA0"}]})"));
    });
    m_operations.answer("POST", kInvoicing + "/preview", [this](const auto& request) { return preview(request); });
    m_operations.answer("POST", kInvoicing, [this](const auto& request) { return issue(request); });
    m_operations.answer("GET", kInvoicing, [this](const auto& request) { return list(request); });
    m_operations.answerUnder("GET", kInvoicing + '/', [this](const auto& request) { return document(request); });
    m_operations.answerUnder("DELETE", kInvoicing + '/', [this](const auto& request) { return cancel(request); });
}

// The form flips on each call, whichever reply it is for, and the first call gives text. The form
// of a value therefore depends on how many came before it, and adding or moving a call shifts the
// later ones.
JsonValue FakeServiceInvoicing::money(int64_t cents)
{
    m_moneyAsText = !m_moneyAsText;
    return m_moneyAsText ? JsonValue(QString::number(cents)) : JsonValue(cents);
}

Reply FakeServiceInvoicing::settings() const
{
    JsonValue::Object connections;
    // Both providers are listed as connected, but just the active one carries "sandbox".
    for (const char* provider : {"facturama", "ecofactura"}) {
        JsonValue::Object connection{{"status", "connected"}};
        if (QLatin1String(provider) == activeProvider)
            connection.emplace_back("sandbox", sandbox);
        connections.emplace_back(provider, JsonValue(std::move(connection)));
    }
    return Reply::json(200, JsonValue::Object{
                                {"data", JsonValue::Object{{"config", JsonValue::Object{{"activeProvider", activeProvider},
                                                                                        {"connections", connections}}}}}});
}

Reply FakeServiceInvoicing::preview(const FakeService::Request& request)
{
    const JsonValue body = request.json();
    const JsonValue* invoice = body.find("invoice");
    if (!invoice || !invoice->isObject())
        return refusal(400, "Falta la factura.", "INVOICE_INVALID");
    const auto [subtotal, tax] = priced(*invoice, taxPercent, lineTax);
    // The snapshot's total is the first of four money() calls here, so on a fresh object it is
    // text, the subtotal a number, the tax text and the outer total a number. The amount under
    // "taxes" stays a plain number.
    JsonValue snapshot = JsonValue::Object{{"version", 2},
                                           {"total", money(subtotal + tax)},
                                           {"taxes", JsonValue::Array{JsonValue::Object{{"rate", JsonValue::number("0.16")},
                                                                                       {"amount", tax}}}},
                                           {"currency", "MXN"}};
    return Reply::json(200, JsonValue::Object{{"subtotal", money(subtotal)},
                                              {"tax", money(tax)},
                                              {"total", money(subtotal + tax)},
                                              {"snapshot", snapshot}});
}

// Runs its checks from the draft's shape to the provider, the total and the folio, and stores
// nothing until they have passed, so a refused issue uses up no serial number.
std::optional<Reply> FakeServiceInvoicing::apply(const FakeService::Request& request, Invoice& made)
{
    const JsonValue body = request.json();
    const JsonValue* invoice = body.find("invoice");
    if (!invoice || !invoice->isObject() || !invoice->find("expectedTaxSnapshot"))
        return refusal(400, "Falta la factura.", "INVOICE_INVALID", false);
    if (text(body, "providerId") != activeProvider || body.find("providerSandbox")->toBool() != sandbox)
        return refusal(409, "El proveedor cambió.", "PROVIDER_CHANGED", false);
    const auto [subtotal, tax] = priced(*invoice, taxPercent, lineTax);
    // Priced again with the settings of this moment: 1000 cents at 16 % must come with 1160. A
    // total that cannot be read as an integer equals no sum and is refused as well.
    if (invoice->find("expectedTotalCents")->exactInteger() != subtotal + tax)
        return refusal(422, "El total fiscal cambió. Calcula de nuevo.", "TOTAL_CHANGED", false);
    const QString branch = branchOf(request);
    const QString folio = text(*invoice, "folio");
    // Status is not looked at, so a cancelled invoice still occupies its folio. As this follows
    // the total check, a repeated folio with a stale total gets 422 and is not counted as a
    // repeat.
    for (const Invoice& earlier : m_invoices) {
        if (earlier.branch == branch && earlier.folio == folio) {
            // Said without "issuanceUncertain": the folio was issued before.
            ++m_repeatedIssues;
            return refusal(409, "Este folio ya tiene una factura.", "INVOICE_DUPLICATE");
        }
    }
    made.branch = branch;
    made.provider = activeProvider;
    made.id = QStringLiteral("inv-%1").arg(++m_serial);
    made.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    made.serie = text(*invoice, "serie");
    made.folio = folio;
    // list() compares the first ten characters of this text as the day, so either source has to
    // start with a year-first date.
    made.issuedAt = clock ? clock->now().toString(Qt::ISODate) : text(*invoice, "invoiceDate");
    const JsonValue* customer = invoice->find("customer");
    made.customerName = text(*customer, "name");
    made.customerRfc = text(*customer, "rfc");
    made.totalCents = subtotal + tax;
    m_contents[made.id] = contentOf(*invoice);
    m_invoices.push_back(made);
    return std::nullopt;
}

Reply FakeServiceInvoicing::issue(const FakeService::Request& request)
{
    ++m_issueRequests;
    // A one-shot reply goes first, and eachBeforeIssue is not asked on that request.
    std::optional<Reply> before = std::exchange(beforeIssue, std::nullopt);
    if (!before && eachBeforeIssue)
        before = eachBeforeIssue();
    if (before) {
        // Other replies drop the request for good; a hold keeps a copy that can still be applied.
        if (before->kind == Reply::Kind::hold)
            m_held.push_back(request);
        return *before;
    }
    Invoice made;
    if (auto refused = apply(request, made))
        return *refused;
    // The invoice is stored by now, so whatever is answered here, sending the same folio again
    // meets the duplicate refusal. A refused issue returns earlier and leaves afterIssue for a
    // later one.
    std::optional<Reply> after = std::exchange(afterIssue, std::nullopt);
    if (!after && eachAfterIssue)
        after = eachAfterIssue();
    if (after)
        return *after;
    return Reply::json(201, JsonValue::Object{{"data", JsonValue::Object{{"status", made.status},
                                                                         {"uuid", made.uuid},
                                                                         {"folio", made.folio},
                                                                         {"raw", JsonValue::Object{{"id", made.id}}}}},
                                              {"provider", made.provider}});
}

// Works through the queue in arrival order, emptying it first, and discards the outcomes, so a
// held request that is now refused is simply gone. It bypasses issue() and cancel(): no request is
// counted again and no planned reply is used. If the folio was issued in the meantime, the held
// issue adds to repeatedIssues().
void FakeServiceInvoicing::applyHeld()
{
    for (const FakeService::Request& request : std::exchange(m_held, {})) {
        if (request.method == "DELETE") {
            QString id;
            applyCancel(request, id);
        } else {
            Invoice made;
            apply(request, made);
        }
    }
}

JsonValue FakeServiceInvoicing::row(const Invoice& invoice)
{
    JsonValue::Object members{{"Id", invoice.id}, {"uuid", invoice.uuid}};
    if (!invoice.serie.isEmpty())
        members.emplace_back("serie", invoice.serie);
    members.emplace_back("folio", invoice.folio);
    members.emplace_back("issuedAt", invoice.issuedAt);
    members.emplace_back("customerName", invoice.customerName);
    members.emplace_back("customerRfc", invoice.customerRfc);
    members.emplace_back("totalCents", money(invoice.totalCents));
    members.emplace_back("currency", "MXN");
    members.emplace_back("status", invoice.status);
    return JsonValue(std::move(members));
}

// Days are compared as text, which orders year-first dates correctly, and both ends are included.
// Leaving out "from" sets no lower limit, but leaving out "to" excludes every invoice that has a
// date.
Reply FakeServiceInvoicing::list(const FakeService::Request& request)
{
    const QString provider = request.queryValue("provider").value_or(QString());
    const QString from = request.queryValue("from").value_or(QString());
    const QString to = request.queryValue("to").value_or(QString());
    const QString search = request.queryValue("search").value_or(QString());
    JsonValue::Array items;
    for (const Invoice& invoice : m_invoices) {
        const QString day = invoice.issuedAt.left(10);
        const bool found = search.isEmpty() || invoice.folio.contains(search, Qt::CaseInsensitive)
            || invoice.customerName.contains(search, Qt::CaseInsensitive) || invoice.customerRfc.contains(search, Qt::CaseInsensitive);
        if (invoice.branch == branchOf(request) && invoice.provider == provider && day >= from && day <= to && found)
            items.push_back(row(invoice));
    }
    return Reply::json(200, JsonValue::Object{{"data", JsonValue::Object{{"items", items}}}, {"provider", provider}});
}

Reply FakeServiceInvoicing::document(const FakeService::Request& request)
{
    const QString id = request.path.mid(kInvoicing.size() + 1);
    const QString format = request.queryValue("format").value_or(QString());
    // Looked up before the invoice is, so a request for an unknown id uses the planned reply too.
    // It is copied first because erase() destroys the stored one.
    if (const auto fault = nextDocument.find(format); fault != nextDocument.end()) {
        const Reply reply = fault->second;
        nextDocument.erase(fault);
        return reply;
    }
    for (const Invoice& invoice : m_invoices) {
        if (invoice.id != id || invoice.branch != branchOf(request))
            continue;
        if (format == QLatin1String("json"))
            return Reply::json(200, JsonValue::Object{{"data", JsonValue::Object{{"invoice", row(invoice)},
                                                                                 {"provider", invoice.provider}}}});
        JsonValue::Object data{{"provider", invoice.provider}, {"mimeType", QString(QStringLiteral("application/") + format)}};
        // A format other than "json" or "pdf" gets the XML body, while its MIME type still repeats
        // the format asked for.
        if (format == QLatin1String("pdf"))
            data.emplace_back("pdfBase64", QString::fromLatin1(pdf.toBase64()));
        else
            data.emplace_back("xmlBase64", QString::fromLatin1(QByteArray("<?xml version=\"1.0\"?><cfdi/>").toBase64()));
        data.emplace_back("invoice", row(invoice));
        return Reply::json(200, JsonValue::Object{{"data", JsonValue(std::move(data))}});
    }
    return Reply::empty(404);
}

// Records the request but leaves the status alone until completeCancellations(). Repeating it
// while it is pending succeeds without a second entry; once the invoice is cancelled, it gets 409.
// The id is filled in even when the request is refused.
std::optional<Reply> FakeServiceInvoicing::applyCancel(const FakeService::Request& request, QString& id)
{
    id = request.path.mid(kInvoicing.size() + 1);
    for (Invoice& invoice : m_invoices) {
        if (invoice.id != id || invoice.branch != branchOf(request))
            continue;
        if (invoice.status != QLatin1String("stamped") && invoice.status != QLatin1String("issued"))
            return refusal(409, "El proveedor rechazó la cancelación.", "INVOICE_CANCEL_REJECTED");
        if (!m_cancelRequested.contains(id)) {
            m_cancelRequested.append(id);
            m_cancellations.append(id);
        }
        return std::nullopt;
    }
    return refusal(404, "No existe la factura.", "INVOICE_NOT_FOUND");
}

Reply FakeServiceInvoicing::cancel(const FakeService::Request& request)
{
    if (auto before = std::exchange(beforeCancel, std::nullopt)) {
        if (before->kind == Reply::Kind::hold)
            m_held.push_back(request);
        return *before;
    }
    QString id;
    if (auto refused = applyCancel(request, id))
        return *refused;
    // The cancellation is already recorded here, so this reply hides a success. A refusal returns
    // earlier and keeps afterCancel for a later request.
    if (auto after = std::exchange(afterCancel, std::nullopt))
        return *after;
    return Reply::json(200, JsonValue::Object{{"ok", true}});
}

// Overwrites any status set since the request was taken. The pending list is emptied, while
// m_cancellations keeps its history.
void FakeServiceInvoicing::completeCancellations()
{
    for (Invoice& invoice : m_invoices) {
        if (m_cancelRequested.contains(invoice.id))
            invoice.status = QStringLiteral("cancelled");
    }
    m_cancelRequested.clear();
}

// An unknown id changes nothing. A status other than "stamped" or "issued" makes later
// cancellations fail, but one already pending still completes.
void FakeServiceInvoicing::setStatus(const QString& id, const QString& status)
{
    for (Invoice& invoice : m_invoices)
        if (invoice.id == id)
            invoice.status = status;
}

// No folio check is made here, yet the stored invoice blocks a later issue of the same branch and
// folio. The caller must fill in branch, provider and issuedAt for list() to find it.
void FakeServiceInvoicing::issueElsewhere(Invoice invoice)
{
    // The serial advances even when the invoice brings its own id, so after one such invoice the
    // next generated id is inv-2.
    ++m_serial;
    if (invoice.id.isEmpty())
        invoice.id = QStringLiteral("inv-%1").arg(m_serial);
    if (invoice.uuid.isEmpty())
        invoice.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_invoices.push_back(invoice);
}
