/*
 * Gives each tender its raw text for JSON, its Spanish title and its symbol name. Writing goes
 * through rawValue() and reading through the raw text again, so both directions share one table.
 */
#include "domain/ZeltoTender.h"

namespace {
// The order must match the enumerators of ZeltoTender, whose values serve as indexes: card is 1
// and gives "card".
constexpr std::array<std::string_view, 3> kTenderRaw{"cash", "card", "transfer"};
}

std::string_view rawValue(ZeltoTender tender)
{
    return kTenderRaw[size_t(tender)];
}

template <>
std::optional<ZeltoTender> fromRaw<ZeltoTender>(std::string_view raw)
{
    return rawLookup<ZeltoTender>(kTenderRaw, raw);
}

QString title(ZeltoTender tender)
{
    // Without a default case, a compiler can warn when a new tender has no title here.
    switch (tender) {
    case ZeltoTender::cash:
        return QStringLiteral("Efectivo");
    case ZeltoTender::card:
        return QStringLiteral("Tarjeta");
    case ZeltoTender::transfer:
        return QStringLiteral("Transferencia");
    }
    return {};
}

QString symbol(ZeltoTender tender)
{
    switch (tender) {
    case ZeltoTender::cash:
        return QStringLiteral("banknote");
    case ZeltoTender::card:
        return QStringLiteral("creditcard");
    case ZeltoTender::transfer:
        return QStringLiteral("arrow.left.arrow.right");
    }
    return {};
}

void writeJson(JsonStreamWriter& json, ZeltoTender tender)
{
    json.string(rawValue(tender));
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoTender& value)
{
    value = ZeltoJsonRead::rawValue<ZeltoTender>(json, path);
}
