#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// The company's bank-transfer settings: whether the checkout offers
// transfers, and what it tells the customer.
struct ZeltoConnectedCheckoutTransferSettings {
    bool enabled = false;
    QString bankName;
    QString accountHolder;
    QString clabe;
    QString instructions;

    // {"settings": {"enabled", "bank_name", "account_holder", "clabe",
    // "instructions"}}, every key required; JsonError otherwise.
    static ZeltoConnectedCheckoutTransferSettings read(const QByteArray& body);
    // Bank, holder, "CLABE: " and the CLABE, and the instructions, the empty
    // ones left out, one to a line; nothing when all are empty.
    std::optional<QString> display() const;

    bool operator==(const ZeltoConnectedCheckoutTransferSettings&) const = default;
};
