#pragma once

#include <cstdint>

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// What is done to a closed shift: its figures adjusted, the shift reopened
// or the close invalidated.
struct ZeltoConnectedCashRevision {
    enum class Kind { adjust, reopen, invalidate };

    Kind kind = Kind::reopen;
    // Only for an adjustment.
    int64_t counted = 0;
    int64_t expected = 0;

    static ZeltoConnectedCashRevision adjust(int64_t counted, int64_t expected) { return {Kind::adjust, counted, expected}; }
    static ZeltoConnectedCashRevision reopen() { return {Kind::reopen, 0, 0}; }
    static ZeltoConnectedCashRevision invalidate() { return {Kind::invalidate, 0, 0}; }

    // Reopening and invalidating always; an adjustment with counted in
    // 0…10^12 and expected and the difference within ±10^12.
    bool valid() const;
    // "Ajustar cierre", "Reabrir turno", "Invalidar cierre".
    QString action() const;
    // "Cierre ajustado.", "Turno reabierto.", "Cierre invalidado.".
    QString success() const;
    // The audit event type that proves it happened.
    QString evidenceKind() const;

    bool operator==(const ZeltoConnectedCashRevision&) const = default;
};

// {"adjust":{"counted":C,"expected":E}}, {"reopen":{}} or {"invalidate":{}}.
JsonValue toJson(const ZeltoConnectedCashRevision& revision);
// Exactly one of the three keys; an adjustment needs both numbers.
template <>
ZeltoConnectedCashRevision ZeltoConnectedJson::fromJson<ZeltoConnectedCashRevision>(const JsonValue& json);
