#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>

#include "connected/cash/CashModelFixture.h"
#include "connected/cash/ZeltoConnectedCashReportPanel.h"
#include "connected/cash/ZeltoConnectedCashView.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalTicket.h"
#include "support/EscPosDecoder.h"
#include "support/LoopbackPrinter.h"
#include "support/PdfTools.h"
#include "support/WaitFor.h"

namespace {

using Row = std::pair<QString, QString>;

// The amount rows of `lines`, from "Fondo inicial" to "Efectivo esperado":
// a label, blanks, then an amount.
std::vector<Row> amountRows(const QStringList& lines)
{
    static const QRegularExpression amount(QStringLiteral("^(.*\\S)\\s+(-?\\$[0-9,]+\\.[0-9]{2})$"));
    std::vector<Row> rows;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = amount.match(line.trimmed());
        if (!match.hasMatch())
            continue;
        if (rows.empty() && match.captured(1) != QStringLiteral("Fondo inicial"))
            continue;
        rows.emplace_back(match.captured(1), match.captured(2));
        if (match.captured(1) == QStringLiteral("Efectivo esperado"))
            break;
    }
    return rows;
}

std::string told(const std::vector<Row>& rows)
{
    std::string text;
    for (const auto& [label, amount] : rows)
        text += label.toStdString() + " " + amount.toStdString() + "\n";
    return text;
}

// A shift of every kind of sale: 5,274.14 in cash, card and transfer
// sales, one paid in two tenders, 159.00 sold on a customer's credit, 99.00
// a sale still owes, 60.00 paid on account in cash (a card payment on
// account of a sale of the shift is that sale's card), and a withdrawal.
class CashCloseRowsTest : public CashModelTest {
public:
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter printer{settings};
    LoopbackPrinter network;
    std::unique_ptr<ZeltoConnectedCashView> view;

    void SetUp() override
    {
        CashModelTest::SetUp();
        printer.save(network.route());
        cash->cashSalesCents = 527'414;
        cash->debitCents = 120'000;
        cash->creditCents = 80'000;
        cash->transferCents = 45'000;
        cash->storeCreditCents = 15'900;
        cash->onAccountCents = 9'900;
        cash->cashOnAccountCents = 6'000;
        cash->salesCents = 527'414 + 120'000 + 80'000 + 45'000 + 15'900 + 9'900;
        cash->discountCents = 3'000;
        cash->taxCents = 110'098;
        cash->orders = 9;
        cash->mixedOrders = 1;
        cash->openShift(50'000);
        refresh();
        ASSERT_EQ(run(model->recordMovement(shift(), {Movement::Kind::withdraw, 20'000, "Pago a proveedor", ""})), "");
        view = std::make_unique<ZeltoConnectedCashView>(
            *model, QStringLiteral("Caja 1"),
            ZeltoThermalCashClose::Identity{QStringLiteral("Cafetería"), QStringLiteral("Centro"),
                                            QStringLiteral("Caja 1"), QStringLiteral("Ana"),
                                            QStringLiteral("Gracias por tu compra"), true, false},
            QTimeZone::utc(), clock, &printer);
        view->resize(780, 1400);
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        CashModelTest::TearDown();
    }

    // The amounts of the open shift's summary, row by row.
    std::vector<Row> screenRows() const
    {
        QStringList lines;
        for (QGroupBox* box : view->findChildren<QGroupBox*>())
            if (box->isVisible() && box->title() == QStringLiteral("Resumen del turno"))
                for (QLabel* value : box->findChildren<QLabel*>())
                    if (value->isVisible() && !value->accessibleDescription().isEmpty())
                        lines << value->accessibleDescription() + u' ' + value->text();
        return amountRows(lines);
    }
};

}  // namespace

// The cash screen before the close, the close's report and its ticket tell
// the shift in the same rows, each adding up to "Ventas del turno" and to
// "Efectivo esperado": the cash the sales took apart from the cash paid on
// account, the sales on credit and what the other sales still owe.
TEST_F(CashCloseRowsTest, TheScreenTheReportAndTheTicketTellOneCloseInTheSameRows)
{
    const int64_t expected = 50'000 + 527'414 + 6'000 - 20'000;
    const std::vector<std::pair<QString, int64_t>> close{
        {QStringLiteral("Fondo inicial"), 50'000},
        {QStringLiteral("Ventas del turno"), 798'214},
        {QStringLiteral("Efectivo"), 527'414},
        {QStringLiteral("Tarjeta débito"), 120'000},
        {QStringLiteral("Tarjeta crédito"), 80'000},
        {QStringLiteral("Transferencia"), 45'000},
        {QStringLiteral("Crédito emitido"), 15'900},
        {QStringLiteral("Por cobrar (sin crédito)"), 9'900},
        {QStringLiteral("Descuentos"), 3'000},
        {QStringLiteral("Impuestos"), 110'098},
        {QStringLiteral("Abonos en efectivo"), 6'000},
        {QStringLiteral("Movimientos netos"), -20'000},
        {QStringLiteral("Efectivo esperado"), expected},
    };
    // The figures add up: the sales by how each was settled, the drawer from
    // its float.
    EXPECT_EQ(527'414 + 120'000 + 80'000 + 45'000 + 15'900 + 9'900, 798'214);
    const auto shownAs = [&](const std::function<QString(int64_t)>& format) {
        std::vector<Row> rows;
        for (const auto& [label, cents] : close)
            rows.emplace_back(label, format(cents));
        return rows;
    };
    const std::vector<Row> onScreen = shownAs([](int64_t cents) { return ZeltoMoney::formatted(cents); });

    ASSERT_TRUE(waitFor([&] { return !screenRows().empty(); }));
    EXPECT_EQ(screenRows(), onScreen) << told(screenRows());

    ASSERT_EQ(run(model->close(shift(), expected, QString(), std::nullopt, std::nullopt)), "");
    QAbstractButton* open = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (open = view->findChild<QAbstractButton*>(QStringLiteral("zelto-connected-cash-report"))) != nullptr;
    }));
    open->click();
    ZeltoConnectedCashReportPanel* report = nullptr;
    ASSERT_TRUE(waitFor([&] {
        report = view->findChild<ZeltoConnectedCashReportPanel*>();
        return report && report->document().has_value();
    })) << (report && report->error() ? report->error()->toStdString() : "");
    const QString page = PdfFile(report->document()->data).text(1);
    EXPECT_EQ(amountRows(page.split(u'\n')), onScreen) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("9 ventas · 1 pago mixto"))) << page.toStdString();

    report->requestThermal();
    ASSERT_TRUE(waitFor([&] { return !report->thermalBusy() && !printer.isBusy(); }));
    ASSERT_TRUE(network.waitForFinishedConnections(1));
    const QStringList ticket = printedRows(network.received());
    EXPECT_EQ(amountRows(ticket), shownAs([](int64_t cents) { return ZeltoThermalTicket::currency(cents); }))
        << ticket.join(u'\n').toStdString();
}
