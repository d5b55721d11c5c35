#pragma once

#include "domain/ZeltoCustomer.h"

// A local customer as typed in the editor.
struct ZeltoCustomerInput {
    QString name;
    QString email;
    QString phone;
    QString whatsapp;
    QString address;

    ZeltoCustomerInput() = default;
    // The editor's fields for `customer` (all empty without one); the id is
    // not carried.
    explicit ZeltoCustomerInput(const std::optional<ZeltoCustomer>& customer);

    // The five fields trimmed, or ZeltoError::invalid with the first rule
    // broken (name 1 to 160, e-mail form, phone and WhatsApp up to 40,
    // address up to 500 UTF-16 units).
    ZeltoCustomerInput validated() const;
    // The stored record; empty optional texts become absent.
    ZeltoCustomer customer(const QString& id) const;

    bool operator==(const ZeltoCustomerInput&) const = default;
};

// Whether the customer is the general public.
bool isPublic(const ZeltoCustomer& customer);
