#pragma once

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failures of a customer's account statement and of payments on it,
// each with the sentence a screen shows.
class ZeltoConnectedCustomerCreditError final : public ZeltoDescribedError {
public:
    enum class Case {
        statement,
        receipt,
        pending,
        notAuthorized,
        input,
        stale,
        storage,
        unconfirmed,
        notFound,
    };

    explicit ZeltoConnectedCustomerCreditError(Case kind);

    Case kind() const { return m_case; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const ZeltoConnectedCustomerCreditError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
    QByteArray m_what;
};
