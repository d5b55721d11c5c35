#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/directory/ZeltoDirectoryCustomer.h"

// The customer editor's form. What the operator's role may set decides what
// goes into the request and what is compared after it: the same two flags
// for both, so nothing is sent that is not checked, nor checked that was
// not sent.
struct ZeltoDirectoryCustomerDraft {
    static constexpr qsizetype kLongestText = 255;

    QString firstName;
    QString lastName;
    QString email;
    QString phone;
    QString whatsapp;
    QString street;
    QString city;
    QString state;
    QString postalCode;
    QString country;
    // Pesos as typed ("1500.00").
    QString creditLimit;
    // "consumer" or "business".
    QString fiscalType = QStringLiteral("consumer");
    bool taxExempt = false;

    ZeltoDirectoryCustomerDraft() = default;
    // The form for `customer`, or an empty one for a new customer.
    explicit ZeltoDirectoryCustomerDraft(const std::optional<ZeltoDirectoryCustomer>& customer);

    // The body of a create or update; throws ZeltoError::invalid with the
    // first broken rule's sentence.
    QByteArray payload(const QString& branchID, bool canSetCredit, bool canSetTax) const;
    // Whether the customer read back after a save shows this draft.
    bool matches(const ZeltoDirectoryCustomer& customer, bool canSetCredit, bool canSetTax) const;

    // A telephone as compared: its ASCII digits, leading zeros dropped, at
    // most the last 15.
    static QString phoneNumber(const QString& text);

    bool operator==(const ZeltoDirectoryCustomerDraft&) const = default;
};
