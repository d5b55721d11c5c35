/*
 * Carries a failure's case along with the bytes of its sentence, so what() can return a pointer
 * that stays valid as long as the error does.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failures of the delivery inbox, with the sentences shown for them.
class ZeltoConnectedDeliveryError final : public ZeltoDescribedError {
public:
    enum class Case { invalidResponse, changed, unconfirmed };

    explicit ZeltoConnectedDeliveryError(Case kind) : m_case(kind), m_what(description().toUtf8()) {}

    Case kind() const { return m_case; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const ZeltoConnectedDeliveryError& other) const { return m_case == other.m_case; }

private:
    // Must stay declared before m_what, whose initialiser calls description(), which reads m_case.
    Case m_case;
    QByteArray m_what;
};
