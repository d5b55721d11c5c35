#include "domain/ZeltoLocalCategory.h"

void writeJson(JsonStreamWriter& json, const ZeltoLocalCategory::Subcategory& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("name", value.name);
    out.add("description", value.description);
}

template <>
ZeltoLocalCategory::Subcategory fromJson<ZeltoLocalCategory::Subcategory>(JsonStreamReader::Value& json,
                                                                          const ZeltoJsonPath& path)
{
    ZeltoLocalCategory::Subcategory value;
    ZeltoJsonRead::object(json, path, {{"id", value.id}, {"name", value.name}, {"description", value.description}});
    return value;
}

void writeJson(JsonStreamWriter& json, const ZeltoLocalCategory& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("name", value.name);
    out.add("description", value.description);
    out.add("subcategories", value.subcategories);
}

template <>
ZeltoLocalCategory fromJson<ZeltoLocalCategory>(JsonStreamReader::Value& json, const ZeltoJsonPath& path)
{
    ZeltoLocalCategory value;
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"name", value.name},
                           {"description", value.description},
                           {"subcategories", value.subcategories}});
    return value;
}
