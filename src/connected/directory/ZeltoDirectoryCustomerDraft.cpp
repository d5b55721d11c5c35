/*
 * Carries a customer through an edit as form text: it is filled from an existing customer, turned
 * into the request body, and compared with the customer read back afterwards. Sending and
 * comparing take their contact and address values from the same trimming helpers, so stripped
 * blanks never count as a difference. payload and matches need the same canSetCredit and canSetTax
 * for one save; otherwise matches would judge a field that was never sent.
 */
#include "connected/directory/ZeltoDirectoryCustomerDraft.h"

#include <array>
#include <utility>

#include <QRegularExpression>

#include "domain/ZeltoDecimal.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "platform/JsonValue.h"

namespace {

using Pairs = std::array<std::pair<const char*, QString>, 5>;

// The order is relied on: payload and matches pick first name, last name, email and WhatsApp by
// position 0, 1, 2 and 4 or by walking the array, so a reordering must be carried into both.
Pairs contact(const ZeltoDirectoryCustomerDraft& draft)
{
    return {{{"firstName", draft.firstName.trimmed()},
             {"lastName", draft.lastName.trimmed()},
             {"email", draft.email.trimmed()},
             {"phone", draft.phone.trimmed()},
             {"whatsapp", draft.whatsapp.trimmed()}}};
}

// Must keep the order of `held` in matches, which compares the two arrays index by index.
Pairs addressCustomerDraft(const ZeltoDirectoryCustomerDraft& draft)
{
    return {{{"street", draft.street.trimmed()},
             {"city", draft.city.trimmed()},
             {"state", draft.state.trimmed()},
             {"postal_code", draft.postalCode.trimmed()},
             {"country", draft.country.trimmed()}}};
}

const QString kNames = QStringLiteral("Captura el nombre y los apellidos. Cada campo admite hasta 255 caracteres.");

}  // namespace

ZeltoDirectoryCustomerDraft::ZeltoDirectoryCustomerDraft(const std::optional<ZeltoDirectoryCustomer>& customer)
{
    if (!customer)
        return;
    firstName = customer->firstName.value_or(QString());
    lastName = customer->lastName.value_or(QString());
    email = customer->email.value_or(QString());
    phone = customer->phone.value_or(QString());
    whatsapp = customer->whatsapp.value_or(QString());
    if (const auto& a = customer->address) {
        street = a->street.value_or(QString());
        city = a->city.value_or(QString());
        state = a->state.value_or(QString());
        postalCode = a->postal_code.value_or(QString());
        country = a->country.value_or(QString());
    }
    creditLimit = ZeltoMoney::input(customer->credit_limit.value_or(0));
    // Any type other than "business", an absent one included, becomes "consumer", and payload
    // sends that when canSetTax is set.
    fiscalType = customer->tax_customer_type == QStringLiteral("business") ? QStringLiteral("business")
                                                                            : QStringLiteral("consumer");
    taxExempt = customer->tax_exempt.value_or(false);
}

QByteArray ZeltoDirectoryCustomerDraft::payload(const QString& branchID, bool canSetCredit, bool canSetTax) const
{
    const Pairs names = contact(*this);
    const Pairs place = addressCustomerDraft(*this);
    // Checked after trimming, so a name made only of blanks counts as missing.
    if (names[0].second.isEmpty() || names[1].second.isEmpty())
        throw ZeltoError::invalid(kNames);
    // Address fields share this limit and its message. size() counts UTF-16 units, so an emoji
    // outside the basic plane takes two.
    for (const Pairs* pairs : {&names, &place})
        for (const auto& [key, value] : *pairs)
            if (value.size() > kLongestText)
                throw ZeltoError::invalid(kNames);
    static const QRegularExpression mail(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    if (!names[2].second.isEmpty() && !mail.match(names[2].second).hasMatch())
        throw ZeltoError::invalid(QStringLiteral("Revisa el correo electrónico."));

    JsonValue body = JsonValue::emptyObject();
    // Empty values are written too, so a field the operator cleared reaches the service as an
    // empty string.
    for (const auto& [key, value] : names)
        body.set(key, value);
    body.set("branch", branchID);
    JsonValue where = JsonValue::emptyObject();
    for (const auto& [key, value] : place)
        where.set(key, value);
    body.set("address", std::move(where));
    if (canSetCredit) {
        // An empty limit is sent as 0, while text that is not an amount throws. The request
        // carries pesos under creditLimit, but the customer holds cents under credit_limit, which
        // is why matches compares in cents.
        int64_t cents = 0;
        if (!creditLimit.isEmpty()) {
            const auto parsed = ZeltoMoney::cents(creditLimit);
            if (!parsed)
                throw ZeltoError::invalid(QStringLiteral("Revisa el límite de crédito."));
            cents = *parsed;
        }
        // Pesos as the shortest exact decimal: 150 cents go out as 1.5.
        const std::string pesos = JsonValue::decimal(cents, 2).numberText();
        body.set("creditLimit", JsonValue::number(ZeltoDecimal::parse(pesos)->toString()));
    }
    if (canSetTax) {
        body.set("tax_customer_type", fiscalType);
        body.set("tax_exempt", taxExempt);
    }
    return writeJsonBytes(body);
}

QString ZeltoDirectoryCustomerDraft::phoneNumber(const QString& text)
{
    QString digits;
    // Only ASCII digits are kept, so "+52 55 1234 5678" and "0052 55 1234 5678" both become
    // 525512345678. Text without digits gives an empty string, equal to an absent number.
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits.at(zeros) == QLatin1Char('0'))
        ++zeros;
    digits = digits.mid(zeros);
    // Of a longer number only the last 15 digits count. The zeros were stripped before this cut,
    // so a zero that it leaves in front stays.
    return digits.size() > 15 ? digits.right(15) : digits;
}

bool ZeltoDirectoryCustomerDraft::matches(const ZeltoDirectoryCustomer& customer, bool canSetCredit,
                                          bool canSetTax) const
{
    const Pairs names = contact(*this);
    // Both names must be present in the customer, whereas an absent email counts as empty.
    if (!customer.firstName || *customer.firstName != names[0].second)
        return false;
    if (!customer.lastName || *customer.lastName != names[1].second)
        return false;
    if (customer.email.value_or(QString()) != names[2].second)
        return false;
    // Phones are sent as typed but compared by digits, so a service that reformats them still
    // matches.
    if (phoneNumber(phone) != phoneNumber(customer.phone.value_or(QString())))
        return false;
    if (phoneNumber(whatsapp) != phoneNumber(customer.whatsapp.value_or(QString())))
        return false;
    // A customer without an address equals a draft whose five address fields are blank.
    const ZeltoDirectoryCustomer::Address read = customer.address.value_or(ZeltoDirectoryCustomer::Address{});
    const std::array<QString, 5> held{read.street.value_or(QString()), read.city.value_or(QString()),
                                      read.state.value_or(QString()), read.postal_code.value_or(QString()),
                                      read.country.value_or(QString())};
    const Pairs place = addressCustomerDraft(*this);
    for (size_t i = 0; i < place.size(); ++i)
        if (held[i] != place[i].second)
            return false;
    if (canSetCredit && ZeltoMoney::cents(creditLimit).value_or(0) != customer.credit_limit.value_or(0))
        return false;
    // The tax type has to be present and equal, while an absent exemption counts as false.
    if (canSetTax
        && (!customer.tax_customer_type || *customer.tax_customer_type != fiscalType
            || customer.tax_exempt.value_or(false) != taxExempt))
        return false;
    return true;
}
