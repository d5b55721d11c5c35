/*
 * Answers the tax management routes of a FakeService from one JSON document held in memory. A GET
 * returns that document; a POST, PUT or DELETE goes through write(), which takes the pending
 * one-shot fault and, unless the fault ends the request early, lets apply() edit the document in
 * place. Rows point at one another by embedded {documentId, code, name} objects, which reference()
 * builds from the rows present at that moment. The route handlers capture `this`, so the object
 * must outlive the requests the service handles.
 */
#include "support/FakeServiceTax.h"

namespace {

const QString kBase = QStringLiteral("/api/mobile/tax/management");

JsonValue ok()
{
    return parseJson(R"({"ok":true})");
}

// A missing key and a value that is not a string both read as empty text, so callers compare or
// fall back without checking the type first.
QString textTax(const JsonValue& body, const char* key)
{
    const JsonValue* value = body.find(key);
    return value && value->isString() ? value->toQString() : QString();
}

}  // namespace

FakeServiceTax::FakeServiceTax(FakeService& service) : m_service(service)
{
    // The rule's zone, category and rate, and the default zone, name rows of the lists beside
    // them, so lookups by documentId succeed from the start. "percentage" is a fraction: 0.16
    // means 16 %.
    configuration = parseJson(R"({
      "settings": {"pricingMode": "taxExclusive", "roundingMode": "perLine", "precision": 2, "provider": "internal",
                   "defaultZone": {"documentId": "zone-mty", "code": "MX-NLE", "name": "Monterrey"},
                   "appliesToShippingDefault": true},
      "categories": [{"documentId": "cat-general", "code": "general", "name": "General", "description": ""}],
      "zones": [{"documentId": "zone-mty", "code": "MX-NLE", "name": "Monterrey", "countries": ["MX"], "subdivisions": ["MX-NLE"]}],
      "rates": [{"documentId": "rate-iva", "code": "IVA16", "name": "IVA", "percentage": 0.16, "type": "vat",
                 "inclusive": false, "appliesToShipping": true,
                 "zones": [{"documentId": "zone-mty", "code": "MX-NLE", "name": "Monterrey"}]}],
      "rules": [{"documentId": "rule-iva", "zone": {"documentId": "zone-mty", "code": "MX-NLE", "name": "Monterrey"},
                 "productCategory": {"documentId": "cat-general", "code": "general", "name": "General"},
                 "rate": {"documentId": "rate-iva", "code": "IVA16", "name": "IVA"}, "customerType": "any",
                 "priority": 0, "active": true, "compound": false, "appliesToShipping": true}]
    })");
    service.on("GET", kBase, [this](const FakeService::Request& request) { return read(request); });
    // The write prefix ends in a slash, which is why apply() can cut kBase and one more character
    // off the path.
    for (const QByteArray& method : {QByteArray("POST"), QByteArray("PUT"), QByteArray("DELETE")})
        service.onPrefix(method, kBase + QLatin1Char('/'),
                         [this](const FakeService::Request& request) { return write(request); });
}

// The four values wait for the next write; a second call before it replaces them. Only
// Fault::refusal uses the status, code and error.
void FakeServiceTax::failNextWrite(Fault fault, int status, QString code, QString error)
{
    m_fault = fault;
    m_status = status;
    m_code = std::move(code);
    m_error = std::move(error);
}

FakeService::Reply FakeServiceTax::read(const FakeService::Request&)
{
    // Counts down one per read: after failReads(2) two reads fail and the third gets the
    // configuration.
    if (m_failedReads > 0) {
        --m_failedReads;
        return FakeService::Reply::empty(m_readStatus);
    }
    return FakeService::Reply::json(200, configuration);
}

// The cast makes edits land in `configuration` itself instead of a copy. The resource must be one
// of its keys, as the pointer is dereferenced unchecked.
JsonValue& FakeServiceTax::list(const QString& resource)
{
    return *const_cast<JsonValue*>(configuration.find(resource.toStdString()));
}

// The first four letters and a counter shared by all resources: a first treatment gets "cate-1",
// "rate-2" and "rule-3".
QString FakeServiceTax::nextID(const QString& resource)
{
    return resource.left(4) + QLatin1Char('-') + QString::number(++m_sequence);
}

