/*
 * Reads the bodies of invoicing replies in two ways. parsed() makes a whole JsonValue tree, from
 * which the member readers take typed values; listed() walks the bytes with a stream reader and
 * builds no tree. The member readers stack: the required ones go through required(), which checks
 * through object() that it was given an object, and a mismatch ends in refuse(). A caller
 * therefore sees the same invalidResponse whatever was wrong, except from rejection(), which turns
 * it into an empty result.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"

#include <QRegularExpression>

#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "platform/JsonStreamReader.h"

namespace ZeltoConnectedInvoiceWire {

void refuse()
{
    throw ZeltoConnectedInvoiceError::make(ZeltoConnectedInvoiceError::Case::invalidResponse);
}

JsonValue parsed(const QByteArray& body)
{
    try {
        return parseJson(body);
    } catch (const JsonError&) {
        refuse();
    }
}

// Hands back its own argument, so the reference is good only as long as the caller's value. The
// readers below rest on the same rule wherever they return a reference.
const JsonValue& object(const JsonValue& value)
{
    if (!value.isObject())
        refuse();
    return value;
}

const JsonValue& required(const JsonValue& object, std::string_view key)
{
    // The parameter hides the function of the same name, hence the qualified call.
    const JsonValue* member = ZeltoConnectedInvoiceWire::object(object).find(key);
    if (!member || member->isNull())
        refuse();
    return *member;
}

std::optional<QString> optionalText(const JsonValue& object, std::string_view key)
{
    const JsonValue* member = ZeltoConnectedInvoiceWire::object(object).find(key);
    if (!member || member->isNull())
        return std::nullopt;
    if (!member->isString())
        refuse();
    return member->toQString();
}

QString requiredText(const JsonValue& object, std::string_view key)
{
    const JsonValue& member = required(object, key);
    if (!member.isString())
        refuse();
    return member.toQString();
}

std::optional<bool> optionalBool(const JsonValue& object, std::string_view key)
{
    const JsonValue* member = ZeltoConnectedInvoiceWire::object(object).find(key);
    if (!member || member->isNull())
        return std::nullopt;
    if (!member->isBool())
        refuse();
    return member->toBool();
}

bool requiredBool(const JsonValue& object, std::string_view key)
{
    const JsonValue& member = required(object, key);
    if (!member.isBool())
        refuse();
    return member.toBool();
}

ZeltoConnectedInvoiceProvider provider(const JsonValue& value)
{
    if (!value.isString())
        refuse();
    const auto known = ZeltoConnectedInvoiceProviders::fromRaw(value.toQString());
    if (!known)
        refuse();
    return *known;
}

ZeltoConnectedInvoiceProvider requiredProvider(const JsonValue& object, std::string_view key)
{
    return provider(required(object, key));
}

const JsonValue::Array& requiredArray(const JsonValue& object, std::string_view key)
{
    const JsonValue& member = required(object, key);
    if (!member.isArray())
        refuse();
    return member.array();
}

bool isUUID(const QString& text)
{
    // Compiled once, at the first call. The anchored pattern must match the whole text, so a UUID
    // with a space or a line break after it does not count.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return uuid.match(text).hasMatch();
}

// One member of a wrong type empties the whole result: with "error" a text and "code" the number
// 5, optionalText() refuses the code and the error text is lost too. An object with none of the
// three members gives a Rejection whose members are all empty.
std::optional<Rejection> rejection(const QByteArray& body)
{
    try {
        const JsonValue json = parsed(body);
        return Rejection{optionalText(json, "error"), optionalText(json, "code"), optionalBool(json, "issuanceUncertain")};
    } catch (const ZeltoConnectedInvoiceError&) {
        return std::nullopt;
    }
}

std::vector<ZeltoConnectedInvoiceSummary> listed(const QByteArray& body, ZeltoConnectedInvoiceProvider provider)
{
    using Type = JsonValue::Type;
    // Read straight from the bytes: a month's list holds thousands of rows.
    std::vector<ZeltoConnectedInvoiceSummary> rows;
    std::optional<ZeltoConnectedInvoiceProvider> answered;
    // These tell a list that is there but empty from one that is missing, as `rows` is empty in
    // both cases. They also make the first "data" and the first "items" count; later ones are
    // skipped.
    bool data = false, items = false;
    try {
        JsonStreamReader reader(std::string_view(body.constData(), size_t(body.size())));
        JsonStreamReader::Value& root = reader.root();
        if (root.type() != Type::Object)
            refuse();
        root.members([&](std::string_view key, JsonStreamReader::Value& value) {
            if (key == "provider" && !answered) {
                if (value.type() != Type::String)
                    refuse();
                const std::string_view raw = value.string();
                answered = ZeltoConnectedInvoiceProviders::fromRaw(QString::fromUtf8(raw));
                if (!answered)
                    refuse();
            } else if (key == "data" && !data) {
                data = true;
                if (value.type() != Type::Object)
                    refuse();
                value.members([&](std::string_view member, JsonStreamReader::Value& page) {
                    if (member != "items" || items)
                        return;
                    items = true;
                    rows = ZeltoConnectedInvoiceSummary::listFromStream(page, size_t(body.size()));
                });
            }
        });
        reader.finish();
    } catch (const JsonError&) {
        refuse();
    } catch (const ZeltoConnectedInvoiceError&) {
        refuse();
    }
    // Judged after the walk because "provider" may come after "data" in the reply. An `answered`
    // still empty differs from any provider, so a reply that names none is refused here as well.
    if (!data || !items || answered != provider)
        refuse();
    return rows;
}

}  // namespace ZeltoConnectedInvoiceWire
