/*
 * An exception that is fully described by its case: the text is derived from it, so callers branch
 * on kind() and screens show description().
 */
#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The order follow-up's failures, each with the sentence a screen shows.
class ZeltoConnectedOrderError final : public ZeltoDescribedError {
public:
    enum class Case {
        invalidResponse,
        staleOrder,
        shiftRequired,
        shiftChanged,
        notAuthorized,
        pending,
        storage,
        invalidPayment,
        uncertainPayment,
        uncertainCancellation,
        unverifiedPayment,
    };

    explicit ZeltoConnectedOrderError(Case kind);
    static ZeltoConnectedOrderError invalidResponse() { return ZeltoConnectedOrderError(Case::invalidResponse); }

    Case kind() const { return m_case; }
    QString description() const override;
    // The pointer leads into m_what, so it is valid only as long as this error object lives.
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const ZeltoConnectedOrderError& other) const { return m_case == other.m_case; }

private:
    // Must stay declared before m_what: members are initialised in declaration order, and the text
    // is built from the case.
    Case m_case;
    QByteArray m_what;
};
