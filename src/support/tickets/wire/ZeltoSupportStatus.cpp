/*
 * Ties the support status and priority enums to two texts each: the raw word the service uses and
 * a Spanish title for the screen. Raw words sit in arrays indexed by the enum's number, so
 * rawValue() reads by position, while fromRaw() searches the same array in the other direction.
 * The readJson() overloads decode a JSON value through ZeltoJsonRead::rawValue with the matching
 * enum type.
 */
#include "support/tickets/wire/ZeltoSupportStatus.h"

namespace {
// Order must follow the enum: waiting_customer is number 2, so entry 2 has to be its word. Too few
// entries would still compile and leave empty words at the end.
constexpr std::array<std::string_view, 6> kStatusRaw{"open",     "in_progress", "waiting_customer",
                                                     "waiting_internal", "resolved", "closed"};
constexpr std::array<std::string_view, 4> kPriorityRaw{"low", "medium", "high", "critical"};
}  // namespace

std::string_view rawValue(ZeltoSupportStatus status)
{
    return kStatusRaw[size_t(status)];
}

template <>
std::optional<ZeltoSupportStatus> fromRaw<ZeltoSupportStatus>(std::string_view raw)
{
    return rawLookup<ZeltoSupportStatus>(kStatusRaw, raw);
}

QString title(ZeltoSupportStatus status)
{
    // There is no default label, so a compiler with switch warnings on can point out an enumerator
    // without a title.
    switch (status) {
    case ZeltoSupportStatus::open:
        return QStringLiteral("Abierto");
    case ZeltoSupportStatus::in_progress:
        return QStringLiteral("En curso");
    case ZeltoSupportStatus::waiting_customer:
        return QStringLiteral("Esperando tu respuesta");
    case ZeltoSupportStatus::waiting_internal:
        return QStringLiteral("En revisión");
    case ZeltoSupportStatus::resolved:
        return QStringLiteral("Resuelto");
    case ZeltoSupportStatus::closed:
        return QStringLiteral("Cerrado");
    }
    return {};
}

// The test names the statuses that refuse, so a status added later accepts replies until it is
// listed here.
bool acceptsReply(ZeltoSupportStatus status)
{
    return status != ZeltoSupportStatus::resolved && status != ZeltoSupportStatus::closed;
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportStatus& value)
{
    value = ZeltoJsonRead::rawValue<ZeltoSupportStatus>(json, path);
}

std::string_view rawValue(ZeltoSupportPriority priority)
{
    return kPriorityRaw[size_t(priority)];
}

template <>
std::optional<ZeltoSupportPriority> fromRaw<ZeltoSupportPriority>(std::string_view raw)
{
    return rawLookup<ZeltoSupportPriority>(kPriorityRaw, raw);
}

QString title(ZeltoSupportPriority priority)
{
    switch (priority) {
    case ZeltoSupportPriority::low:
        return QStringLiteral("Baja");
    case ZeltoSupportPriority::medium:
        return QStringLiteral("Media");
    case ZeltoSupportPriority::high:
        return QStringLiteral("Alta");
    case ZeltoSupportPriority::critical:
        return QStringLiteral("Crítica");
    }
    return {};
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportPriority& value)
{
    value = ZeltoJsonRead::rawValue<ZeltoSupportPriority>(json, path);
}
