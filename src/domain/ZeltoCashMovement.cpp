/*
 * Maps a cash movement and its kind to and from JSON, and gives the kind its Spanish title. The
 * kind is stored as a raw word from one table that both directions share; the title plays no part
 * in the JSON.
 */
#include "domain/ZeltoCashMovement.h"

namespace {
// Indexed by the enum's value, so the order must follow Kind: income is 0, expense is 1.
constexpr std::array<std::string_view, 2> kKindRaw{"income", "expense"};
}  // namespace

std::string_view rawValue(ZeltoCashMovement::Kind kind)
{
    // The index is not checked, so a kind added to the enum needs its word in the table too.
    return kKindRaw[size_t(kind)];
}

template <>
std::optional<ZeltoCashMovement::Kind> fromRaw<ZeltoCashMovement::Kind>(std::string_view raw)
{
    return rawLookup<ZeltoCashMovement::Kind>(kKindRaw, raw);
}

QString title(ZeltoCashMovement::Kind kind)
{
    return kind == ZeltoCashMovement::Kind::income ? QStringLiteral("Entrada") : QStringLiteral("Salida");
}

void writeJson(JsonStreamWriter& json, ZeltoCashMovement::Kind kind)
{
    json.string(rawValue(kind));
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoCashMovement::Kind& value)
{
    value = ZeltoJsonRead::rawValue<ZeltoCashMovement::Kind>(json, path);
}

void writeJson(JsonStreamWriter& json, const ZeltoCashMovement& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("kind", value.kind);
    // Carries no direction: an expense of 500 is written as "expense" and 500, not −500.
    out.add("amountCents", value.amountCents);
    out.add("reason", value.reason);
    out.add("date", value.date);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoCashMovement& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"kind", value.kind},
                           {"amountCents", value.amountCents},
                           {"reason", value.reason},
                           {"date", value.date}});
}
