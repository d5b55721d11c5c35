#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// Why a kiosk order cannot be charged at this register, with the sentence
// shown for it.
class ZeltoConnectedKioskReservationError final : public ZeltoDescribedError {
public:
    enum class Case {
        // The order or its products changed since it was read.
        changed,
        completed,
        belongsToAnotherRegister,
        catalogUnavailable,
        // Another reservation of the same order holds its lock here.
        inFlight,
        // The local claim record cannot be read, written or trusted.
        storage,
        // The claim failed and the order did not read back as claimed.
        uncertain,
    };

    explicit ZeltoConnectedKioskReservationError(Case kind) : m_case(kind), m_what(description().toUtf8()) {}
    static ZeltoConnectedKioskReservationError changed() { return ZeltoConnectedKioskReservationError(Case::changed); }

    Case kind() const { return m_case; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const ZeltoConnectedKioskReservationError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
    QByteArray m_what;
};
