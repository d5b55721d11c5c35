#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"

// The checkout's customer as it travels to the service.
namespace ZeltoConnectedCheckoutCustomerWire {

// The test of service identifiers (document ids, customer ids, idempotency
// keys): 1 to 200 bytes of ASCII letters, digits, "-" and "_".
bool validID(const QString& text);

// A customer as the service's search and detail replies give it.
struct Record {
    QString documentId;
    std::optional<QString> name;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    // Cents of credit already used, and the limit.
    std::optional<int64_t> creditBalance;
    std::optional<int64_t> creditLimit;
    // The branch the customer belongs to; absent: every branch.
    std::optional<QString> branchDocumentId;

    // The customer as the register of `branchID` may use it, or nothing: an
    // invalid id, an empty or over-long name, credit outside 0…10^12 or
    // another branch.
    std::optional<ZeltoConnectedCheckoutCustomer> customer(const QString& branchID) const;
    bool operator==(const Record&) const = default;
};

// {"data": [records]}; one bad record fails the whole reply (JsonError).
std::vector<Record> list(const QByteArray& body);
// {"data": record}.
Record single(const QByteArray& body);

}  // namespace ZeltoConnectedCheckoutCustomerWire
