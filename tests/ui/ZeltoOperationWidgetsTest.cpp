#include <functional>
#include <optional>
#include <stdexcept>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"
#include "ui/ZeltoAmountLabel.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

// A screen says a failure in the program's own sentence, or in the general
// one; the words of a parser, a library or the system never reach it.
TEST(ZeltoOperationWidgets, AFailureIsShownInItsOwnSentenceOrTheGeneralOneNeverInAParsersWords)
{
    const QString general = QString::fromUtf8(ZeltoDescribedError::kGeneralFailure);
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString shown;
    };
    const Case cases[] = {
        {"one of the program's refusals", [] { throw ZeltoError::invalid(QStringLiteral("Revisa el importe.")); },
         QStringLiteral("Revisa el importe.")},
        {"a storage failure of the program", [] { throw ZeltoError::storage(QStringLiteral("No se pudo guardar.")); },
         QStringLiteral("No se pudo guardar.")},
        {"a decoder's missing key", [] { throw JsonError("\"meta\": key not found"); }, general},
        {"the reader's own complaint", [] { parseJson(std::string_view("{\"data\":")); }, general},
        {"a library's failure", [] { throw std::runtime_error("disk I/O error"); }, general},
        {"a range check of the standard library", [] { throw std::out_of_range("vector::_M_range_check"); }, general},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
            ADD_FAILURE() << "nothing was thrown";
        } catch (const std::exception& error) {
            EXPECT_EQ(ZeltoOperationWidgets::failureText(error), c.shown);
        }
        // A sheet's failure line says the same.
        QLabel* line = ZeltoOperationWidgets::failureLabel();
        EXPECT_FALSE(ZeltoOperationWidgets::attempt(line, c.fail));
        EXPECT_EQ(line->text(), c.shown);
        delete line;
    }
}

// A column of amount rows, as the cash screen lists the shift's figures:
// each amount drawn at its full size, all ending on the column's right edge.
TEST(ZeltoOperationWidgets, AmountRowsDrawEveryFigureWholeOnOneRightEdge)
{
    QWidget column;
    auto* rows = new QVBoxLayout(&column);
    std::vector<ZeltoAmountLabel*> amounts;
    for (const char* figure : {"$899.00", "$116.00", "$97.00", "$0.00", "$490.00", "$812.00", "$1,234,567.89"}) {
        QLabel* value = nullptr;
        rows->addWidget(ZeltoOperationWidgets::amountRow(QStringLiteral("Tarjeta crédito"), QString::fromUtf8(figure),
                                                         &column, nullptr, &value));
        amounts.push_back(static_cast<ZeltoAmountLabel*>(value));
    }
    column.resize(480, column.sizeHint().height());
    column.show();
    QCoreApplication::processEvents();
    std::optional<int> edge;
    for (ZeltoAmountLabel* amount : amounts) {
        SCOPED_TRACE(amount->text().toStdString());
        EXPECT_EQ(amount->drawnFont(), amount->font()) << "drawn at its full size";
        const int end = amount->mapTo(&column, amount->contentsRect().topLeft()).x()
                        + QFontMetrics(amount->drawnFont()).horizontalAdvance(amount->text());
        if (!edge)
            edge = end;
        EXPECT_NEAR(end, *edge, 1);
    }
}

}  // namespace
