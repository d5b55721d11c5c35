/*
 * Reads the service's customer JSON into a typed value and answers questions about it. Parsing and
 * judging are separate: fromJson throws on a wrong JSON type but lets a negative credit or an
 * absent branch through, and isValid is what refuses those. A caller therefore parses first and
 * asks isValid before relying on the result.
 */
#include "connected/directory/ZeltoDirectoryCustomer.h"

#include "connected/session/ZeltoConnectedServiceID.h"

using namespace ZeltoConnectedJson;

namespace {

bool creditWithin(const std::optional<int64_t>& cents)
{
    // Both ends are allowed: 1,000,000,000,000 cents passes, while one cent more or -1 fails.
    const int64_t value = cents.value_or(0);
    return value >= 0 && value <= ZeltoDirectoryCustomer::kLargestCreditCents;
}

ZeltoDecimal exactDecimal(const JsonValue& object, std::string_view key)
{
    const JsonValue& value = required(object, key);
    if (!value.isNumber())
        throw JsonError(std::string(key) + ": expected a number");
    // Parsed from the number's own text and not through a double, so a total such as 0.1 keeps its
    // exact value. A number that ZeltoDecimal cannot hold is an error, never a rounded amount.
    const auto decimal = ZeltoDecimal::parse(value.numberText());
    if (!decimal)
        throw JsonError(std::string(key) + ": the number does not fit");
    return *decimal;
}

ZeltoDirectoryCustomer::Address address(const JsonValue& json)
{
    object(json, "address");
    return {optionalString(json, "street"), optionalString(json, "city"), optionalString(json, "state"),
            optionalString(json, "postal_code"), optionalString(json, "country")};
}

ZeltoDirectoryCustomer::Order order(const JsonValue& json)
{
    object(json, "orders");
    return {requiredString(json, "documentId"), requiredString(json, "order_number"),
            requiredString(json, "order_status"), exactDecimal(json, "total"), requiredString(json, "createdAt")};
}

}  // namespace

bool ZeltoDirectoryCustomer::isValid(const QString& branchID) const
{
    // The test of `branch` must stay ahead of its dereference; a customer without a branch is
    // refused for every branchID.
    return ZeltoConnectedServiceID::validID(documentId) && branch && branch->documentId == branchID
        && !name.trimmed().isEmpty() && creditWithin(credit_limit) && creditWithin(credit_balance);
}

ZeltoConnectedCheckoutCustomer ZeltoDirectoryCustomer::checkoutCustomer() const
{
    const int64_t limit = credit_limit.value_or(0);
    // The flag is derived from the limit: 50000 cents gives true, while 0 or an absent limit gives
    // false. The figures are passed on without a range check.
    return {documentId, name, limit > 0, limit, credit_balance.value_or(0)};
}

template <>
ZeltoDirectoryCustomer ZeltoConnectedJson::fromJson<ZeltoDirectoryCustomer>(const JsonValue& json)
{
    object(json, "customer");
    ZeltoDirectoryCustomer customer;
    customer.documentId = requiredString(json, "documentId");
    customer.name = requiredString(json, "name");
    customer.firstName = optionalString(json, "firstName");
    customer.lastName = optionalString(json, "lastName");
    customer.email = optionalString(json, "email");
    customer.phone = optionalString(json, "phone");
    customer.whatsapp = optionalString(json, "whatsapp");
    customer.tax_customer_type = optionalString(json, "tax_customer_type");
    customer.tax_exempt = optionalBool(json, "tax_exempt");
    customer.credit_limit = optionalInteger(json, "credit_limit");
    customer.credit_balance = optionalInteger(json, "credit_balance");
    customer.tenant_customer_id = optionalString(json, "tenant_customer_id");
    if (const JsonValue* value = optional(json, "address"))
        customer.address = address(*value);
    // A branch that is present must carry its documentId, or the whole customer fails to parse.
    if (const JsonValue* value = optional(json, "branch")) {
        object(*value, "branch");
        customer.branch = ZeltoDirectoryCustomer::Branch{requiredString(*value, "documentId")};
    }
    if (const JsonValue* value = optional(json, "orders")) {
        if (!value->isArray())
            throw JsonError("orders: expected an array");
        // An empty array yields an empty list, distinct from no list when the key is absent. One
        // malformed row throws and discards the whole customer.
        std::vector<ZeltoDirectoryCustomer::Order> orders;
        for (const JsonValue& row : value->array())
            orders.push_back(order(row));
        customer.orders = std::move(orders);
    }
    if (const JsonValue* value = optional(json, "ordersMeta"))
        customer.ordersMeta = fromJson<ZeltoDirectoryPagination>(*value);
    return customer;
}

JsonValue toJson(const ZeltoDirectoryCustomer::Address& address)
{
    JsonValue json = JsonValue::emptyObject();
    // Only an absent field is skipped; one that holds an empty string is still written.
    const auto put = [&json](const char* key, const std::optional<QString>& value) {
        if (value)
            json.set(key, *value);
    };
    put("street", address.street);
    put("city", address.city);
    put("state", address.state);
    put("postal_code", address.postal_code);
    put("country", address.country);
    return json;
}
