// Encoding and decoding the whole local business document, which the local
// register rewrites on every change and reads when it opens: a business of
// 1 000 products, 500 customers and 10 000 sales.

#include <optional>
#include <random>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "domain/ZeltoDemoState.h"
#include "platform/ZeltoMemory.h"

namespace {

constexpr int kProducts = 1'000;
constexpr int kCustomers = 500;
constexpr int kSales = 10'000;
constexpr int kClosedShifts = 60;

ZeltoDemoState business()
{
    std::mt19937_64 random(20260314);
    auto pick = [&](int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random); };
    const ZeltoClock& clock = ZeltoClock::system();
    ZeltoDemoState state = ZeltoDemoState::seed(clock);
    state.revision = 25'000;

    state.catalog.clear();
    for (int i = 1; i <= kProducts; ++i) {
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
    for (int i = 1; i < kCustomers; ++i) {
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
    for (int i = 0; i < kClosedShifts; ++i)
        shifts.push_back(QUuid::createUuid());
    double moment = 790'000'000.0;
    for (int i = 0; i < kSales; ++i) {
        ZeltoOrder order = ZeltoOrder::started(1'000 + i, clock);
        order.createdAt = ZeltoDate{moment};
        order.customer = state.customers[size_t(pick(0, kCustomers - 1))];
        const int64_t lines = pick(1, 5);
        for (int64_t l = 0; l < lines; ++l) {
            const ZeltoProduct& product = state.catalog[size_t((i * 7 + l * 131) % kProducts)];
            order.lines.push_back(ZeltoOrderLine{product, pick(1, 4), std::nullopt});
        }
        if (i % 10 == 0)
            order.discount = ZeltoDiscount::percentage(1'000);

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
        std::map<QString, int64_t> debits;
        for (const ZeltoOrderLine& line : order.lines)
            debits[line.id()] += line.quantity;
        sale.stockDebits = std::move(debits);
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

const ZeltoDemoState& sharedBusiness()
{
    static const ZeltoDemoState state = business();
    return state;
}

void BM_Encode(benchmark::State& run)
{
    const ZeltoDemoState& state = sharedBusiness();
    QByteArray bytes;
    for (auto _ : run) {
        bytes = state.encode();
        benchmark::DoNotOptimize(bytes.constData());
    }
    run.counters["bytes"] = double(bytes.size());
    run.SetBytesProcessed(int64_t(run.iterations()) * bytes.size());
}

// Decoding as a register does when it opens: into memory already used once
// (the first decode of a process also pays for fresh memory), and without
// counting the release of the previous document.
void BM_Decode(benchmark::State& run)
{
    const QByteArray bytes = sharedBusiness().encode();
    std::optional<ZeltoDemoState> state = ZeltoDemoState::decode(bytes);
    for (auto _ : run) {
        run.PauseTiming();
        state.reset();
        run.ResumeTiming();
        state = ZeltoDemoState::decode(bytes);
        benchmark::DoNotOptimize(state->sales.data());
    }
    run.counters["bytes"] = double(bytes.size());
    run.SetBytesProcessed(int64_t(run.iterations()) * bytes.size());
}

void BM_EncodeDecode(benchmark::State& run)
{
    const ZeltoDemoState& state = sharedBusiness();
    qsizetype size = 0;
    for (auto _ : run) {
        const QByteArray bytes = state.encode();
        ZeltoDemoState read = ZeltoDemoState::decode(bytes);
        size = bytes.size();
        benchmark::DoNotOptimize(read.sales.data());
    }
    run.counters["bytes"] = double(size);
}

// The baseline of decoding: the same bytes walked with simdjson on demand,
// reading every key, every string and the exact text of every number, and
// keeping nothing. Decoding does this much and builds the records.
void walk(simdjson::ondemand::value value, size_t& touched)
{
    switch (value.type().value()) {
    case simdjson::ondemand::json_type::object:
        for (auto member : value.get_object()) {
            simdjson::ondemand::field field;
            if (std::move(member).get(field))
                throw std::runtime_error("malformed document");
            touched += field.unescaped_key().value().size();
            walk(field.value(), touched);
        }
        break;
    case simdjson::ondemand::json_type::array:
        for (auto element : value.get_array())
            walk(element.value(), touched);
        break;
    case simdjson::ondemand::json_type::number:
        touched += value.raw_json_token().size();
        break;
    case simdjson::ondemand::json_type::string:
        touched += value.get_string().value().size();
        break;
    case simdjson::ondemand::json_type::boolean:
        touched += value.get_bool().value();
        break;
    case simdjson::ondemand::json_type::null:
        touched += value.is_null().value();
        break;
    }
}

void BM_BaselineWalk(benchmark::State& run)
{
    const QByteArray bytes = sharedBusiness().encode();
    const simdjson::padded_string text(bytes.constData(), size_t(bytes.size()));
    simdjson::ondemand::parser parser;
    auto walkOnce = [&] {
        simdjson::ondemand::document document = parser.iterate(text).value();
        size_t touched = 0;
        walk(document.get_value().value(), touched);
        return touched;
    };
    walkOnce();
    for (auto _ : run)
        benchmark::DoNotOptimize(walkOnce());
    run.counters["bytes"] = double(bytes.size());
    run.SetBytesProcessed(int64_t(run.iterations()) * bytes.size());
}

// The whole-document comparison the store makes to skip unchanged writes.
void BM_Compare(benchmark::State& run)
{
    const ZeltoDemoState& state = sharedBusiness();
    const ZeltoDemoState copy = state;
    for (auto _ : run)
        benchmark::DoNotOptimize(copy == state);
}

}  // namespace

BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // As the program itself does at start-up.
    ZeltoMemory::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
