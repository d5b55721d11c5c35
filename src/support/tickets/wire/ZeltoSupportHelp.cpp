/*
 * Turns the service's help and contact replies into records and builds the links the screens may
 * open. Both decoders go through decodeWhole, which hands the root to the readJson overload of the
 * wanted type. The link builders return nothing for text that does not fit, so a caller has to
 * handle the empty case.
 */
#include "support/tickets/wire/ZeltoSupportHelp.h"

#include <QRegularExpression>

#include "platform/JsonStreamReader.h"

namespace {

// The reader works on the body's own bytes, which outlive it here. finish() runs before the
// return, so a value is handed out only once the reader has accepted the end of the body.
template <class T>
T decodeWhole(const QByteArray& body)
{
    JsonStreamReader reader(std::string_view(body.constData(), size_t(body.size())));
    T value;
    readJson(reader.root(), ZeltoJsonPath(), value);
    reader.finish();
    return value;
}

}  // namespace

ZeltoSupportHelp ZeltoSupportHelp::decode(const QByteArray& body)
{
    return decodeWhole<ZeltoSupportHelp>(body);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportHelp& value)
{
    ZeltoJsonRead::object(json, path, {{"categories", value.categories}, {"articles", value.articles}});
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportHelp::Category& value)
{
    ZeltoJsonRead::object(json, path, {{"documentId", value.documentId}, {"name", value.name}, {"slug", value.slug}});
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportHelp::Article& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"documentId", value.documentId},
                           {"title", value.title},
                           {"excerpt", value.excerpt},
                           {"content", value.content},
                           {"category", value.category}});
}

ZeltoSupportContact ZeltoSupportContact::decode(const QByteArray& body)
{
    return decodeWhole<ZeltoSupportContact>(body);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoSupportContact& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"email", value.email},
                           {"hours", value.hours},
                           {"whatsapp", value.whatsapp},
                           {"commercialEmail", value.commercialEmail}});
}

std::optional<QUrl> ZeltoSupportContact::emailURL(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}$"));
    if (!pattern.match(address).hasMatch())
        return std::nullopt;
    const QUrl url(QStringLiteral("mailto:") + address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> ZeltoSupportContact::whatsAppURL(const QString& value)
{
    const QUrl url(value, QUrl::StrictMode);
    const QString host = url.host().toLower();
    if (url.isValid() && url.scheme() == QLatin1String("https")
        && (host == QLatin1String(ZELTO_CHAT_SHORT_HOST) || host == QLatin1String(ZELTO_CHAT_API_HOST))) {
        // A port of -1 means that none was written. A link with a user, a password or an explicit
        // port, even 443, gives nothing and is not tried as a phone number.
        if (!url.userName().isEmpty() || !url.password().isEmpty() || url.port() != -1)
            return std::nullopt;
        return url;
    }
    // Other links end here, since the pattern admits no letters; digits are never picked out of
    // ordinary text.
    static const QRegularExpression phone(QStringLiteral("^\\+?[0-9() .\\-]+$"));
    if (!phone.match(value).hasMatch())
        return std::nullopt;
    // Reduces the number to its digits: +52 (55) 1234-5678 becomes 525512345678, whose 12 digits
    // are within the limits, while 123-4567 has 7 and is refused.
    QString digits;
    for (const QChar c : value)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    if (digits.size() < 8 || digits.size() > 15)
        return std::nullopt;
    return QUrl(QStringLiteral("https://") + QLatin1String(ZELTO_CHAT_SHORT_HOST) + QLatin1Char('/') + digits);
}

QUrl zeltoSupportStatusPage()
{
    return QUrl(QStringLiteral("https://") + QLatin1String(ZELTO_STATUS_PAGE_HOST) + QStringLiteral("/health"));
}
