#include "ui/ZeltoAmountValidator.h"

#include <QLineEdit>

#include "domain/ZeltoMoney.h"

void ZeltoAmountValidator::restrict(QLineEdit* field)
{
    field->setValidator(new ZeltoAmountValidator(field));
}

QValidator::State ZeltoAmountValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return Intermediate;
    // Blanks around an amount read, but none is typed into this field.
    return input == input.trimmed() && ZeltoMoney::cents(input) ? Acceptable : Invalid;
}
