#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "domain/ZeltoDemoState.h"
#include "support/TestPictures.h"

// A business as large as the local register has to cope with: 1 000
// products, 500 customers, 10 000 sales (a tenth with a discount, one in
// fifty canceled, a third paid in two tenders) and 60 closed shifts, 17 MB
// of JSON. The same business for the same clock, but for new identities.
constexpr int kLargeBusinessProducts = 1'000;
constexpr int kLargeBusinessCustomers = 500;
constexpr int kLargeBusinessSales = 10'000;
constexpr int kLargeBusinessClosedShifts = 60;

// A product photo as the local document keeps it: the data URL of `bytes` of
// picture, a PNG signature and bytes that do not compress, as a photo's do
// not. The same picture for the same seed.
inline QString largeBusinessPhoto(int seed, qsizetype bytes = 2'097'152)
{
    std::mt19937 random(uint32_t(seed) + 1);
    QByteArray picture("\x89PNG\r\n\x1a\n", 8);
    picture.resize(bytes);
    for (qsizetype i = 8; i < picture.size(); ++i)
        picture[i] = char(random());
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(picture.toBase64());
}

// Sale `i`'s order of a generated business, numbered `number`: a customer
// picked of the first `customers`, one to five lines of `products` catalog
// products, one order in ten with a discount.
template <class Pick>
ZeltoOrder generatedOrder(const ZeltoDemoState& state, int i, int64_t number, int products, int customers,
                          const ZeltoClock& clock, Pick& pick)
{
    ZeltoOrder order = ZeltoOrder::started(number, clock);
    order.customer = state.customers[size_t(pick(0, customers - 1))];
    const int64_t lines = pick(1, 5);
    for (int64_t l = 0; l < lines; ++l) {
        const ZeltoProduct& product = state.catalog[size_t((i * 7 + l * 131) % products)];
        order.lines.push_back(ZeltoOrderLine{product, pick(1, 4), std::nullopt});
    }
    if (i % 10 == 0)
        order.discount = ZeltoDiscount::percentage(1'000);
    return order;
}

// What a sale of `order` takes from stock.
inline std::map<QString, int64_t> stockDebitsOf(const ZeltoOrder& order)
{
    std::map<QString, int64_t> debits;
    for (const ZeltoOrderLine& line : order.lines)
        debits[line.id()] += line.quantity;
    return debits;
}

inline ZeltoDemoState largeBusiness(const ZeltoClock& clock)
{
    std::mt19937_64 random(20260314);
    auto pick = [&](int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random); };
    ZeltoDemoState state = ZeltoDemoState::seed(clock);
    state.revision = 25'000;

    state.catalog.clear();
    for (int i = 1; i <= kLargeBusinessProducts; ++i) {
        ZeltoProduct product;
        product.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        product.name = QStringLiteral("Artículo de prueba número %1").arg(i);
        product.priceCents = pick(500, 250'000);
        product.category = i % 3 ? QStringLiteral("Bebidas") : QStringLiteral("Alimentos");
        product.sku = QStringLiteral("SKU-%1").arg(i, 5, 10, QLatin1Char('0'));
        product.barcode = QStringLiteral("75010%1").arg(i, 8, 10, QLatin1Char('0'));
        product.taxBasisPoints = i % 5 ? 1'600 : 0;
        product.stock = pick(0, 500);
        if (i % 4 == 0) {
            ZeltoProductInventoryDetails details;
            details.costCents = product.priceCents / 2;
            details.subcategory = QStringLiteral("General");
            details.description = QStringLiteral("Descripción breve del artículo");
            details.minimumStock = 5;
            product.inventoryDetails = details;
        }
        state.catalog.push_back(std::move(product));
    }

    state.customers.resize(1);
    for (int i = 1; i < kLargeBusinessCustomers; ++i) {
        ZeltoCustomer customer;
        customer.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        customer.name = QStringLiteral("Cliente %1 Pérez").arg(i);
        if (i % 2)
            customer.email = QStringLiteral("cliente%1@example.com").arg(i);
        if (i % 3)
            customer.phone = QStringLiteral("55%1").arg(i, 8, 10, QLatin1Char('0'));
        state.customers.push_back(std::move(customer));
    }

    std::vector<QUuid> shifts;
    for (int i = 0; i < kLargeBusinessClosedShifts; ++i)
        shifts.push_back(QUuid::createUuid());
    double moment = 790'000'000.0;
    for (int i = 0; i < kLargeBusinessSales; ++i) {
        ZeltoOrder order =
            generatedOrder(state, i, 1'000 + i, kLargeBusinessProducts, kLargeBusinessCustomers, clock, pick);
        order.createdAt = ZeltoDate{moment};

        ZeltoSale sale;
        sale.id = QUuid::createUuid();
        sale.totals = ZeltoTotals(order);
        const int64_t total = sale.totals.totalCents();
        switch (i % 3) {
        case 0:
            sale.payment = {ZeltoPayment::Method::cash, {{ZeltoTender::cash, total, total + 1'000, QString()}}};
            break;
        case 1:
            sale.payment = {ZeltoPayment::Method::card, {{ZeltoTender::card, total, total, QStringLiteral("4242")}}};
            break;
        default:
            sale.payment = {ZeltoPayment::Method::mixed,
                            {{ZeltoTender::cash, total / 2, total / 2, QString()},
                             {ZeltoTender::transfer, total - total / 2, total - total / 2, QStringLiteral("SPEI 123")}}};
        }
        sale.stockDebits = stockDebitsOf(order);
        sale.order = std::move(order);
        sale.shiftID = shifts[size_t(i) % shifts.size()];
        sale.createdAt = ZeltoDate{moment + 12.25};
        sale.receiptOperatorName = QStringLiteral("Mateo Quiroga");
        if (i % 50 == 0)
            sale.cancellation = ZeltoSale::Cancellation{ZeltoDate{moment + 600}, QStringLiteral("Error de captura")};
        state.sales.push_back(std::move(sale));
        moment += 431.5;
    }

    for (const QUuid& id : shifts) {
        ZeltoShift shift;
        shift.id = id;
        shift.openedAt = ZeltoDate{moment};
        shift.openingCents = 50'000;
        for (int m = 0; m < 3; ++m)
            shift.movements.push_back(ZeltoCashMovement{QUuid::createUuid(), ZeltoCashMovement::Kind::expense, 2'500,
                                                        QStringLiteral("Compra de insumos"), ZeltoDate{moment + m}});
        shift.closure = ZeltoShift::Closure{ZeltoDate{moment + 30'000}, shift.expectedCash(state.sales),
                                            shift.expectedCash(state.sales), QString(), std::nullopt};
        state.closedShifts.push_back(std::move(shift));
    }
    return state;
}

// The large business as the free local mode keeps it: bound to
// `installation`, one tender per sale (the mixed ones paid in cash),
// closures counted again, the sample order replaced by a new one.
inline ZeltoDemoState largeFreeLocalBusiness(const ZeltoClock& clock, const QString& installation)
{
    ZeltoDemoState state = largeBusiness(clock);
    state.freeInstallationID = installation;
    state.revision = 1;
    state.activeShift.reset();
    for (ZeltoSale& sale : state.sales)
        if (sale.payment.method == ZeltoPayment::Method::mixed) {
            const int64_t total = sale.totals.totalCents();
            sale.payment = {ZeltoPayment::Method::cash, {{ZeltoTender::cash, total, total, QString()}}};
        }
    for (ZeltoShift& shift : state.closedShifts) {
        const int64_t expected = shift.expectedCash(state.sales);
        shift.closure->expectedCents = expected;
        shift.closure->countedCents = expected;
    }
    state.nextOrderNumber = 20'000;
    state.startOrder(clock);
    return state;
}

// The business with its first `count` sales only, its closes counted again
// to what those sales left in the drawer.
inline void keepFirstSales(ZeltoDemoState& state, size_t count)
{
    state.sales.resize(count);
    for (ZeltoShift& shift : state.closedShifts) {
        const int64_t expected = shift.expectedCash(state.sales);
        shift.closure->expectedCents = expected;
        shift.closure->countedCents = expected;
    }
}

// A free local shop as heavy in photos as one may be: `articles` articles
// (the large business's first), each with a photo of its own as a phone
// takes it (1.5 to 2 MiB) or, every third one when `cutOuts`, cut out on a
// see-through field (a PNG of 1.0 to 1.9 MB, 620 to 840 pixels a side),
// and 200 sales of them, every line keeping the photo its article had;
// closures counted again.
inline ZeltoDemoState photoShop(const ZeltoClock& clock, const QString& installation, size_t articles = 20,
                                bool cutOuts = false)
{
    ZeltoDemoState state = largeFreeLocalBusiness(clock, installation);
    state.catalog.resize(articles);
    for (size_t i = 0; i < articles; ++i)
        state.catalog[i].image = cutOuts && i % 3 == 2
                                     ? TestPictures::dataURL("png", TestPictures::cutOutPhoto(uint32_t(i + 1)))
                                     : TestPictures::dataURL("jpeg", TestPictures::cameraPhoto(uint32_t(i + 1)));
    state.sales.resize(200);
    size_t next = 0;
    for (ZeltoSale& sale : state.sales) {
        std::map<QString, int64_t> debits;
        for (ZeltoOrderLine& line : sale.order.lines) {
            line.product = state.catalog[next++ % articles];
            debits[line.id()] += line.quantity;
        }
        sale.stockDebits = std::move(debits);
        sale.totals = ZeltoTotals(sale.order);
        ZeltoPaymentPart& part = sale.payment.parts.front();
        part.receivedCents += sale.totals.totalCents() - part.amountCents;
        part.amountCents = sale.totals.totalCents();
    }
    keepFirstSales(state, state.sales.size());
    return state;
}

// A free local business a year old: 5,000 products, 300 customers and
// `salesCount` sales spread evenly over the 365 days before `clock`'s now,
// between 8:00 and 20:00, newest first as the register keeps them, numbered
// from 1 in the order they were made. Each day's shift holds that day's
// sales and is closed, counted to what they and its movement left in the
// drawer; a shift opened a minute ago is open, with no sale yet. A sale holds one to five lines, paid in cash, by
// card or by transfer in turn; one in ten has a discount, one in fifty is
// cancelled. The same products (but for their identities) and customers for
// every count, so that businesses of different ages share one catalog: the
// product of place i scans as 7501 followed by i on nine digits.
inline ZeltoDemoState businessOfAYear(const ZeltoClock& clock, const QString& installation, int salesCount)
{
    constexpr int kProducts = 5'000;
    constexpr int kCustomers = 300;
    constexpr int kDays = 365;
    constexpr double kDay = 86'400;
    std::mt19937_64 random(20260314);
    auto pick = [&](int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random); };

    ZeltoDemoState state;
    state.freeInstallationID = installation;
    state.customers = {ZeltoCustomer::general()};
    for (int i = 1; i <= kProducts; ++i) {
        ZeltoProduct product;
        product.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        product.name = QStringLiteral("Artículo de prueba número %1").arg(i);
        product.priceCents = 500 + (int64_t(i) * 7'919) % 250'000;
        product.category = i % 3 ? QStringLiteral("Bebidas") : QStringLiteral("Alimentos");
        product.sku = QStringLiteral("SKU-%1").arg(i, 5, 10, QLatin1Char('0'));
        product.barcode = QStringLiteral("7501%1").arg(i, 9, 10, QLatin1Char('0'));
        product.taxBasisPoints = i % 5 ? 1'600 : 0;
        product.stock = 1'000'000;
        state.catalog.push_back(std::move(product));
    }
    for (int i = 1; i < kCustomers; ++i) {
        ZeltoCustomer customer;
        customer.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        customer.name = QStringLiteral("Cliente %1 Pérez").arg(i);
        if (i % 2)
            customer.email = QStringLiteral("cliente%1@example.com").arg(i);
        state.customers.push_back(std::move(customer));
    }

    const double now = ZeltoDate::now(clock).secondsSinceReference;
    const double firstDay = std::floor(now / kDay) * kDay - kDays * kDay;
    std::vector<ZeltoShift> days(kDays);
    for (int d = 0; d < kDays; ++d) {
        ZeltoShift& shift = days[size_t(d)];
        shift.id = QUuid::createUuid();
        shift.openedAt = ZeltoDate{firstDay + d * kDay + 8 * 3'600};
        shift.openingCents = 100'000;
        shift.movements.push_back(ZeltoCashMovement{QUuid::createUuid(), ZeltoCashMovement::Kind::expense, 2'500,
                                                    QStringLiteral("Compra de insumos"),
                                                    ZeltoDate{shift.openedAt.secondsSinceReference + 60}});
    }
    for (int i = 0; i < salesCount; ++i) {
        // Between 8:01 and 19:59 of its day.
        const double place = (i + 0.5) * kDays / salesCount;
        const int day = std::min(int(place), kDays - 1);
        const double moment = firstDay + day * kDay + 8 * 3'600 + 60 + (place - day) * (12 * 3'600 - 120);
        ZeltoOrder order = generatedOrder(state, i, i + 1, kProducts, kCustomers, clock, pick);
        order.createdAt = ZeltoDate{moment - 90};

        ZeltoSale sale;
        sale.id = QUuid::createUuid();
        sale.totals = ZeltoTotals(order);
        const int64_t total = sale.totals.totalCents();
        const ZeltoTender tender = i % 3 == 0 ? ZeltoTender::cash : i % 3 == 1 ? ZeltoTender::card : ZeltoTender::transfer;
        const ZeltoPayment::Method method = i % 3 == 0   ? ZeltoPayment::Method::cash
                                            : i % 3 == 1 ? ZeltoPayment::Method::card
                                                         : ZeltoPayment::Method::transfer;
        sale.payment = {method, {{tender, total, total, tender == ZeltoTender::card       ? QStringLiteral("4242")
                                         : tender == ZeltoTender::transfer ? QStringLiteral("SPEI 123")
                                                                           : QString()}}};
        sale.stockDebits = stockDebitsOf(order);
        sale.order = std::move(order);
        sale.shiftID = days[size_t(day)].id;
        sale.createdAt = ZeltoDate{moment};
        sale.receiptOperatorName = QStringLiteral("Lucía Robles");
        if (i % 50 == 25)
            sale.cancellation = ZeltoSale::Cancellation{ZeltoDate{moment + 600}, QStringLiteral("Error de captura")};
        state.sales.push_front(std::move(sale));
    }

    for (ZeltoShift& shift : days) {
        const int64_t expected = shift.expectedCash(state.sales);
        shift.closure = ZeltoShift::Closure{ZeltoDate{shift.openedAt.secondsSinceReference + 12 * 3'600}, expected,
                                            expected, QString(), std::nullopt};
        state.closedShifts.insert(state.closedShifts.begin(), std::move(shift));
    }
    ZeltoShift today;
    today.id = QUuid::createUuid();
    today.openedAt = ZeltoDate{now - 60};
    today.openingCents = 100'000;
    state.activeShift = std::move(today);
    state.nextOrderNumber = salesCount + 1;
    state.startOrder(clock);
    state.revision = 1;
    return state;
}
