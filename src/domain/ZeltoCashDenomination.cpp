#include "domain/ZeltoCashDenomination.h"

void writeJson(JsonStreamWriter& json, const ZeltoCashDenomination& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("denominationCents", value.denominationCents);
    out.add("quantity", value.quantity);
}

template <>
ZeltoCashDenomination fromJson<ZeltoCashDenomination>(JsonStreamReader::Value& json, const ZeltoJsonPath& path)
{
    ZeltoCashDenomination value;
    ZeltoJsonRead::object(json, path, {{"denominationCents", value.denominationCents}, {"quantity", value.quantity}});
    return value;
}
