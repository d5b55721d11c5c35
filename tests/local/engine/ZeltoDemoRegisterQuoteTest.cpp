/*
 * Follows a quote through its life in the register: saved from an order in quote mode, moved
 * between statuses, converted into an order, then charged or cancelled. Stock leaves at
 * conversion, not at saving or charging, and comes back when the converted order or its sale is
 * cancelled. The current day comes from the fixture's clock and is passed as an argument, so
 * expiry is tested by passing a later day. Amounts and stock are checked together with the refusal
 * sentences, and some tests reload the repository to see that the file matches memory.
 */
#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoDemoQuoteRules.h"

using namespace LocalTest;
using Status = ZeltoDemoQuote::Status;

namespace {

constexpr double kDay = 86'400;

class ZeltoDemoRegisterQuoteTest : public Fixture {
protected:
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(business());

    ZeltoDate today() const { return ZeltoDate::now(clock); }
    // ZeltoDate counts seconds, so days are multiplied by 86 400. A negative value gives a past
    // day, as inDays(-1) does for yesterday.
    ZeltoDate inDays(double days) const { return ZeltoDate{today().secondsSinceReference + days * kDay}; }
    // Reads the stock without checking that there is one, so pass a product that tracks it. An id
    // absent from the catalog gives -1.
    int64_t stockOf(const char* id) const
    {
        for (const ZeltoProduct& p : store->state().catalog)
            if (p.id == QLatin1String(id))
                return *p.stock;
        return -1;
    }
    // Quotes 3 coffees valid for a week.
    ZeltoDemoQuote quoteCoffee(int64_t units = 3)
    {
        // The mode has to be switched on before the first line goes in, since an order with lines
        // refuses the change. Saving leaves a new order outside quote mode, so this helper can run
        // twice in a row.
        store->setDemoQuoteMode(true);
        store->add(QStringLiteral("cafe"), units);
        return store->saveDemoQuote(inDays(7), today());
    }
};

TEST_F(ZeltoDemoRegisterQuoteTest, SavingAQuoteNumbersItAndStartsAnotherOrder)
{
    store->add(QStringLiteral("pan"), 1);
    EXPECT_EQ(failureOf([&] { store->setDemoQuoteMode(true); }),
              QStringLiteral("Pausa o vacía la orden antes de cambiar el modo de cotización."));
    store->clearOrder();
    store->setDemoQuoteMode(true);
    EXPECT_TRUE(store->isDemoQuoting());
    // Leaving the mode clears the field to absent instead of storing false.
    store->setDemoQuoteMode(false);
    EXPECT_EQ(store->state().order.demoQuoteMode, std::nullopt);

    EXPECT_EQ(failureOf([&] { store->saveDemoQuote(today(), today()); }),
              QStringLiteral("Agrega artículos antes de guardar una cotización."));
    store->setDemoQuoteMode(true);
    store->add(QStringLiteral("cafe"), 30);  // no stock rule while quoting
    EXPECT_EQ(failureOf([&] { store->saveDemoQuote(inDays(-1), today()); }),
              QStringLiteral("La vigencia de la cotización ya venció."));
    // Infinity lies after today, so a comparison with today would let it through; it needs a
    // refusal of its own.
    EXPECT_EQ(failureOf([&] { store->saveDemoQuote(ZeltoDate{std::numeric_limits<double>::infinity()}, today()); }),
              QStringLiteral("Revisa la fecha de vigencia."));

    const int64_t orderNumber = store->state().order.number;
    // A quote valid until today is still accepted. Its date is reduced to the day, it keeps the
    // number of the order it came from, and the order that follows takes the next number.
    const ZeltoDemoQuote quote = store->saveDemoQuote(today(), today());
    EXPECT_EQ(quote.number, 1);
    EXPECT_EQ(quote.status, Status::draft);
    EXPECT_EQ(quote.validUntil, ZeltoDemoQuoteRules::day(today()));
    EXPECT_EQ(quote.order.number, orderNumber);
    EXPECT_EQ(store->state().nextDemoQuoteNumber, 2);
    EXPECT_EQ(store->state().order.number, orderNumber + 1);
    EXPECT_EQ(store->state().order.demoQuoteMode, std::nullopt);
    EXPECT_EQ(store->demoQuotes().front(), quote);
    EXPECT_EQ(store->repository().load(), store->state());
}

TEST_F(ZeltoDemoRegisterQuoteTest, StatusesMoveUntilTheQuoteIsConverted)
{
    const ZeltoDemoQuote quote = quoteCoffee();
    store->setDemoQuoteStatus(Status::rejected, quote.id, today());
    EXPECT_EQ(failureOf([&] { store->convertDemoQuote(quote.id, today()); }),
              QStringLiteral("Una cotización rechazada o vencida no se puede convertir."));
    // A rejected quote can be sent again, but a sent one cannot go back to draft.
    store->setDemoQuoteStatus(Status::sent, quote.id, today());
    EXPECT_EQ(failureOf([&] { store->setDemoQuoteStatus(Status::draft, quote.id, today()); }),
              QStringLiteral("La cotización ya no admite ese cambio de estado."));
    // The quote is valid for 7 days, so on day 8 it can no longer be accepted.
    EXPECT_EQ(failureOf([&] { store->setDemoQuoteStatus(Status::accepted, quote.id, inDays(8)); }),
              QStringLiteral("Una cotización vencida no se puede aceptar."));
    EXPECT_EQ(failureOf([&] { store->convertDemoQuote(QUuid::createUuid(), today()); }),
              QStringLiteral("No se encontró la cotización."));

    // The quote is still sent here, so conversion does not require acceptance first. Three coffees
    // leave 10 - 3 = 7.
    store->convertDemoQuote(quote.id, today());
    const ZeltoDemoQuote converted = store->demoQuotes().front();
    EXPECT_EQ(converted.status, Status::converted);
    EXPECT_EQ(converted.conversion->stockDebits, (std::map<QString, int64_t>{{QStringLiteral("cafe"), 3}}));
    EXPECT_EQ(stockOf("cafe"), 7);
    EXPECT_EQ(failureOf([&] { store->setDemoQuoteStatus(Status::sent, quote.id, today()); }),
              QStringLiteral("La cotización ya no admite ese cambio de estado."));

    // Converting again changes nothing.
    const int64_t revision = store->state().revision;
    // The repeated call gives no error and no new revision. A second debit would have left 4
    // coffees.
    store->convertDemoQuote(quote.id, today());
    EXPECT_EQ(store->state().revision, revision);
    EXPECT_EQ(stockOf("cafe"), 7);
}

TEST_F(ZeltoDemoRegisterQuoteTest, ConvertedOrderIsChargedBesideTheCurrentOrder)
{
    const ZeltoDemoQuote quote = quoteCoffee();
    store->convertDemoQuote(quote.id, today());
    store->add(QStringLiteral("pan"), 1);
    const ZeltoOrder current = store->state().order;

    const std::optional<ZeltoOrder> order = ZeltoDemoQuoteRules::convertedOrder(store->demoQuotes().front());
    ASSERT_TRUE(order);
    EXPECT_EQ(order->demoQuoteMode, std::nullopt);
    // The order charged here is not the current one; it is accepted as the order of a converted
    // quote. Its 3 units left the stock at conversion, so the sale carries those same debits and
    // the stock stays at 7.
    const ZeltoSale sale = store->complete(*order, cash(quote.totals.totalCents()));
    EXPECT_EQ(sale.totals, quote.totals);
    EXPECT_EQ(sale.stockDebits, store->demoQuotes().front().conversion->stockDebits);
    EXPECT_EQ(store->state().order, current);
    EXPECT_EQ(stockOf("cafe"), 7);
    EXPECT_EQ(store->demoQuoteSale(store->demoQuotes().front()), sale);

    EXPECT_EQ(failureOf([&] { store->cancelDemoQuoteOrder(quote.id, QStringLiteral("Ya no lo quiere")); }),
              QStringLiteral("Este pedido ya no está pendiente de cobro."));
    // Once charged, the order is undone through its sale, which returns the units: 7 + 3 = 10.
    store->cancelSale(sale.id, QStringLiteral("Ya no lo quiere"));
    EXPECT_EQ(stockOf("cafe"), 10);
    EXPECT_EQ(store->repository().load(), store->state());
}

TEST_F(ZeltoDemoRegisterQuoteTest, CancellingAConvertedOrderReturnsItsStockOnce)
{
    const ZeltoDemoQuote quote = quoteCoffee();
    EXPECT_EQ(failureOf([&] { store->cancelDemoQuoteOrder(quote.id, QStringLiteral("Sin convertir")); }),
              QStringLiteral("Este pedido ya no está pendiente de cobro."));
    store->convertDemoQuote(quote.id, today());
    store->changeDemoOperator(ZeltoDemoOperatorRole::sales);
    EXPECT_EQ(failureOf([&] { store->cancelDemoQuoteOrder(quote.id, QStringLiteral("Cliente desistió")); }),
              QStringLiteral("La cancelación requiere supervisión o administración."));
    store->changeDemoOperator(ZeltoDemoOperatorRole::admin);
    EXPECT_EQ(failureOf([&] { store->cancelDemoQuoteOrder(quote.id, QStringLiteral("no")); }),
              QStringLiteral("Escribe un motivo de cancelación de 3 a 500 caracteres."));

    store->cancelDemoQuoteOrder(quote.id, QStringLiteral(" Cliente desistió "));
    // The repeat passes without an error but changes nothing: the first reason stays, trimmed, and
    // the stock is 10, not 13.
    store->cancelDemoQuoteOrder(quote.id, QStringLiteral("Otra vez"));
    EXPECT_EQ(stockOf("cafe"), 10);
    EXPECT_EQ(store->demoQuotes().front().conversion->cancellation->reason, QStringLiteral("Cliente desistió"));
    const std::optional<ZeltoOrder> order = ZeltoDemoQuoteRules::convertedOrder(store->demoQuotes().front());
    EXPECT_EQ(failureOf([&] { store->complete(*order, cash(quote.totals.totalCents())); }),
              QStringLiteral("El pedido se canceló. Prepara otra orden para cobrar."));
    EXPECT_EQ(store->demoQuoteSale(store->demoQuotes().front()), std::nullopt);
}

TEST_F(ZeltoDemoRegisterQuoteTest, ConversionNeedsAnOpenShiftStockAndAValidDay)
{
    // Eleven units can be quoted because quoting ignores stock; the 10 available are checked at
    // conversion.
    const ZeltoDemoQuote big = quoteCoffee(11);
    EXPECT_EQ(failureOf([&] { store->convertDemoQuote(big.id, today()); }),
              QStringLiteral("Hay 10 unidades disponibles de Café."));
    const ZeltoDemoQuote quote = quoteCoffee(2);
    EXPECT_EQ(failureOf([&] { store->convertDemoQuote(quote.id, inDays(8)); }),
              QStringLiteral("Una cotización rechazada o vencida no se puede convertir."));
    store->closeShift(50'000, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(failureOf([&] { store->convertDemoQuote(quote.id, today()); }),
              QStringLiteral("Abre un turno en Caja para convertir la cotización."));
    store->openShift(0);
    store->convertDemoQuote(quote.id, today());
    // The refused conversions took nothing, so just the 2 units of this quote are gone: 10 - 2 =
    // 8.
    EXPECT_EQ(stockOf("cafe"), 8);
}

}  // namespace
