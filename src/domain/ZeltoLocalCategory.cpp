#include "domain/ZeltoLocalCategory.h"

namespace {
constexpr std::array<std::string_view, 3> kSubcategoryKeys{"id", "name", "description"};
constexpr std::array<std::string_view, 4> kKeys{"id", "name", "description", "subcategories"};
}  // namespace

void writeJson(JsonStreamWriter& json, const ZeltoLocalCategory::Subcategory& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("name", value.name);
    out.add("description", value.description);
}

template <>
ZeltoLocalCategory::Subcategory fromJson<ZeltoLocalCategory::Subcategory>(const JsonValue& json,
                                                                          const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kSubcategoryKeys);
    ZeltoLocalCategory::Subcategory value;
    value.id = in.get<QUuid>("id");
    value.name = in.get<QString>("name");
    value.description = in.get<QString>("description");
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
ZeltoLocalCategory fromJson<ZeltoLocalCategory>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    ZeltoLocalCategory value;
    value.id = in.get<QUuid>("id");
    value.name = in.get<QString>("name");
    value.description = in.get<QString>("description");
    value.subcategories = in.list<ZeltoLocalCategory::Subcategory>("subcategories");
    return value;
}
