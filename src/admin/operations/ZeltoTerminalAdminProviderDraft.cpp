/*
 * Turns the typed settings of a card-terminal provider into the JSON body that saves them.
 * encoded() checks the rules of the chosen provider before it builds its body, so a caller gets
 * either a complete body or an invalidValue exception. Trimming works on copies and leaves the
 * draft as typed. Typed credentials stay in the draft until clearCredentials(), and the debug
 * operator prints a fixed text instead of the fields.
 */
#include "admin/operations/ZeltoTerminalAdminProviderDraft.h"

#include <QSet>
#include <QUrl>

#include "admin/operations/ZeltoOperationSettingsError.h"
#include "platform/JsonValue.h"

using Draft = ZeltoTerminalAdminProviderDraft;
using Error = ZeltoOperationSettingsError;
using Provider = ZeltoConnectedTerminalProvider;

namespace {

// The trimmed credential, none when blank.
std::optional<QString> secret(const QString& text)
{
    // The limit counts what is left after trimming: 16000 characters pass, 16001 throw, and
    // surrounding blanks do not count.
    const QString trimmed = text.trimmed();
    if (trimmed.size() > 16000)
        throw Error::invalidValue(QStringLiteral("Revisa la longitud de la credencial."));
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A missing credential leaves its key out of the body altogether, rather than writing null or an
// empty string.
void putSecret(JsonValue::Object& body, const char* key, const std::optional<QString>& value)
{
    if (value)
        body.emplace_back(key, JsonValue(*value));
}

}  // namespace

bool isHTTPS(const QString& text)
{
    // The limit is in UTF-8 bytes, not characters: an "ñ" counts as two.
    if (text.toUtf8().size() > 4096)
        return false;
    // Blanks at either end fail too, which is why encoded() trims the address before it asks.
    for (const QChar c : text)
        if (c.isSpace())
            return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return false;
    // Even an empty user part ("https://@host") is a user part.
    const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
    qsizetype end = start;
    while (end < text.size() && text[end] != QLatin1Char('/') && text[end] != QLatin1Char('?') && text[end] != QLatin1Char('#'))
        ++end;
    return !text.mid(start, end - start).contains(QLatin1Char('@'));
}

QString Draft::rawValue(PrintMode mode)
{
    return mode == PrintMode::ticket ? QStringLiteral("ticket") : QStringLiteral("no_ticket");
}

std::optional<Draft::PrintMode> Draft::printMode(const QString& raw)
{
    // The match is exact, case included: "Ticket" gives nothing.
    for (const PrintMode mode : kPrintModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

QString Draft::title(PrintMode mode)
{
    return mode == PrintMode::ticket ? QStringLiteral("Imprimir en la terminal")
                                     : QStringLiteral("No imprimir en la terminal");
}

QByteArray Draft::encoded(Provider provider) const
{
    // Both providers send this credential, so its length is checked before any rule of their own.
    const auto webhook = secret(webhookSecret);
    JsonValue::Object body;
    if (provider == Provider::mercadoPago) {
        // Only an enabled provider needs a Terminal ID; a disabled one can be saved without it.
        const QString terminal = terminalID.trimmed();
        if (enabled && terminal.isEmpty())
            throw Error::invalidValue(QStringLiteral("Escribe el Terminal ID de Point."));
        // The Terminal ID is measured trimmed, the other four fields as typed, their blanks
        // included.
        for (const QString* field : {&userID, &storeID, &posID, &terminal, &terminalLabel})
            if (field->size() > 200)
                throw Error::invalidValue(QStringLiteral(
                    "Revisa los campos de Mercado Pago Point. El límite es de 200 caracteres por campo."));
        const auto token = secret(accessToken);
        body = {{"enabled", enabled},
                {"userId", JsonValue(userID)},
                {"storeId", JsonValue(storeID)},
                {"posId", JsonValue(posID)},
                {"terminalId", JsonValue(terminal)},
                {"terminalLabel", JsonValue(terminalLabel)},
                {"printOnTerminal", JsonValue(rawValue(printOnTerminal))}};
        putSecret(body, "accessToken", token);
        putSecret(body, "webhookSecret", webhook);
        return writeJsonBytes(JsonValue(std::move(body)));
    }

    // An empty address passes here and is refused further down only when the provider is enabled.
    const QString address = apiURL.trimmed();
    if (!address.isEmpty() && !isHTTPS(address))
        throw Error::invalidValue(QStringLiteral("Usa una dirección HTTPS válida para la API de Clip."));
    std::vector<ZeltoTerminalAdminClipDevice> devices = terminals;
    bool devicesValid = devices.size() <= 250;
    QSet<QString> serials;
    int defaults = 0;
    bool anyEnabled = false;
    for (auto& device : devices) {
        device.serialNumber = device.serialNumber.trimmed();
        // Serial numbers are compared after trimming: " A1 " and "A1" are duplicates, and the
        // second one makes the list invalid.
        devicesValid = devicesValid && !device.serialNumber.isEmpty() && device.serialNumber.size() <= 200
                       && (!device.label || device.label->size() <= 200) && !serials.contains(device.serialNumber);
        serials.insert(device.serialNumber);
        defaults += device.isDefault ? 1 : 0;
        anyEnabled = anyEnabled || device.enabled;
    }
    if (!devicesValid)
        throw Error::invalidValue(
            QStringLiteral("Escribe números de serie válidos y únicos para las terminales Clip."));
    // No default at all is accepted; two are not.
    if (defaults > 1)
        throw Error::invalidValue(QStringLiteral("Selecciona una sola terminal Clip predeterminada."));
    if (enabled && (address.isEmpty() || !anyEnabled))
        throw Error::invalidValue(QStringLiteral("Escribe la URL y habilita al menos una terminal Clip."));
    const auto key = secret(apiKey);
    const auto keySecret = secret(apiSecret);
    JsonValue::Array list;
    for (const auto& device : devices) {
        JsonValue::Object item{{"serialNumber", JsonValue(device.serialNumber)}};
        // An absent label leaves the key out, while an empty one is written as an empty text.
        if (device.label)
            item.emplace_back("label", JsonValue(*device.label));
        item.emplace_back("enabled", device.enabled);
        item.emplace_back("isDefault", device.isDefault);
        list.emplace_back(std::move(item));
    }
    body = {{"enabled", enabled}, {"apiUrl", JsonValue(address)}};
    putSecret(body, "apiKey", key);
    putSecret(body, "apiSecret", keySecret);
    putSecret(body, "webhookSecret", webhook);
    body.emplace_back("terminals", JsonValue(std::move(list)));
    return writeJsonBytes(JsonValue(std::move(body)));
}

void Draft::clearCredentials()
{
    for (QString* credential : {&apiKey, &apiSecret, &accessToken, &webhookSecret})
        credential->clear();
}

void Draft::setDefaultTerminal(qsizetype index, bool isDefault)
{
    if (index < 0 || size_t(index) >= terminals.size())
        return;
    // The other devices lose their mark whichever value is given: true for index 1 of three leaves
    // false, true, false.
    for (size_t i = 0; i < terminals.size(); ++i)
        terminals[i].isDefault = i == size_t(index) ? isDefault : false;
}

QDebug operator<<(QDebug debug, const ZeltoTerminalAdminProviderDraft&)
{
    // Restores the caller's quoting and spacing when the function returns, so the rest of its
    // output line is unaffected.
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << ZeltoTerminalAdminProviderDraft::kRedacted;
    return debug;
}
