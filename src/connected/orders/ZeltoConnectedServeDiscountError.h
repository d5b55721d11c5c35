/*
 * Carries one failure case as an exception and holds its sentence as UTF-8, so that what() returns
 * a pointer valid as long as the error.
 */
#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failures of discount approvals, with the sentences shown for them.
class ZeltoConnectedServeDiscountError final : public ZeltoDescribedError {
public:
    enum class Case { changed, invalidResponse, needsReason, needsDecisionReason, approvalUnavailable, forbidden };

    explicit ZeltoConnectedServeDiscountError(Case kind) : m_case(kind), m_what(description().toUtf8()) {}

    Case kind() const { return m_case; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const ZeltoConnectedServeDiscountError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
    // Must stay declared after m_case: its initializer calls description(), which reads that
    // field.
    QByteArray m_what;
};
