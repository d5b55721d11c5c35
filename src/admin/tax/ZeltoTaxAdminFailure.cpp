/*
 * Turns a service reply into either its own bytes or a thrown failure. For a status outside 2xx
 * the body is read leniently for a text and a code, and a body that does not parse simply yields
 * neither. The text reaches the operator for a 4xx alone, while status and code are kept in both
 * cases, so that isDefinitiveRejection can judge the write later.
 */
#include "admin/tax/ZeltoTaxAdminFailure.h"

#include "platform/JsonValue.h"
#include "platform/ZeltoText.h"

namespace {

constexpr const char* kUnconfirmed = "Quembino no confirmó la operación.";
constexpr qsizetype kMessageCharacters = 250;

struct ErrorBody {
    QString error;
    std::optional<QString> code;
};

// Anything but an object whose two keys, when present, are texts reads as
// no text and no code.
ErrorBody errorBody(const QByteArray& data)
{
    try {
        const JsonValue json = parseJson(data);
        if (!json.isObject())
            return {};
        ErrorBody body;
        for (const char* key : {"error", "code"}) {
            const JsonValue* value = json.find(key);
            if (!value || value->isNull())
                continue;
            // One key of the wrong type discards the other too: {"error":"x","code":5} yields no
            // text.
            if (!value->isString())
                return {};
            (std::string_view(key) == "error" ? body.error : body.code.emplace()) = value->toQString();
        }
        return body;
    } catch (const JsonError&) {
        return {};
    }
}

}  // namespace

// m_what reads the member because the parameter is already moved from, which relies on m_message
// being declared before it.
ZeltoTaxAdminFailure::ZeltoTaxAdminFailure(QString message, std::optional<int> status, std::optional<QString> code)
    : m_message(std::move(message)), m_status(status), m_code(std::move(code)), m_what(m_message.toUtf8())
{
}

QByteArray ZeltoTaxAdminFailure::validated(const QByteArray& data, int status)
{
    if (status >= 200 && status <= 299)
        return data;
    const ErrorBody body = errorBody(data);
    const QString text = body.error.trimmed();
    const bool clientError = status >= 400 && status <= 499;
    const QString message = clientError && !text.isEmpty() ? ZeltoText::leadingCharacters(text, kMessageCharacters)
                                                           : QString::fromUtf8(kUnconfirmed);
    throw ZeltoTaxAdminFailure(message, status, body.code);
}

bool ZeltoTaxAdminFailure::isDefinitiveRejection() const
{
    if (!m_status || *m_status < 400 || *m_status > 499)
        return false;
    if (*m_status == 408 || *m_status == 425 || *m_status == 429)
        return false;
    // An absent code differs from both texts, so a plain 404 counts as definitive.
    return m_code != QStringLiteral("SCOPE_CHANGED") && m_code != QStringLiteral("CATALOG_WRITE_UNCERTAIN");
}
