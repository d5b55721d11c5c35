/*
 * Writes the checkout customer as a JSON object and reads it back; both directions must keep the
 * same key names, or customers already stored stop loading.
 */
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"

JsonValue toJson(const ZeltoConnectedCheckoutCustomer& customer)
{
    return JsonValue(JsonValue::Object{{"id", customer.id},
                                       {"name", customer.name},
                                       {"creditEnabled", customer.creditEnabled},
                                       {"creditLimitCents", customer.creditLimitCents},
                                       {"creditBalanceCents", customer.creditBalanceCents}});
}

template <>
ZeltoConnectedCheckoutCustomer ZeltoConnectedJson::fromJson<ZeltoConnectedCheckoutCustomer>(const JsonValue& json)
{
    object(json, "customer");
    // The values fill the struct by position, in the order its fields are declared. Swapping the
    // two strings or the two integers would still compile.
    return {requiredString(json, "id"), requiredString(json, "name"), requiredBool(json, "creditEnabled"),
            requiredInteger(json, "creditLimitCents"), requiredInteger(json, "creditBalanceCents")};
}
