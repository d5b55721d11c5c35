#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "printing/ZeltoPrinterConfiguration.h"

// The last ticket sent over a transport route, kept across launches in the
// settings.
struct ZeltoThermalDispatch {
    // When the attempt ended.
    QDateTime date;
    ZeltoPrinterConfiguration::Route route = ZeltoPrinterConfiguration::Route::system;
    // The destination's targetKey() at the time.
    QString target;
    QString message;
    bool accepted = false;

    bool operator==(const ZeltoThermalDispatch&) const = default;

    // The stored form: keys date (seconds since 1 January 2001 UTC), route,
    // target, message, accepted.
    QByteArray encoded() const;
    // Nothing when the bytes do not hold a whole dispatch.
    static std::optional<ZeltoThermalDispatch> decoded(const QByteArray& json);
};
