/*
 * An error that builds its message once, on construction, and keeps the bytes.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The secure random source refused a pairing code.
class ZeltoConnectedKioskDevicesError final : public ZeltoDescribedError {
public:
    enum class Case { randomUnavailable };

    static ZeltoConnectedKioskDevicesError randomUnavailable()
    {
        return ZeltoConnectedKioskDevicesError(Case::randomUnavailable);
    }

    Case kind() const { return m_case; }
    QString description() const override;
    // The pointer lasts only as long as this error object.
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const ZeltoConnectedKioskDevicesError& other) const { return m_case == other.m_case; }

private:
    explicit ZeltoConnectedKioskDevicesError(Case kind) : m_case(kind), m_what(description().toUtf8()) {}
    // Must stay declared before m_what, whose initialiser calls description(), which reads this
    // case.
    Case m_case;
    QByteArray m_what;
};
