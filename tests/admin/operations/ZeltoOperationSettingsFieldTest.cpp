/*
 * Checks how one settings field turns what was entered into the value that is stored. Number texts
 * are scaled to stored units or refused with a sentence naming the field, selects are matched
 * against their options, and toggles fall back to false where a text field throws. One helper
 * builds the fields with the same title, so the expected sentences can be written out in full.
 */
#include <gtest/gtest.h>

#include "admin/operations/ZeltoOperationSettingsError.h"
#include "admin/operations/ZeltoOperationSettingsField.h"

namespace {

using Field = ZeltoOperationSettingsField;
using Kind = ZeltoOperationSettingsKind;
using Value = ZeltoOperationSettingsValue;
using Error = ZeltoOperationSettingsError;

// A null limit leaves the member unset. A field without a maximum then falls back to a default
// one, as the rows for it below show.
Field field(Kind kind, const char* minimum = nullptr, const char* maximum = nullptr)
{
    Field made;
    made.key = QStringLiteral("amount");
    made.title = QStringLiteral("Monto");
    made.kind = kind;
    if (minimum)
        made.minimum = ZeltoDecimal::parse(minimum);
    if (maximum)
        made.maximum = ZeltoDecimal::parse(maximum);
    return made;
}

// The first sentence answers a text that is not written as a plain number, the second a number
// that is out of bounds or has too many decimals.
const QString kInvalid = QStringLiteral("Escribe un número válido en «Monto».");
const QString kRange = QStringLiteral("Revisa el rango y los decimales en «Monto».");

// The text typed into a number field: what it stores, or the sentence that
// refuses it.
TEST(ZeltoOperationSettingsFieldTest, NumberTextsStoreTheirUnitsOrSayWhy)
{
    struct Case {
        const char* name;
        Kind kind;
        QString text;
        const char* stored;  // null when refused
        QString message;
        const char* minimum = nullptr;
        const char* maximum = nullptr;
    };
    // Money and percentages are stored times 100, so 12,5 becomes 1250, while integers keep their
    // value. Limits are compared in typed units: with a maximum of 100, a percentage of 100 passes
    // and is stored as 10000. The last two rows raise the maximum to 1e20, so that the bound of
    // 2^53 - 1 is what refuses 9007199254740992.
    const Case cases[] = {
        {"comma decimal", Kind::money, "12,5", "1250", {}},
        {"blanks around", Kind::money, " 12.50\n", "1250", {}},
        {"three decimals of money", Kind::money, "12.345", nullptr, kRange},
        {"empty", Kind::money, "", nullptr, kInvalid},
        {"sign", Kind::money, "-5", nullptr, kInvalid},
        {"leading dot", Kind::money, ".5", nullptr, kInvalid},
        {"trailing dot", Kind::money, "5.", nullptr, kInvalid},
        {"grouping", Kind::money, "1,000.50", nullptr, kInvalid},
        {"31 digits", Kind::integer, QString(31, QLatin1Char('1')), nullptr, kInvalid},
        {"30 digits but too large", Kind::integer, QString(30, QLatin1Char('1')), nullptr, kRange},
        {"exponent", Kind::integer, "1e3", nullptr, kInvalid},
        {"Arabic-Indic digits", Kind::integer, QString::fromUtf8("٣"), nullptr, kInvalid},
        {"integer with zero fraction", Kind::integer, "3.0", "3", {}},
        {"integer with a fraction", Kind::integer, "3.5", nullptr, kRange},
        {"percentage", Kind::percentage, "12.34", "1234", {}},
        {"default maximum", Kind::money, "100000000", "10000000000", {}},
        {"above default maximum", Kind::money, "100000001", nullptr, kRange},
        {"explicit maximum", Kind::percentage, "100", "10000", {}, nullptr, "100"},
        {"above explicit maximum", Kind::percentage, "100.01", nullptr, kRange, nullptr, "100"},
        {"zero without minimum", Kind::integer, "0", "0", {}},
        {"below minimum", Kind::integer, "4", nullptr, kRange, "5"},
        {"at minimum", Kind::integer, "5", "5", {}, "5"},
        {"2^53 - 1", Kind::integer, "9007199254740991", "9007199254740991", {}, nullptr, "1e20"},
        {"2^53", Kind::integer, "9007199254740992", nullptr, kRange, nullptr, "1e20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Field f = field(c.kind, c.minimum, c.maximum);
        const Value entry = Value::string(c.text);
        if (c.stored) {
            EXPECT_EQ(f.dataValue(&entry), Value::number(*ZeltoDecimal::parse(c.stored)));
            continue;
        }
        try {
            f.dataValue(&entry);
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error, Error::invalidValue(c.message)) << error.description().toStdString();
        }
    }
}

TEST(ZeltoOperationSettingsFieldTest, SelectMatchesAnOptionsValueNeverItsLabel)
{
    Field select = field(Kind::select);
    select.options = std::vector<Field::Option>{{"clip", "Clip"}, {"mercado_pago_point", "Mercado Pago Point"}};
    // The blanks around the text are dropped before matching; letter case is not ignored, as CLIP
    // below shows.
    const Value value = Value::string(QStringLiteral(" clip "));
    EXPECT_EQ(select.dataValue(&value), Value::string("clip"));
    const Error refusal = Error::invalidValue(QStringLiteral("Selecciona una opción en «Monto»."));
    for (const char* text : {"Clip", "CLIP", ""}) {
        SCOPED_TRACE(text);
        const Value typed = Value::string(text);
        // The inner handler checks the sentence and throws again, because the outer macro needs to
        // see the exception leave the statement.
        EXPECT_THROW(
            try { select.dataValue(&typed); } catch (const Error& e) {
                EXPECT_EQ(e, refusal);
                throw;
            },
            Error);
    }
    select.options.reset();
    EXPECT_THROW(select.dataValue(&value), Error) << "no options: nothing matches";
}

TEST(ZeltoOperationSettingsFieldTest, TextsUpToTenThousandUnitsAndTogglesNeverFail)
{
    const Field text = field(Kind::multiline);
    // The letter ñ takes two bytes in UTF-8, so this text would be 20,000 bytes long and is still
    // accepted: the limit counts UTF-16 units.
    const Value longest = Value::string(QString(10000, QChar(0x00F1)));
    EXPECT_EQ(text.dataValue(&longest), longest);
    const Value tooLong = Value::string(QString(10001, QLatin1Char('a')));
    try {
        text.dataValue(&tooLong);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e, Error::invalidValue(QStringLiteral("El texto de «Monto» es demasiado largo.")));
    }
    // A text field may be blank, unlike a number field: the blanks are trimmed and an empty text
    // is stored.
    const Value blank = Value::string(QStringLiteral(" \t"));
    EXPECT_EQ(text.dataValue(&blank), Value::string(QString()));

    const Field toggle = field(Kind::toggle);
    // Neither a missing entry nor the text true switches a toggle on; it takes the flag itself.
    EXPECT_EQ(toggle.dataValue(nullptr), Value::boolean(false));
    const Value textTrue = Value::string(QStringLiteral("true"));
    EXPECT_EQ(toggle.dataValue(&textTrue), Value::boolean(false));
    const Value on = Value::boolean(true);
    EXPECT_EQ(toggle.dataValue(&on), on);

    // A non-toggle entry that is missing or not a text is not the pane's to explain.
    EXPECT_EQ([&] {
        try {
            text.dataValue(&on);
        } catch (const Error& e) {
            return e;
        }
        // Returned when nothing was thrown. It is a different error from the expected one, so the
        // comparison then fails.
        return Error::uncertainWrite();
    }(), Error::invalidResponse());
    EXPECT_THROW(text.dataValue(nullptr), Error);
}

}  // namespace
