/*
 * Checks that a payment settles an order total exactly, sums its parts, and converts methods to
 * and from their stored names. One name table links Method to text and, through that text, to
 * ZeltoTender, so JSON, titles and the method check in validated all rest on it. changeCents and
 * cashCents check nothing themselves; their results are bounded and non-negative once validated
 * has passed.
 */
#include "domain/ZeltoPayment.h"

#include "domain/ZeltoError.h"
#include "platform/ZeltoText.h"

namespace {

// Indexed by the enum's numeric value, so the order must follow Method; moving an entry would
// change the meaning of stored payments.
constexpr std::array<std::string_view, 4> kMethodRaw{"cash", "card", "transfer", "mixed"};

constexpr qsizetype kMinTransferReference = 3;
constexpr qsizetype kMaxTransferReference = 64;
constexpr qsizetype kMaxReference = 100;

[[noreturn]] void refuse(const char16_t* message)
{
    throw ZeltoError::invalid(QString::fromUtf16(message));
}

}  // namespace

// In a validated payment only cash adds to this: 50000 received for an amount of 35000 gives
// 15000, and the other tenders give 0. For that same part cashCents counts 35000.
int64_t ZeltoPayment::changeCents() const
{
    int64_t sum = 0;
    for (const ZeltoPaymentPart& part : parts)
        sum += part.changeCents();
    return sum;
}

int64_t ZeltoPayment::cashCents() const
{
    int64_t sum = 0;
    for (const ZeltoPaymentPart& part : parts)
        if (part.tender == ZeltoTender::cash)
            sum += part.amountCents;
    return sum;
}

void ZeltoPayment::validated(int64_t totalCents) const
{
    // The shape is settled first. Parts of a mixed payment may repeat a tender; any other method
    // needs exactly one part of its own tender. The size test must stay ahead of front(), which is
    // undefined on an empty vector.
    if (method == Method::mixed) {
        if (parts.size() < kMinMixedParts || parts.size() > kMaxMixedParts)
            refuse(u"El pago mixto admite de 2 a 12 partes.");
    } else if (parts.size() != 1 || parts.front().tender != tender(method)) {
        refuse(u"El medio de cobro no corresponde al importe asignado.");
    }

    for (const ZeltoPaymentPart& part : parts) {
        if (part.amountCents < 0 || part.amountCents > kMaxAmountCents || part.receivedCents < 0
            || part.receivedCents > kMaxAmountCents)
            refuse(u"Revisa el importe de cada parte del cobro.");
        // A zero amount is accepted only as the single part of an order whose total is 0.
        if (part.amountCents == 0 && (totalCents != 0 || method == Method::mixed))
            refuse(u"Revisa el importe de cada parte del cobro.");
        if (part.tender != ZeltoTender::cash) {
            if (part.receivedCents != part.amountCents)
                refuse(u"Solo el efectivo puede generar cambio.");
            if (part.tender == ZeltoTender::transfer && part.amountCents > 0) {
                // Trimmed before counting, so spaces cannot pad a two-character reference up to
                // the minimum. A transfer of 0 skips this test.
                const qsizetype length = ZeltoText::characterCount(part.reference.trimmed());
                if (length < kMinTransferReference || length > kMaxTransferReference)
                    refuse(u"Indica una referencia de transferencia de 3 a 64 caracteres.");
            }
        } else if (part.receivedCents < part.amountCents) {
            refuse(u"El efectivo recibido no cubre el importe asignado.");
        }
        // Applies to every tender and counts the untrimmed text, so a 60-character transfer
        // reference with 50 spaces around it passes the test above and is refused here.
        if (ZeltoText::characterCount(part.reference) > kMaxReference)
            refuse(u"La referencia supera el largo permitido.");
    }

    // At most 12 parts of at most 10^12 each: no overflow.
    int64_t sum = 0;
    for (const ZeltoPaymentPart& part : parts)
        sum += part.amountCents;
    // Amounts are summed, not money received: 30000 in cash and 20000 by card settle 50000
    // whatever cash was handed over.
    if (sum != totalCents)
        refuse(u"Los importes deben sumar exactamente el total de la orden.");
}

std::string_view rawValue(ZeltoPayment::Method method)
{
    return kMethodRaw[size_t(method)];
}

template <>
std::optional<ZeltoPayment::Method> fromRaw<ZeltoPayment::Method>(std::string_view raw)
{
    return rawLookup<ZeltoPayment::Method>(kMethodRaw, raw);
}

// The match goes through the raw name and not the numeric value, so the two enums may be ordered
// differently but must spell shared names alike.
std::optional<ZeltoTender> tender(ZeltoPayment::Method method)
{
    return fromRaw<ZeltoTender>(rawValue(method));
}

QString title(ZeltoPayment::Method method)
{
    const std::optional<ZeltoTender> own = tender(method);
    return own ? title(*own) : QStringLiteral("Pago mixto");
}

void writeJson(JsonStreamWriter& json, ZeltoPayment::Method method)
{
    json.string(rawValue(method));
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoPayment::Method& value)
{
    value = ZeltoJsonRead::rawValue<ZeltoPayment::Method>(json, path);
}

void writeJson(JsonStreamWriter& json, const ZeltoPaymentPart& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("tender", value.tender);
    out.add("amountCents", value.amountCents);
    out.add("receivedCents", value.receivedCents);
    out.add("reference", value.reference);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoPaymentPart& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"tender", value.tender},
                           {"amountCents", value.amountCents},
                           {"receivedCents", value.receivedCents},
                           {"reference", value.reference}});
}

void writeJson(JsonStreamWriter& json, const ZeltoPayment& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("method", value.method);
    out.add("parts", value.parts);
}

// validated is not called here, so a payment read back still has to be checked against its order's
// total.
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoPayment& value)
{
    ZeltoJsonRead::object(json, path, {{"method", value.method}, {"parts", value.parts}});
}
