#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failure of every invoicing operation, with the sentence the screens
// show unchanged.
class ZeltoConnectedInvoiceError final : public ZeltoDescribedError {
public:
    enum class Case {
        invalidInput,
        rejected,
        invalidResponse,
        storage,
        pending,
        anotherOperator,
        alreadyIssued,
        resultUnconfirmed,
        providerChanged,
        // The provider's list proved, long after the request could still
        // arrive, that a pending issue was never made: its row was released.
        notIssued,
        // A cancellation the provider still did not show done half an hour
        // after it was asked: its row was released, the request may be
        // made again (a second request cancels nothing twice).
        notCancelled,
    };

    static ZeltoConnectedInvoiceError invalidInput(const QString& message) { return {Case::invalidInput, message, 0}; }
    static ZeltoConnectedInvoiceError rejected(int64_t status) { return {Case::rejected, {}, status}; }
    static ZeltoConnectedInvoiceError make(Case kind) { return {kind, {}, 0}; }
    // Another operator's pending write blocks the branch: the one blocked is
    // told whose it is, what it is and who can settle it: its operator or
    // an invoicing administrator. `operatorName` empty when the journal does
    // not know it.
    static ZeltoConnectedInvoiceError anotherOperator(const QString& operatorName, bool cancellation);

    Case kind() const { return m_case; }
    const QString& message() const { return m_message; }
    int64_t status() const { return m_status; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const ZeltoConnectedInvoiceError& other) const
    {
        return m_case == other.m_case && m_message == other.m_message && m_status == other.m_status;
    }

private:
    ZeltoConnectedInvoiceError(Case kind, QString message, int64_t status);
    Case m_case;
    QString m_message;
    int64_t m_status;
    QByteArray m_what;
};
