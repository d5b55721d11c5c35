#include "migration/archive/ZeltoMacMigrationEstimate.h"

#include <unordered_set>

#include "domain/ZeltoDemoPictures.h"
#include "domain/ZeltoMoney.h"
#include "migration/archive/ZeltoMacMigrationArchive.h"

namespace {

// The least bytes a record takes of the archive, its snapshot's copy and
// the backup's together, as the wrapper holds them, besides its texts
// (counted below): the keys and values every such record is written with,
// under what the barest one took as measured (a sale of one service line
// without tax and one-letter texts about 1,650 bytes, each more line 746,
// a product 390, a customer 195, a closed shift with its cash summary
// 1,012, a cash movement 266, a business without records 2,115).
// ZeltoMacMigrationArchiveTest.AnEstimateCountsTheBusinessAndNeverPassesItsArchive
// keeps them under.
constexpr int64_t kFixedBytes = 2'000;
constexpr int64_t kSaleBytes = 1'500;
constexpr int64_t kLineBytes = 700;
constexpr int64_t kProductBytes = 350;
constexpr int64_t kCustomerBytes = 180;
constexpr int64_t kClosedShiftBytes = 900;
constexpr int64_t kMovementBytes = 240;

// A text is written in UTF-8, at least one byte for each of its UTF-16
// units, and only ever escaped into more.
int64_t text(const QString& value)
{
    return value.size();
}

int64_t text(const std::optional<QString>& value)
{
    return value ? value->size() : 0;
}

// A line's product is written whole in both copies, its id a third time as
// the totals' line names it.
int64_t lineBytes(const ZeltoOrderLine& line)
{
    const ZeltoProduct& product = line.product;
    return kLineBytes + 3 * text(product.id)
           + 2 * (text(product.name) + text(product.sku) + text(product.barcode) + text(product.category));
}

int64_t saleBytes(const ZeltoSale& sale)
{
    const ZeltoOrder& order = sale.order;
    int64_t bytes = kSaleBytes
                    + 2 * (text(order.customer.id) + text(order.customer.name) + text(order.notes)
                           + text(order.discountReason));
    for (const ZeltoOrderLine& line : order.lines)
        bytes += lineBytes(line);
    return bytes;
}

int64_t closedShiftBytes(const ZeltoShift& shift)
{
    int64_t bytes = kClosedShiftBytes + (shift.closure ? 2 * text(shift.closure->notes) : 0);
    for (const ZeltoCashMovement& movement : shift.movements)
        bytes += kMovementBytes + 2 * text(movement.reason);
    return bytes;
}

int64_t productBytes(const ZeltoProduct& product)
{
    return kProductBytes
           + 2 * (text(product.id) + text(product.name) + text(product.sku) + text(product.barcode)
                  + text(product.category));
}

int64_t customerBytes(const ZeltoCustomer& customer)
{
    return kCustomerBytes
           + 2 * (text(customer.id) + text(customer.name) + text(customer.email) + text(customer.phone)
                  + text(customer.whatsapp) + text(customer.address));
}

QString grouped(int64_t number)
{
    return ZeltoMoney::locale().toString(qlonglong(number));
}

}  // namespace

ZeltoMacMigrationEstimate ZeltoMacMigrationEstimate::of(const ZeltoDemoState& state)
{
    ZeltoMacMigrationEstimate estimate;
    estimate.productCount = int64_t(state.catalog.size());
    for (const ZeltoCustomer& customer : state.customers)
        if (customer.id != ZeltoCustomer::general().id)
            ++estimate.customerCount;
    estimate.saleCount = int64_t(state.sales.size());
    estimate.closedShiftCount = int64_t(state.closedShifts.size());

    std::unordered_set<QString> photos;
    const auto notePhoto = [&](const ZeltoProduct& product) {
        if (product.image && ZeltoDemoPictures::isInline(*product.image))
            photos.insert(ZeltoDemoPictures::idOf(*product.image));
    };
    for (const ZeltoSale& sale : state.sales) {
        estimate.historyBytes += saleBytes(sale);
        for (const ZeltoOrderLine& line : sale.order.lines)
            notePhoto(line.product);
    }
    for (const ZeltoShift& shift : state.closedShifts)
        estimate.historyBytes += closedShiftBytes(shift);
    estimate.otherBytes = kFixedBytes;
    for (const ZeltoProduct& product : state.catalog) {
        estimate.otherBytes += productBytes(product);
        notePhoto(product);
    }
    for (const ZeltoCustomer& customer : state.customers)
        estimate.otherBytes += customerBytes(customer);
    for (const ZeltoOrder& held : state.heldOrders)
        for (const ZeltoOrderLine& line : held.lines)
            notePhoto(line.product);
    for (const ZeltoOrderLine& line : state.order.lines)
        notePhoto(line.product);
    estimate.photoCount = int64_t(photos.size());
    return estimate;
}

std::optional<QString> ZeltoMacMigrationEstimate::refusal() const
{
    constexpr int64_t kLimit = ZeltoMacMigrationArchive::kMaxBytes;
    if (historyBytes + otherBytes <= kLimit)
        return std::nullopt;
    QString refused = QString::fromUtf16(kTooLarge);
    const QString history = QStringLiteral(" Sus %1 ventas y %2 cierres de caja ocupan al menos %3 MB del respaldo")
                                .arg(grouped(saleCount), grouped(closedShiftCount), megabytes(historyBytes, Rounding::down));
    if (historyBytes > kLimit)
        return refused + history + QStringLiteral(", que admite hasta 25 MB.") + nothingFits(false);
    return refused + history
           + QStringLiteral(" y sus %1 productos y %2 clientes al menos %3 MB, y el respaldo admite hasta 25 MB.")
                 .arg(grouped(productCount), grouped(customerCount), megabytes(otherBytes, Rounding::down));
}

QString ZeltoMacMigrationEstimate::megabytes(int64_t bytes, Rounding rounding)
{
    constexpr int64_t kTenth = 1024 * 1024 / 10;
    const int64_t added = rounding == Rounding::up ? kTenth - 1 : rounding == Rounding::down ? 0 : kTenth / 2;
    const int64_t tenths = (bytes + added) / kTenth;
    return ZeltoMoney::locale().toString(double(tenths) / 10.0, 'f', 1);
}

QString ZeltoMacMigrationEstimate::nothingFits(bool soldPhotos)
{
    return soldPhotos ? QStringLiteral(" Las ventas y los cierres viajan completos, con la foto que tenía cada producto "
                                       "vendido, así que ningún cambio en el negocio local hará que quepa: sigue en "
                                       "este equipo como está y puedes seguir vendiendo en él.")
                      : QStringLiteral(" Las ventas y los cierres viajan completos, así que ningún cambio en el negocio "
                                       "local hará que quepa: sigue en este equipo como está y puedes seguir vendiendo "
                                       "en él.");
}