// The result is a snapshot: renaming a zone later leaves the old name in the rows that already
// embed it. An unknown id gives a default JsonValue.
JsonValue FakeServiceTax::reference(const char* name, const QString& id) const
{
    for (const JsonValue& item : configuration.find(name)->array())
        if (textTax(item, "documentId") == id) {
            JsonValue ref = JsonValue::emptyObject();
            ref.append("documentId", JsonValue(id));
            ref.append("code", JsonValue(textTax(item, "code")));
            ref.append("name", JsonValue(textTax(item, "name")));
            return ref;
        }
    return JsonValue();
}

// Builds the row from the body alone, so a PUT replaces the record: a key the body leaves out
// disappears instead of keeping its former value.
JsonValue FakeServiceTax::row(const QString& resource, const QString& id, const JsonValue& body) const
{
    JsonValue record = JsonValue::emptyObject();
    record.append("documentId", JsonValue(id));
    const auto copy = [&](const char* key) {
        if (const JsonValue* value = body.find(key))
            record.append(key, *value);
    };
    // A rule request carries ids, while the stored rule embeds the rows they name, in the shape a
    // GET returns.
    if (resource == QLatin1String("rules")) {
        record.append("zone", reference("zones", textTax(body, "zoneId")));
        record.append("productCategory", reference("categories", textTax(body, "categoryId")));
        record.append("rate", reference("rates", textTax(body, "rateId")));
        for (const char* key : {"customerType", "priority", "active", "compound", "appliesToShipping", "validFrom", "validTo"})
            copy(key);
        return record;
    }
    // One key list serves categories, zones and rates; copy() skips what the body lacks, so a
    // category gains no percentage.
    for (const char* key : {"code", "name", "description", "countries", "subdivisions", "percentage", "type", "inclusive",
                            "appliesToShipping", "validFrom", "validTo"})
        copy(key);
    if (const JsonValue* zones = body.find("zoneIds")) {
        JsonValue refs = JsonValue::emptyArray();
        for (const JsonValue& zone : zones->array())
            refs.push(reference("zones", zone.toQString()));
        record.append("zones", refs);
    }
    return record;
}

FakeService::Reply FakeServiceTax::write(const FakeService::Request& request)
{
    // Counted before the fault is looked at, so writes() includes dropped and refused requests
    // while applied() does not.
    ++m_writes;
    // Taking the fault and clearing it in one step confines it to this request; a retry is handled
    // normally.
    const Fault fault = std::exchange(m_fault, Fault::none);
    // These faults return before apply(), so the configuration stays as it was.
    switch (fault) {
    case Fault::dropBefore:
        return FakeService::Reply::drop();
    case Fault::serverError:
        return FakeService::Reply::json(503, parseJson(R"({"error":"Mantenimiento"})"));
    case Fault::refusal: {
        JsonValue body = JsonValue::emptyObject();
        body.append("error", JsonValue(m_error));
        if (!m_code.isEmpty())
            body.append("code", JsonValue(m_code));
        return FakeService::Reply::json(m_status, body);
    }
    default:
        break;
    }
    JsonValue reply = ok();
    // A refusal from apply() wins over the faults below: dropAfter on an unknown id still answers
    // 404.
    if (std::optional<FakeService::Reply> refused = apply(request, reply))
        return *refused;
    // On a POST to a list, the second pass adds another row with the same content, because
    // nextID() gives a new ID each time.
    if (fault == Fault::twoRows)
        apply(request, reply);
    // The change is already made here; these faults alter only what the client hears about it.
    switch (fault) {
    case Fault::dropAfter:
        return FakeService::Reply::drop();
    case Fault::notConfirmed:
        return FakeService::Reply::json(200, parseJson(R"({"ok":false})"));
    case Fault::notObject:
        return FakeService::Reply::json(200, parseJson("[1,2]"));
    case Fault::hold:
        return FakeService::Reply::hold();
    default:
        return FakeService::Reply::json(200, reply);
    }
}

