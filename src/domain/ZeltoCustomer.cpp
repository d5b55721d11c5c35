#include "domain/ZeltoCustomer.h"

namespace {
constexpr std::array<std::string_view, 6> kKeys{"id", "name", "email", "phone", "whatsapp", "address"};
}

const ZeltoCustomer& ZeltoCustomer::general()
{
    static const ZeltoCustomer customer{QStringLiteral("public"), QStringLiteral("Público general"), {}, {}, {}, {}};
    return customer;
}

void writeJson(JsonStreamWriter& json, const ZeltoCustomer& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("name", value.name);
    out.add("email", value.email);
    out.add("phone", value.phone);
    out.add("whatsapp", value.whatsapp);
    out.add("address", value.address);
}

template <>
ZeltoCustomer fromJson<ZeltoCustomer>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    ZeltoCustomer value;
    value.id = in.get<QString>("id");
    value.name = in.get<QString>("name");
    value.email = in.optional<QString>("email");
    value.phone = in.optional<QString>("phone");
    value.whatsapp = in.optional<QString>("whatsapp");
    value.address = in.optional<QString>("address");
    return value;
}
