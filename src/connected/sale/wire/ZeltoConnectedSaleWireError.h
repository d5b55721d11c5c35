/*
 * Carries one failure case, with its sentence stored as UTF-8 so that what() can return a pointer
 * that lives as long as the error.
 */
#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failures of building and re-reading sale bodies.
class ZeltoConnectedSaleWireError final : public ZeltoDescribedError {
public:
    enum class Case { invalidItems, invalidQuote, invalidIntent, invalidPayment, unverifiedReceipt };

    explicit ZeltoConnectedSaleWireError(Case kind) : m_case(kind), m_what(description().toUtf8()) {}

    Case kind() const { return m_case; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const ZeltoConnectedSaleWireError& other) const { return m_case == other.m_case; }

private:
    // Must stay declared before m_what, whose initialiser calls description() and so reads m_case.
    Case m_case;
    QByteArray m_what;
};
