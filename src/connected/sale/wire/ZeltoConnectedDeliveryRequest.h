#pragma once

#include <optional>

#include <QString>

#include "platform/JsonValue.h"

// How a document reaches the customer.
enum class ZeltoConnectedDeliveryChannel { email, whatsapp };

// "email" or "whatsapp".
inline QString rawValue(ZeltoConnectedDeliveryChannel channel)
{
    return channel == ZeltoConnectedDeliveryChannel::email ? QStringLiteral("email") : QStringLiteral("whatsapp");
}

// A request to send an order's document to its customer.
struct ZeltoConnectedDeliveryRequest {
    ZeltoConnectedDeliveryChannel channel = ZeltoConnectedDeliveryChannel::email;
    std::optional<QString> toEmail;
    std::optional<QString> toWhatsapp;
    std::optional<QString> contactName;

    // WhatsApp: a number of 8 to 15 digits (an optional "+" first) and no
    // address. E-mail: an address of at most 254 bytes and no number.
    bool validRecipient() const;

    bool operator==(const ZeltoConnectedDeliveryRequest&) const = default;
};

// "channel", then each of "toEmail", "toWhatsapp", "contactName" when present.
JsonValue toJson(const ZeltoConnectedDeliveryRequest& request);
