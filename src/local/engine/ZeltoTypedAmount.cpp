/*
 * Reads an amount as a cashier writes it. Each check in read() ends with the message for the fault
 * it finds, so their order decides what the cashier is told. cents() keeps only the number, while
 * cashReceived() throws the message.
 */
#include "local/engine/ZeltoTypedAmount.h"

#include <QRegularExpression>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoLocalText.h"

namespace {

// What keeps a text from being an amount, as the cashier is told it.
constexpr const char16_t* kEmpty = u"Ingresa el efectivo recibido.";
constexpr const char16_t* kNotDigits = u"Escribe el efectivo recibido con cifras, por ejemplo 1,500.50.";
constexpr const char16_t* kCommas = u"Revisa las comas del efectivo recibido: separan los miles, como en 1,500.50.";
constexpr const char16_t* kDecimals = u"El efectivo recibido admite hasta dos decimales.";
constexpr const char16_t* kTooLarge = u"El efectivo recibido no puede pasar de $999,999,999.99.";

// Either the cents are set or the problem is, never both; cashReceived() relies on it when it
// throws.
struct Reading {
    std::optional<int64_t> cents;
    const char16_t* problem = nullptr;
};

bool isDigit(QChar c)
{
    // QChar::isDigit would also accept the digits of other scripts.
    return c >= u'0' && c <= u'9';
}

Reading read(const QString& typed)
{
    QString text = ZeltoLocalText::trimmed(typed);
    if (text.startsWith(u'$'))
        text = ZeltoLocalText::trimmed(text.mid(1));
    if (text.isEmpty())
        return {std::nullopt, kEmpty};
    for (const QChar c : text)
        if (!isDigit(c) && c != u',' && c != u'.')
            return {std::nullopt, kNotDigits};

    const qsizetype dot = text.indexOf(u'.');
    // Refuses a leading point (".50") and a second one ("1.2.3").
    if (dot == 0 || (dot > 0 && text.indexOf(u'.', dot + 1) > 0))
        return {std::nullopt, kNotDigits};
    QString whole = dot < 0 ? text : text.left(dot);
    const QString decimals = dot < 0 ? QString() : text.mid(dot + 1);
    // Comes before the length check, so "1.500,50" is told about its commas and not about its
    // decimals.
    if (decimals.contains(u','))
        return {std::nullopt, kCommas};
    if (decimals.size() > 2)
        return {std::nullopt, kDecimals};
    if (whole.contains(u',')) {
        // "1,500" and "12,345,678" match; "15,00" and "1500,000" do not.
        static const QRegularExpression grouped(QStringLiteral("\\A[0-9]{1,3}(,[0-9]{3})+\\z"));
        if (!grouped.match(whole).hasMatch())
            return {std::nullopt, kCommas};
        whole.remove(u',');
    }
    // The form is settled by now, so a refusal here is told as an amount too large. "1,500.50"
    // arrives as "1500.50".
    const std::optional<int64_t> cents = ZeltoMoney::cents(dot < 0 ? whole : whole + u'.' + decimals);
    return {cents, cents ? nullptr : kTooLarge};
}

}  // namespace

namespace ZeltoTypedAmount {

std::optional<int64_t> cents(const QString& text)
{
    return read(text).cents;
}

int64_t cashReceived(const QString& text)
{
    const Reading reading = read(text);
    if (!reading.cents)
        throw ZeltoError::invalid(QString::fromUtf16(reading.problem));
    return *reading.cents;
}

}  // namespace ZeltoTypedAmount
