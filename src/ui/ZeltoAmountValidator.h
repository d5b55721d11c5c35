#pragma once

#include <QValidator>

class QLineEdit;

// Lets a field hold only what ZeltoMoney::cents reads as an amount, or
// nothing yet: whole pesos of up to nine digits, then "." and up to two
// digits of cents. A key that would make anything else is refused as it is
// typed (the field's inputRejected), and so is a paste of such text.
class ZeltoAmountValidator final : public QValidator {
    Q_OBJECT

public:
    // What a refused key is answered with.
    static constexpr const char* kAmountOnly = "El importe admite solo cifras y hasta dos decimales, como 300.50.";

    explicit ZeltoAmountValidator(QObject* parent = nullptr) : QValidator(parent) {}

    // Gives `field` this validator, owned by the field.
    static void restrict(QLineEdit* field);

    State validate(QString& input, int& position) const override;
};
