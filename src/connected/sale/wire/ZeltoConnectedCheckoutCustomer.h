#pragma once

#include <cstdint>

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// The customer attached to a connected order; stored inside working orders
// and held counter orders, so its JSON form is a stored format.
struct ZeltoConnectedCheckoutCustomer {
    QString id;
    QString name;
    bool creditEnabled = false;
    int64_t creditLimitCents = 0;
    int64_t creditBalanceCents = 0;

    bool operator==(const ZeltoConnectedCheckoutCustomer&) const = default;
};

// "id", "name", "creditEnabled", "creditLimitCents", "creditBalanceCents".
JsonValue toJson(const ZeltoConnectedCheckoutCustomer& customer);

// All five keys required with their JSON types.
template <>
ZeltoConnectedCheckoutCustomer ZeltoConnectedJson::fromJson<ZeltoConnectedCheckoutCustomer>(const JsonValue& json);
