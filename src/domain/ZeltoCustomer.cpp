/*
 * Supplies the shared walk-in customer, maps customers to and from JSON under one set of keys, and
 * decides whether a search text finds a customer.
 */
#include "domain/ZeltoCustomer.h"

#include "platform/ZeltoText.h"

const ZeltoCustomer& ZeltoCustomer::general()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The values go by position and must follow the order of the fields.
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

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoCustomer& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"name", value.name},
                           {"email", value.email},
                           {"phone", value.phone},
                           {"whatsapp", value.whatsapp},
                           {"address", value.address}});
}

bool ZeltoCustomer::matches(const QString& query) const
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return true;
    // Joined with single spaces, so a query may run from one part into the
    // next ("Almaraz rosa@").
    const QString searched = name + u' ' + email.value_or(QString()) + u' ' + phone.value_or(QString());
    // An absent e-mail counts as empty but keeps both separators: "Ana" with phone "555" is
    // searched as "Ana  555", with two spaces.
    return ZeltoText::contains(searched, trimmed);
}
