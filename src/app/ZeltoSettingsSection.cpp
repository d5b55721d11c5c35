/*
 * Gives each settings section its raw name, its Spanish title and its hidden search words, and
 * tests a section against a search text. The match runs over title and search words joined into
 * one string, so a query may take one word from each.
 */
#include "app/ZeltoSettingsSection.h"

#include <QStringList>

#include "platform/ZeltoText.h"

namespace {

// Indexed by the enum's numeric value: kiosk is 6 and finds "kiosk". A section added or moved in
// the enum needs the same change here.
constexpr std::array<std::string_view, 8> kRawValues{"account", "sales", "printing", "catalog",
                                                     "team",    "data",  "kiosk",    "device"};

}  // namespace

std::string_view rawValue(ZeltoSettingsSection section)
{
    return kRawValues[size_t(section)];
}

template <> std::optional<ZeltoSettingsSection> fromRaw<ZeltoSettingsSection>(std::string_view raw)
{
    return rawLookup<ZeltoSettingsSection>(kRawValues, raw);
}

namespace ZeltoSettingsSections {

QString title(ZeltoSettingsSection section)
{
    switch (section) {
    case ZeltoSettingsSection::account:
        return QStringLiteral("Cuenta y sucursal");
    case ZeltoSettingsSection::sales:
        return QStringLiteral("Ventas y caja");
    case ZeltoSettingsSection::printing:
        return QStringLiteral("Tickets e impresora");
    case ZeltoSettingsSection::catalog:
        return QStringLiteral("Catálogo e impuestos");
    case ZeltoSettingsSection::team:
        return QStringLiteral("Cajas y operadores");
    case ZeltoSettingsSection::data:
        return QStringLiteral("Datos y respaldo");
    case ZeltoSettingsSection::kiosk:
        return QStringLiteral("Zuzud");
    case ZeltoSettingsSection::device:
        // Leaves the switch for the return below, so a title comes back on every path without a
        // default label.
        break;
    }
    return QStringLiteral("Este equipo");
}

QString searchTerms(ZeltoSettingsSection section)
{
    switch (section) {
    case ZeltoSettingsSection::account:
        return QStringLiteral("empresa conexión inicio sesión cambio negocio");
    case ZeltoSettingsSection::sales:
        return QStringLiteral(
            "pagos Clip Mercado Pago transferencia terminal efectivo turnos moneda cotizaciones descuentos");
    case ZeltoSettingsSection::printing:
        return QStringLiteral("térmica papel usb bluetooth TCP ESC POS marca logo comprobante recibo");
    case ZeltoSettingsSection::catalog:
        return QStringLiteral("productos servicios categorías subcategorías IVA zonas tasas reglas redondeo");
    case ZeltoSettingsSection::team:
        return QStringLiteral("administrador personal usuarios roles permisos invitar operadores");
    case ZeltoSettingsSection::data:
        return QStringLiteral("backup migración importar exportar pendientes conciliación restaurar");
    case ZeltoSettingsSection::kiosk:
        return QStringLiteral("autoservicio vincular dispositivos cupo");
    case ZeltoSettingsSection::device:
        break;
    }
    return QStringLiteral("tema apariencia claro oscuro sistema densidad cómodo compacto versión actualizaciones "
                          "instalador cámara lector escáner atajos");
}

bool matches(ZeltoSettingsSection section, const QString& query)
{
    const QString searched = title(section) + u' ' + searchTerms(section);
    // Any white space separates words, a run of it like one blank.
    QStringList tokens;
    // Collects the word being read. For "IVA  zonas" the first blank stores "IVA" and empties it,
    // and the second finds it empty and adds nothing.
    QString token;
    for (const QChar character : query) {
        if (character.isSpace()) {
            if (!token.isEmpty())
                tokens.append(std::exchange(token, QString()));
        } else {
            token.append(character);
        }
    }
    // The last word has no blank after it to store it.
    if (!token.isEmpty())
        tokens.append(token);
    // Every word must be found, in any order. With no words all_of is true, which is how a blank
    // query matches each section.
    return std::all_of(tokens.begin(), tokens.end(),
                       [&searched](const QString& word) { return ZeltoText::contains(searched, word); });
}

}  // namespace ZeltoSettingsSections
