#include "domain/ZeltoDiscount.h"

namespace {

constexpr std::array<std::string_view, 3> kCaseKeys{"none", "fixed", "percentage"};
constexpr std::array<std::string_view, 1> kFixedKeys{"_0"};
constexpr std::array<std::string_view, 1> kPercentageKeys{"basisPoints"};

const QString kWrongCaseCount = QStringLiteral("Invalid number of keys found, expected one.");

}  // namespace

void writeJson(JsonStreamWriter& json, const ZeltoDiscount& value)
{
    ZeltoJsonObjectWriter out(json);
    json.key(kCaseKeys[size_t(value.kind)]);
    ZeltoJsonObjectWriter payload(json);
    switch (value.kind) {
    case ZeltoDiscount::Kind::none:
        break;
    case ZeltoDiscount::Kind::fixed:
        payload.add("_0", value.value);
        break;
    case ZeltoDiscount::Kind::percentage:
        payload.add("basisPoints", value.value);
        break;
    }
}

template <>
ZeltoDiscount fromJson<ZeltoDiscount>(const JsonValue& json, const ZeltoJsonPath& path)
{
    if (!json.isObject())
        ZeltoJsonRead::failType(path);
    // Exactly one case key; a case key given twice counts twice. Other keys
    // are ignored.
    const JsonValue* payload = nullptr;
    std::string_view caseKey;
    size_t found = 0;
    for (const auto& [name, member] : json.object()) {
        for (std::string_view key : kCaseKeys)
            if (name == key) {
                ++found;
                payload = &member;
                caseKey = key;
            }
    }
    if (found != 1)
        ZeltoJsonRead::fail(kWrongCaseCount);
    const ZeltoJsonPath at = path.member(caseKey);
    if (caseKey == "none") {
        if (!payload->isObject())
            ZeltoJsonRead::failType(at);
        return ZeltoDiscount::none();
    }
    if (caseKey == "fixed") {
        const ZeltoJsonObjectReader in(*payload, at, kFixedKeys);
        return ZeltoDiscount::fixed(in.get<int64_t>("_0"));
    }
    const ZeltoJsonObjectReader in(*payload, at, kPercentageKeys);
    return ZeltoDiscount::percentage(in.get<int64_t>("basisPoints"));
}