std::optional<FakeService::Reply> FakeServiceTax::apply(const FakeService::Request& request, JsonValue& reply)
{
    // ".../management/rates/rate-iva" splits into "rates" and "rate-iva".
    const QStringList parts = request.path.mid(kBase.size() + 1).split(QLatin1Char('/'));
    const QString resource = parts.at(0);
    const JsonValue body = request.body.isEmpty() ? JsonValue::emptyObject() : request.json();
    if (resource == QLatin1String("treatments") && request.method == "POST") {
        const QString requestID = textTax(body, "requestId");
        // A requestId seen before gets its stored reply marked as deduplicated; no row is added
        // and no counter moves.
        if (auto known = m_receipts.find(requestID); known != m_receipts.end()) {
            reply = known->second;
            reply.set("deduplicated", JsonValue(true));
            return std::nullopt;
        }
        const JsonValue& values = *body.find("values");
        const QString zoneID = textTax(values, "zoneId").isEmpty() ? QStringLiteral("zone-mty") : textTax(values, "zoneId");
        const QString category = nextID(QStringLiteral("categories"));
        const QString rate = nextID(QStringLiteral("rates"));
        const QString rule = nextID(QStringLiteral("rules"));
        JsonValue treatment = parseJson(R"({})");
        treatment.append("documentId", JsonValue(category));
        treatment.append("code", *values.find("code"));
        treatment.append("name", *values.find("name"));
        list(QStringLiteral("categories")).push(treatment);
        JsonValue tax = JsonValue::emptyObject();
        tax.append("documentId", JsonValue(rate));
        tax.append("code", JsonValue(textTax(values, "code") + QStringLiteral("-tax")));
        for (const char* key : {"name", "percentage", "type", "inclusive", "appliesToShipping"})
            tax.append(key, *values.find(key));
        JsonValue zones = JsonValue::emptyArray();
        zones.push(reference("zones", zoneID));
        tax.append("zones", zones);
        list(QStringLiteral("rates")).push(tax);
        // The rule is built after its category and rate are pushed, since reference() searches the
        // lists and would otherwise find neither.
        JsonValue ruleRow = JsonValue::emptyObject();
        ruleRow.append("documentId", JsonValue(rule));
        ruleRow.append("zone", reference("zones", zoneID));
        ruleRow.append("productCategory", reference("categories", category));
        ruleRow.append("rate", reference("rates", rate));
        ruleRow.append("customerType", JsonValue("any"));
        ruleRow.append("priority", JsonValue(0));
        ruleRow.append("active", JsonValue(true));
        ruleRow.append("compound", JsonValue(false));
        ruleRow.append("appliesToShipping", *values.find("appliesToShipping"));
        list(QStringLiteral("rules")).push(ruleRow);
        reply = parseJson(R"({"ok":true,"deduplicated":false})");
        JsonValue data = JsonValue::emptyObject();
        data.append("category", parseJson(QByteArray(R"({"documentId":")") + category.toUtf8() + "\"}"));
        JsonValue rateRef = parseJson(QByteArray(R"({"documentId":")") + rate.toUtf8() + "\"}");
        rateRef.append("appliesToShipping", *values.find("appliesToShipping"));
        data.append("rate", rateRef);
        data.append("rule", parseJson(QByteArray(R"({"documentId":")") + rule.toUtf8() + "\"}"));
        reply.append("data", data);
        // Stored before write() decides the reply, so a client that lost the connection to
        // dropAfter can repeat the requestId and receive the IDs created the first time.
        m_receipts[requestID] = reply;
        ++m_treatments[requestID];
        ++m_applied;
        return std::nullopt;
    }
    // The settings are a single object, so there is no row to find. Only these four members
    // change; others, such as "precision", keep their values.
    if (resource == QLatin1String("settings")) {
        JsonValue& settings = *const_cast<JsonValue*>(configuration.find("settings"));
        settings.set("pricingMode", *body.find("pricingMode"));
        settings.set("roundingMode", *body.find("roundingMode"));
        settings.set("appliesToShippingDefault", *body.find("appliesToShippingDefault"));
        settings.set("defaultZone", reference("zones", textTax(body, "defaultZoneId")));
        ++m_applied;
        return std::nullopt;
    }
    JsonValue& rows = list(resource);
    if (request.method == "POST") {
        rows.push(row(resource, nextID(resource), body));
    } else {
        // value(1) gives empty text, not an out-of-range access, when the path has no id.
        const QString id = parts.value(1);
        auto& items = rows.array();
        const auto at = std::find_if(items.begin(), items.end(), [&](const JsonValue& item) { return textTax(item, "documentId") == id; });
        if (at == items.end())
            return FakeService::Reply::json(404, parseJson(R"({"error":"No existe el registro."})"));
        // A DELETE leaves the references embedded in other rows untouched. A PUT keeps the row's
        // place in the list and takes its id from the path, not from the body.
        if (request.method == "DELETE")
            items.erase(at);
        else
            *at = row(resource, id, body);
    }
    ++m_applied;
    return std::nullopt;
}
