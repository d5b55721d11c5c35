/*
 * Gives the revision of a closed shift its limits, its Spanish texts, its audit event name and its
 * JSON form. The texts, the event name and toJson() each switch on the kind, so a new kind needs a
 * case in all of them and a key in fromJson(). Reading rebuilds the value through the factories
 * and checks its shape; the ranges are tested separately, by valid().
 */
#include "connected/cash/ZeltoConnectedCashRevision.h"

namespace {

constexpr int64_t kRevisionLargest = 1'000'000'000'000;

bool inRange(int64_t value)
{
    return value >= -kRevisionLargest && value <= kRevisionLargest;
}

}  // namespace

bool ZeltoConnectedCashRevision::valid() const
{
    if (kind != Kind::adjust)
        return true;
    // The two figures are bounded before they are subtracted, so the difference cannot overflow.
    // Counted 0 with expected 10^12 gives -10^12 and passes; counted 10^12 with expected -1 gives
    // 10^12 + 1 and is refused.
    return counted >= 0 && counted <= kRevisionLargest && inRange(expected) && inRange(counted - expected);
}

QString ZeltoConnectedCashRevision::action() const
{
    switch (kind) {
    case Kind::adjust:
        return QStringLiteral("Ajustar cierre");
    case Kind::reopen:
        return QStringLiteral("Reabrir turno");
    case Kind::invalidate:
        return QStringLiteral("Invalidar cierre");
    }
    // Reached only when kind holds a value outside the enum.
    return {};
}

QString ZeltoConnectedCashRevision::success() const
{
    switch (kind) {
    case Kind::adjust:
        return QStringLiteral("Cierre ajustado.");
    case Kind::reopen:
        return QStringLiteral("Turno reabierto.");
    case Kind::invalidate:
        return QStringLiteral("Cierre invalidado.");
    }
    return {};
}

QString ZeltoConnectedCashRevision::evidenceKind() const
{
    switch (kind) {
    case Kind::adjust:
        return QStringLiteral("close_adjusted");
    case Kind::reopen:
        return QStringLiteral("session_reopened");
    case Kind::invalidate:
        return QStringLiteral("close_invalidated");
    }
    return {};
}

JsonValue toJson(const ZeltoConnectedCashRevision& revision)
{
    switch (revision.kind) {
    case ZeltoConnectedCashRevision::Kind::adjust:
        return JsonValue(JsonValue::Object{
            {"adjust", JsonValue(JsonValue::Object{{"counted", revision.counted}, {"expected", revision.expected}})}});
    case ZeltoConnectedCashRevision::Kind::reopen:
        return JsonValue(JsonValue::Object{{"reopen", JsonValue::emptyObject()}});
    case ZeltoConnectedCashRevision::Kind::invalidate:
        return JsonValue(JsonValue::Object{{"invalidate", JsonValue::emptyObject()}});
    }
    return {};
}

template <>
ZeltoConnectedCashRevision ZeltoConnectedJson::fromJson<ZeltoConnectedCashRevision>(const JsonValue& json)
{
    object(json, "revision");
    int found = 0;
    ZeltoConnectedCashRevision revision;
    for (const auto& [key, value] : json.object()) {
        if (key == "adjust") {
            object(value, key);
            revision = ZeltoConnectedCashRevision::adjust(requiredInteger(value, "counted"), requiredInteger(value, "expected"));
        } else if (key == "reopen" || key == "invalidate") {
            object(value, key);
            revision = key == "reopen" ? ZeltoConnectedCashRevision::reopen() : ZeltoConnectedCashRevision::invalidate();
        } else {
            continue;
        }
        ++found;
    }
    // An empty object leaves 0 and "adjust" beside "reopen" reaches 2, so both throw; "reopen"
    // beside an unknown key stays at 1, because unknown keys skip the count.
    if (found != 1)
        throw JsonError("Invalid number of keys found, expected one.");
    return revision;
}
