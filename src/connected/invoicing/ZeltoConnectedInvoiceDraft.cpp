/*
 * Checks the shape of a composed invoice and writes it out as JSON. validate() goes through the
 * payment data, the receiver and the lines in that order and throws at the first group that fails,
 * so one message stands for its whole group. toJson() checks nothing itself, so a caller that
 * needs a valid body has to run validate() first. The RFC fingerprint is separate and normalises
 * its input, which validate() does not do.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceDraft.h"

#include <QRegularExpression>
#include <QUuid>

#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "connected/invoicing/ZeltoInvoiceCents.h"
#include "platform/ZeltoCrypto.h"

namespace {

const QString kPaymentMessage = QStringLiteral("Revisa la forma de pago, el método y el lugar de expedición.");
const QString kReceiverMessage = QStringLiteral("Completa los datos fiscales del receptor y revisa el correo.");
const QString kLinesMessage = QStringLiteral("Captura entre 1 y 200 conceptos.");

// The whole text, not a line of it: "$" alone would also pass a code
// followed by a line break.
bool whole(const char* pattern, const QString& text)
{
    // Unicode properties widen \s, so the e-mail pattern also refuses a no-break space, while
    // digits are spelled [0-9] and stay ASCII.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QString::fromUtf8(pattern)),
                                        QRegularExpression::UseUnicodePropertiesOption);
    return expression.match(text).hasMatch();
}

bool validFolio(const QString& folio)
{
    // 39 is the three characters of the prefix plus the 36 of a UUID with its hyphens.
    if (!folio.startsWith(QLatin1String("ZL-")) || folio.size() != 39)
        return false;
    const QUuid uuid = QUuid::fromString(QStringView(folio).mid(3));
    // Writing the parsed UUID back gives lower case, so a folio with upper-case hex digits parses
    // but fails this comparison.
    return folio == QStringLiteral("ZL-") + uuid.toString(QUuid::WithoutBraces);
}

bool validQuantity(const ZeltoDecimal& quantity)
{
    if (quantity.isZero() || quantity.isNegative())
        return false;
    // Rounded to six fraction digits it must stay the same number.
    const auto micro = quantity.scaledRounded(6);
    // The limit counts millionths: a quantity of 10000 becomes exactly 10,000,000,000 and still
    // passes.
    if (!micro || *micro > int64_t(10'000'000'000))
        return false;
    // The rounded value alone cannot show lost digits: 10000.0000001 rounds down to the limit, but
    // its seven digits after the point are refused here.
    const std::string text = quantity.toString();
    const auto point = text.find('.');
    return point == std::string::npos || text.size() - point - 1 <= 6;
}

bool validLine(const ZeltoConnectedInvoiceDraft::Line& line)
{
    // Lengths count UTF-16 units, so an emoji in the description takes two of the 1000.
    return validQuantity(line.quantity) && line.unitPriceCents >= 1 && line.unitPriceCents <= ZeltoInvoiceCents::kLargest
        && !line.description.isEmpty() && line.description.size() <= 1000 && !line.taxCategoryCode.isEmpty()
        && line.taxCategoryCode.size() <= 64 && whole("[0-9]{8}", line.productKey) && whole("[A-Z0-9]{2,3}", line.unitCode);
}

[[noreturn]] void refuse(const QString& message)
{
    throw ZeltoConnectedInvoiceError::invalidInput(message);
}

}  // namespace

void ZeltoConnectedInvoiceDraft::validate() const
{
    // PPD is accepted only with payment form 99, while PUE goes with any two digits. An absent
    // serie passes.
    const bool payment = validFolio(folio) && (!serie || serie->size() <= 25)
        && whole("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}", invoiceDate) && whole("[0-9]{2}", paymentForm)
        && (paymentMethod == QLatin1String("PUE") || paymentMethod == QLatin1String("PPD"))
        && (paymentMethod != QLatin1String("PPD") || paymentForm == QLatin1String("99")) && whole("[0-9]{5}", expeditionPlace);
    if (!payment)
        refuse(kPaymentMessage);
    // An RFC has 12 or 13 characters here, by three or four leading letters, and lower case is
    // refused. An absent e-mail passes, but a present one must match, so an empty string fails.
    const bool receiver = !customer.name.isEmpty() && customer.name.size() <= 254
        && whole("[A-ZÑ&]{3,4}[0-9]{6}[A-Z0-9]{3}", customer.rfc) && whole("[0-9]{3}", customer.taxRegime)
        && whole("[A-Z][0-9]{2}", customer.cfdiUse) && whole("[0-9]{5}", customer.fiscalAddress.postalCode)
        && (!customer.email || (customer.email->size() <= 254 && whole("[^\\s@]+@[^\\s@]+\\.[^\\s@]+", *customer.email)));
    if (!receiver)
        refuse(kReceiverMessage);
    if (lines.empty() || lines.size() > 200)
        refuse(kLinesMessage);
    for (size_t index = 0; index < lines.size(); ++index) {
        // The message counts from one: a fault in lines[0] is reported as concept 1.
        if (!validLine(lines[index]))
            refuse(QStringLiteral("Revisa cantidad, importe, claves SAT y tratamiento fiscal del concepto ")
                   + QString::number(index + 1) + u'.');
    }
}

JsonValue ZeltoConnectedInvoiceDraft::toJson() const
{
    JsonValue::Object customerJson{{"name", customer.name}, {"rfc", customer.rfc}};
    // The e-mail sits between rfc and taxRegime when present, which is why the object is filled in
    // steps.
    if (customer.email)
        customerJson.emplace_back("email", *customer.email);
    customerJson.emplace_back("taxRegime", customer.taxRegime);
    customerJson.emplace_back("cfdiUse", customer.cfdiUse);
    customerJson.emplace_back("fiscalAddress", JsonValue(JsonValue::Object{{"postalCode", customer.fiscalAddress.postalCode}}));

    JsonValue::Array linesJson;
    linesJson.reserve(lines.size());
    for (const Line& line : lines) {
        // The quantity is handed over as decimal text, not as a double, so 0.1 keeps its exact
        // digits.
        linesJson.emplace_back(JsonValue::Object{{"description", line.description},
                                                 {"quantity", JsonValue::number(line.quantity.toString())},
                                                 {"unitPriceCents", line.unitPriceCents},
                                                 {"productKey", line.productKey},
                                                 {"unitCode", line.unitCode},
                                                 {"taxCategoryCode", line.taxCategoryCode}});
    }

    JsonValue::Object members;
    if (serie)
        members.emplace_back("serie", *serie);
    members.emplace_back("folio", folio);
    members.emplace_back("invoiceDate", invoiceDate);
    members.emplace_back("currency", currency);
    members.emplace_back("paymentForm", paymentForm);
    members.emplace_back("paymentMethod", paymentMethod);
    members.emplace_back("expeditionPlace", expeditionPlace);
    members.emplace_back("customer", JsonValue(std::move(customerJson)));
    members.emplace_back("lines", JsonValue(std::move(linesJson)));
    members.emplace_back("observations", observations);
    return JsonValue(std::move(members));
}

QString zeltoInvoiceRFCFingerprint(const QString& rfc)
{
    // Trimming and capitals come before hashing, so " abc010101ab1" and "ABC010101AB1" share a
    // fingerprint. Changing either step would stop new fingerprints from matching ones already
    // kept.
    return QString::fromStdString(ZeltoCrypto::sha256Hex(rfc.trimmed().toUpper().toUtf8()));
}
