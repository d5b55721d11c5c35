/*
 * Reads the bank-transfer settings from a reply and lays them out as text for the customer.
 */
#include "connected/sale/wire/ZeltoConnectedCheckoutTransferSettings.h"

#include <QStringList>

#include "connected/session/ZeltoConnectedJson.h"

ZeltoConnectedCheckoutTransferSettings ZeltoConnectedCheckoutTransferSettings::read(const QByteArray& body)
{
    using namespace ZeltoConnectedJson;
    const JsonValue json = parseJson(body);
    // `settings` refers into `json`, so the parsed value must stay a named local until the fields
    // are read.
    const JsonValue& settings = object(required(object(json, "reply"), "settings"), "settings");
    return {requiredBool(settings, "enabled"), requiredString(settings, "bank_name"),
            requiredString(settings, "account_holder"), requiredString(settings, "clabe"),
            requiredString(settings, "instructions")};
}

// Does not look at `enabled`; a caller must test that itself.
std::optional<QString> ZeltoConnectedCheckoutTransferSettings::display() const
{
    // An empty CLABE becomes an empty line and is dropped, so its label never stands alone.
    QStringList lines;
    // Blanks count as text: the company wrote them.
    for (const QString& line : {bankName, accountHolder, clabe.isEmpty() ? QString() : QStringLiteral("CLABE: ") + clabe,
                                instructions})
        if (!line.isEmpty())
            lines << line;
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n');
}
