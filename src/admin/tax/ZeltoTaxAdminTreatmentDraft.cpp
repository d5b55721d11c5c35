/*
 * Builds the request body that creates a treatment from what was typed, throwing when a field is
 * not acceptable. Text is normalised first, the company's shipping default and the fixed tax type
 * are added, and at most one of zone and country is sent.
 */
#include "admin/tax/ZeltoTaxAdminTreatmentDraft.h"

#include <algorithm>

#include <QRegularExpression>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminWire.h"

QByteArray ZeltoTaxAdminTreatmentDraft::payload(const QUuid& requestID,
                                                const ZeltoTaxAdminSnapshot::Preferences& settings,
                                                const std::vector<ZeltoTaxAdminRow>& zones) const
{
    using namespace ZeltoTaxAdminWire;
    // Lower-cased here because the receipt's check compares the stored codes with the sent one in
    // lower case.
    const QString typedCode = requireText(code, QStringLiteral("el código"), 190).toLower();
    const QString typedName = requireText(name, QStringLiteral("el nombre"), 200);
    const ZeltoDecimal rate = fraction(percentage);
    JsonValue values = JsonValue::emptyObject();
    values.append("appliesToShipping", JsonValue(settings.appliesToShippingDefault));
    values.append("code", JsonValue(typedCode));
    values.append("inclusive", JsonValue(false));
    values.append("name", JsonValue(typedName));
    values.append("percentage", JsonValue::number(rate.toString()));
    values.append("type", JsonValue("vat"));
    switch (location) {
    case Location::automatic:
        // With no default zone, neither zoneId nor country is sent and the zone is left to the
        // service.
        if (settings.defaultZone)
            values.append("zoneId", JsonValue(settings.defaultZone->documentId));
        break;
    case Location::country: {
        static const QRegularExpression pattern(QStringLiteral("^[A-Z]{2}$"));
        // Trimmed and upper-cased before the test, so " mx " is sent as "MX" while "mex" is
        // refused.
        const QString typed = country.trimmed().toUpper();
        if (!pattern.match(typed).hasMatch())
            throw ZeltoTaxAdminFailure(QStringLiteral("Escribe un código de país como MX."));
        values.append("country", JsonValue(typed));
        break;
    }
    case Location::zone:
        // The zone must be among the rows passed in, so an empty list refuses any choice.
        if (std::none_of(zones.begin(), zones.end(), [&](const ZeltoTaxAdminRow& zone) { return zone.documentId == zoneID; }))
            throw ZeltoTaxAdminFailure(QStringLiteral("Selecciona una zona fiscal de la empresa."));
        values.append("zoneId", JsonValue(zoneID));
        break;
    }
    JsonValue body = JsonValue::emptyObject();
    body.append("requestId", JsonValue(requestID.toString(QUuid::WithoutBraces).toUpper()));
    body.append("values", std::move(values));
    return encode(body);
}
