#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"

#include <QRegularExpression>

#include "connected/invoicing/ZeltoConnectedInvoiceError.h"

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

const JsonValue& object(const JsonValue& value)
{
    if (!value.isObject())
        refuse();
    return value;
}

const JsonValue& required(const JsonValue& object, std::string_view key)
{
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
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return uuid.match(text).hasMatch();
}

}  // namespace ZeltoConnectedInvoiceWire
