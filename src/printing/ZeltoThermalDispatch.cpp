/*
 * Converts a dispatch to a small JSON object for the settings and back again. The writer puts out
 * five keys and the reader demands those same five, so a key added or renamed on one side has to
 * change on the other. Reading gives a dispatch with all its fields or nothing: JsonError is
 * caught here and becomes an empty optional.
 */
#include "printing/ZeltoThermalDispatch.h"

#include <cmath>

#include "platform/JsonStreamWriter.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"

using Route = ZeltoPrinterConfiguration::Route;

namespace {

// About 3,000 years either side of 2001: no dispatch lies further away, and
// a date past what a count of milliseconds holds could not be converted.
constexpr double kFarthestSeconds = 1e11;

}  // namespace

QByteArray ZeltoThermalDispatch::encoded() const
{
    JsonStreamWriter json;
    json.beginObject();
    json.key("date");
    json.number(ZeltoDate::fromDateTime(date).secondsSinceReference);
    json.key("route");
    json.string(rawValue(route));
    json.key("target");
    json.string(target);
    json.key("message");
    json.string(message);
    json.key("accepted");
    json.boolean(accepted);
    json.endObject();
    return json.takeBytes();
}

std::optional<ZeltoThermalDispatch> ZeltoThermalDispatch::decoded(const QByteArray& json)
{
    try {
        const JsonValue stored = parseJson(json);
        const auto required = [&](std::string_view key) -> const JsonValue& {
            // A missing key throws rather than returning early, so the lookups inside the final
            // braces end in the same catch.
            const JsonValue* value = stored.find(key);
            if (!value)
                throw JsonError("dispatch incomplete");
            return *value;
        };
        const std::optional<Route> route = fromRaw<Route>(required("route").string());
        const double seconds = required("date").toDouble();
        // Written as a negated "at most" because NaN fails every comparison: it is rejected here,
        // where a plain "greater than" test would let it through.
        if (!route || !(std::abs(seconds) <= kFarthestSeconds))
            return std::nullopt;
        return ZeltoThermalDispatch{ZeltoDate{seconds}.toDateTime(), *route,
                                    required("target").toQString(), required("message").toQString(),
                                    required("accepted").toBool()};
    } catch (const JsonError&) {
        return std::nullopt;
    }
}
