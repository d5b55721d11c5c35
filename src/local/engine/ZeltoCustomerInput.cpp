/*
 * Turns the editor's typed texts into a customer record and back. A customer fills the fields with
 * absent texts as empty ones, validated() returns a trimmed copy or throws, and customer() builds
 * the record from the fields as they stand. Call customer() on what validated() returned, since it
 * neither trims nor checks.
 */
#include "local/engine/ZeltoCustomerInput.h"

#include <QRegularExpression>

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoLocalText.h"

namespace {

std::optional<QString> presentText(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

const QRegularExpression& emailPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(?:[A-Za-z0-9_'+-]+\\.)*[A-Za-z0-9_'+-]*[A-Za-z0-9_+-]@(?:[A-Za-z0-9][A-Za-z0-9-]*\\.)+[A-Za-z]{2,}\\z"));
    return pattern;
}

}  // namespace

ZeltoCustomerInput::ZeltoCustomerInput(const std::optional<ZeltoCustomer>& customer)
{
    if (!customer)
        return;
    name = customer->name;
    email = customer->email.value_or(QString());
    phone = customer->phone.value_or(QString());
    whatsapp = customer->whatsapp.value_or(QString());
    address = customer->address.value_or(QString());
}

ZeltoCustomerInput ZeltoCustomerInput::validated() const
{
    ZeltoCustomerInput copy;
    copy.name = ZeltoLocalText::trimmed(name);
    copy.email = ZeltoLocalText::trimmed(email);
    copy.phone = ZeltoLocalText::trimmed(phone);
    copy.whatsapp = ZeltoLocalText::trimmed(whatsapp);
    copy.address = ZeltoLocalText::trimmed(address);

    // Lengths are measured after trimming, so a name of blanks alone counts as empty.
    if (copy.name.isEmpty() || copy.name.size() > 160)
        throw ZeltoError::invalid(QStringLiteral("Escribe un nombre de hasta 160 caracteres."));
    if (!copy.email.isEmpty() && !emailPattern().match(copy.email).hasMatch())
        throw ZeltoError::invalid(QStringLiteral("Revisa la dirección de correo."));
    if (copy.phone.size() > 40 || copy.whatsapp.size() > 40)
        throw ZeltoError::invalid(QStringLiteral("El teléfono y WhatsApp admiten hasta 40 caracteres cada uno."));
    if (copy.address.size() > 500)
        throw ZeltoError::invalid(QStringLiteral("La dirección admite hasta 500 caracteres."));
    return copy;
}

ZeltoCustomer ZeltoCustomerInput::customer(const QString& id) const
{
    ZeltoCustomer record;
    record.id = id;
    record.name = name;
    record.email = presentText(email);
    record.phone = presentText(phone);
    record.whatsapp = presentText(whatsapp);
    record.address = presentText(address);
    return record;
}

// Only the id decides, so other fields may differ.
bool isPublic(const ZeltoCustomer& customer)
{
    return customer.id == ZeltoCustomer::general().id;
}
