/*
 * Turns a category and its subcategories into JSON and back. Each type has a writer and a reader
 * that name the same keys, so a key renamed on one side alone no longer survives a round trip.
 */
#include "domain/ZeltoLocalCategory.h"

void writeJson(JsonStreamWriter& json, const ZeltoLocalCategory::Subcategory& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("name", value.name);
    out.add("description", value.description);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoLocalCategory::Subcategory& value)
{
    ZeltoJsonRead::object(json, path, {{"id", value.id}, {"name", value.name}, {"description", value.description}});
}

void writeJson(JsonStreamWriter& json, const ZeltoLocalCategory& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("name", value.name);
    out.add("description", value.description);
    // The vector is handed over as it stands; nothing here sorts it, so display order rests on
    // element order.
    out.add("subcategories", value.subcategories);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoLocalCategory& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"name", value.name},
                           {"description", value.description},
                           {"subcategories", value.subcategories}});
}
