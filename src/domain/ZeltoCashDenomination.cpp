/*
 * Writes a cash count row as a JSON object and reads it back; both directions must keep the same
 * two key names.
 */
#include "domain/ZeltoCashDenomination.h"

void writeJson(JsonStreamWriter& json, const ZeltoCashDenomination& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("denominationCents", value.denominationCents);
    out.add("quantity", value.quantity);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoCashDenomination& value)
{
    ZeltoJsonRead::object(json, path, {{"denominationCents", value.denominationCents}, {"quantity", value.quantity}});
}
