/*
 * An exception for the sale journal that carries one Case, from which its text is derived. The
 * message bytes are built at construction, so what() can be noexcept and merely return a pointer
 * that lasts as long as the object.
 */
#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failures of the connected sale journal.
class ZeltoConnectedSaleJournalFailure final : public ZeltoDescribedError {
public:
    enum class Case {
        invalidOwner,
        invalidIntent,
        changedIntent,
        inFlight,
        unresolvedSale,
        staleEntry,
        explicitRecoveryRequired,
        alreadyResolved,
        invalidReceipt,
        storage,
    };

    explicit ZeltoConnectedSaleJournalFailure(Case kind) : m_case(kind), m_what(description().toUtf8()) {}

    Case kind() const { return m_case; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const ZeltoConnectedSaleJournalFailure& other) const { return m_case == other.m_case; }

private:
    // Must stay declared before m_what: members initialise in declaration order, and m_what is
    // built by description(), which reads m_case.
    Case m_case;
    QByteArray m_what;
};
