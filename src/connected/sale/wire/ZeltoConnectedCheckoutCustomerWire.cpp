/*
 * Parses the service's customer replies into records, and turns a record into the customer a sale
 * can carry. list and single unwrap "data" and share one record reader, which checks JSON
 * structure and throws. The rules on id, name, credit and branch wait for Record::customer, which
 * returns nothing instead, so an unusable customer does not fail a whole list.
 */
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"

#include "connected/session/ZeltoConnectedServiceID.h"

namespace {

using Record = ZeltoConnectedCheckoutCustomerWire::Record;
using namespace ZeltoConnectedJson;

constexpr int64_t kLargestCredit = 1'000'000'000'000;

Record record(const JsonValue& json)
{
    object(json, "customer");
    Record record;
    record.documentId = requiredString(json, "documentId");
    record.name = optionalString(json, "name");
    record.firstName = optionalString(json, "firstName");
    record.lastName = optionalString(json, "lastName");
    record.creditBalance = optionalInteger(json, "credit_balance");
    record.creditLimit = optionalInteger(json, "credit_limit");
    if (const JsonValue* branch = optional(json, "branch"))
        record.branchDocumentId = requiredString(object(*branch, "branch"), "documentId");
    return record;
}

// The result refers into `json`, which the caller owns and must keep alive while it reads; a local
// value here would leave the reference dangling.
const JsonValue& data(const QByteArray& body, JsonValue& json)
{
    json = parseJson(body);
    return required(object(json, "reply"), "data");
}

}  // namespace

bool ZeltoConnectedCheckoutCustomerWire::validID(const QString& text)
{
    return ZeltoConnectedServiceID::validID(text);
}

std::optional<ZeltoConnectedCheckoutCustomer> Record::customer(const QString& branchID) const
{
    QString full;
    // A name that is present wins even when blank, and the customer is then refused without trying
    // the other two. Otherwise "Ana" and "Ruiz" give "Ana Ruiz", and one part alone gets no extra
    // space.
    if (name) {
        full = *name;
    } else {
        QStringList parts;
        for (const auto& part : {firstName, lastName})
            if (part)
                parts << *part;
        full = parts.join(u' ');
    }
    full = full.trimmed();
    const int64_t limit = creditLimit.value_or(0);
    const int64_t balance = creditBalance.value_or(0);
    if (!validID(documentId) || full.isEmpty() || full.toUtf8().size() > 400 || limit < 0 || limit > kLargestCredit
        || balance < 0 || balance > kLargestCredit || (branchDocumentId && *branchDocumentId != branchID))
        return std::nullopt;
    // Credit is enabled by the limit alone: a limit of 50000 with a balance of 50000 is still
    // enabled, with nothing left to spend.
    return ZeltoConnectedCheckoutCustomer{documentId, full, limit > 0, limit, balance};
}

std::vector<Record> ZeltoConnectedCheckoutCustomerWire::list(const QByteArray& body)
{
    JsonValue json;
    const JsonValue& rows = data(body, json);
    if (!rows.isArray())
        throw JsonError("data: expected an array");
    std::vector<Record> records;
    for (const JsonValue& row : rows.array())
        records.push_back(record(row));
    return records;
}

Record ZeltoConnectedCheckoutCustomerWire::single(const QByteArray& body)
{
    JsonValue json;
    return record(data(body, json));
}
