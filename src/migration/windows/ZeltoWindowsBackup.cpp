/*
 * Turns the bytes of a Windows edition file into a local business, or throws. The reading takes
 * one of two paths: a backup holds its document in the wrapper and brings no picture table, while
 * a migration holds the document as text beside its pictures, which are checked into a table by
 * path. Both paths meet in the conversion of the document, whose order matters: catalog ids vet
 * the current order, converted sales give the shifts their cash, and catalog and sales together
 * name the stock movements. The assembled state is validated last.
 */
#include "migration/windows/ZeltoWindowsBackup.h"

#include <QHash>
#include <QSet>

#include "local/engine/ZeltoFreeBackupError.h"
#include "local/engine/ZeltoFreeWorkspace.h"
#include "migration/windows/ZeltoWindowsCash.h"
#include "migration/windows/ZeltoWindowsCatalog.h"
#include "migration/windows/ZeltoWindowsOrders.h"
#include "migration/windows/ZeltoWindowsSales.h"

namespace ZeltoWindowsBackup {

namespace {

constexpr const char* kBackupFormat = "quembino-zelto-free-backup";
constexpr const char* kMigrationFormat = "quembino-zelto-migration";

// Callers rely on this never returning: the code after a check goes straight on to use what was
// checked.
[[noreturn]] void refuse(const char* sentence)
{
    throw Failure::incompatible(QString::fromUtf8(sentence));
}

// The operator named by the trail for each sale: the first event of the
// document's own owner that carries a printable name.
QHash<QUuid, QString> operatorNames(const Snapshot& snapshot)
{
    QHash<QUuid, QString> names;
    for (const AuditEvent& event : snapshot.audit) {
        if (event.actor.id != snapshot.actor.id || event.actor.role != snapshot.actor.role
            || names.contains(event.sale))
            continue;
        // A name that is not printable inserts nothing, so a later event of the same sale can
        // still supply one.
        if (const std::optional<QString> name = ZeltoWindowsPictures::printableName(event.actor.name))
            names.insert(event.sale, *name);
    }
    return names;
}

}  // namespace

bool recognized(const QString& format)
{
    return format == QLatin1String(kBackupFormat) || format == QLatin1String(kMigrationFormat);
}

ZeltoDemoState convert(const QByteArray& bytes)
{
    if (bytes.size() > kMaxFileBytes)
        throw ZeltoFreeBackup::Error(ZeltoFreeBackup::Error::Case::tooLarge);
    // Both outlive the block below, whose end frees the wrapper and the document's text before any
    // picture is decoded. Each way out of the block that leaves the snapshot unset returns or
    // throws, so the dereference at the end always finds one.
    std::optional<Snapshot> snapshot;
    std::vector<Asset> assets;
    {
        Wrapper wrapper = decodeWrapper(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (wrapper.version != 1)
            refuse("La versión del archivo no es compatible.");
        if (wrapper.format == QLatin1String(kBackupFormat)) {
            if (!wrapper.data)
                throw ZeltoFreeBackup::Error(ZeltoFreeBackup::Error::Case::invalidFormat);
            return convertDocument(std::move(*wrapper.data), {});
        }
        if (wrapper.format != QLatin1String(kMigrationFormat))
            throw ZeltoFreeBackup::Error(ZeltoFreeBackup::Error::Case::invalidFormat);
        constexpr const char* kIncomplete = "El archivo portable no conserva el respaldo de Windows y sus imágenes.";
        // An absent platform is accepted; only one that is present and differs is refused. The
        // document and the pictures must both be there, since they are dereferenced below.
        if ((wrapper.originPlatform && *wrapper.originPlatform != QLatin1String("windows"))
            || !wrapper.originalSnapshot || !wrapper.assets)
            refuse(kIncomplete);
        if (wrapper.originalSnapshot->size() > size_t(kMaxFileBytes) || wrapper.assetCount > Wrapper::kMaxAssets)
            refuse(kIncomplete);
        // The wrapper's reader is gone; the document's text is read on its
        // own, and let go as soon as it has been.
        std::string text = std::move(*wrapper.originalSnapshot);
        wrapper.originalSnapshot.reset();
        wrapper.data.reset();
        assets = std::move(*wrapper.assets);
        snapshot = decodeSnapshot(text);
    }
    // Only once the document reads are the pictures looked at.
    ZeltoWindowsPictures::AssetTable table;
    table.reserve(qsizetype(assets.size()));
    for (Asset& asset : assets) {
        // Records find their pictures by path, so a repeated path is refused; inserting it would
        // replace the earlier picture unnoticed.
        if (table.contains(asset.path))
            refuse("Hay imágenes portables duplicadas.");
        table.insert(asset.path, ZeltoWindowsPictures::raster(asset));
        // Lets go of each Base64 text once its picture is made, so that the two forms are not both
        // held for the whole file.
        asset.base64 = QByteArray();
    }
    assets.clear();
    return convertDocument(std::move(*snapshot), table);
}

ZeltoDemoState convertDocument(Snapshot snapshot, const ZeltoWindowsPictures::AssetTable& assets)
{
    // Runs before any record is converted, so a document of the wrong kind is refused whatever its
    // records hold.
    if (snapshot.version != 1 || snapshot.revision < 0 || snapshot.mode != QLatin1String("local")
        || snapshot.actor.id != QLatin1String("zelto-local-owner") || snapshot.actor.role != QLatin1String("admin")
        || snapshot.quotes > 0 || snapshot.discountApprovals > 0 || snapshot.catalogDeletedIds > 0
        || snapshot.kioskConfig || snapshot.kioskSession || snapshot.kioskDeviceDocumentId)
        refuse("El archivo corresponde a una sesión conectada, demostración o negocio incompatible.");

    ZeltoDemoState state;
    state.version = ZeltoDemoState::kVersion;
    // The file's revision is only checked for its sign and is not carried over: 57 becomes 0.
    state.revision = 0;
    const ZeltoLocalOperationPreferences preferences = ZeltoWindowsCatalog::preferences(snapshot.settings);

    if (snapshot.catalogClassifications)
        state.localCategories = ZeltoWindowsCatalog::categories(*snapshot.catalogClassifications);

    // A missing catalog reads as an empty one. The reference avoids copying the products, so this
    // empty list must live as long as it does.
    const std::vector<Product> noProducts;
    const std::vector<Product>& catalog = snapshot.catalogOverrides ? *snapshot.catalogOverrides : noProducts;
    QSet<QString> catalogIds;
    catalogIds.reserve(qsizetype(catalog.size()));
    QHash<QString, int64_t> adjustments;
    {
        constexpr const char* kCatalog = "Hay productos duplicados o ajustes asociados a productos ausentes.";
        // All ids are gathered before the adjustments are looked at, so an adjustment is checked
        // against the complete catalog.
        for (const Product& product : catalog) {
            if (catalogIds.contains(product.id))
                refuse(kCatalog);
            catalogIds.insert(product.id);
        }
        if (snapshot.inventoryAdjustments)
            for (const auto& [id, adjustment] : *snapshot.inventoryAdjustments) {
                if (!catalogIds.contains(id))
                    refuse(kCatalog);
                adjustments.insert(id, adjustment);
            }
    }
    state.catalog.reserve(catalog.size());
    // A product without an adjustment gets 0, the default of the lookup.
    for (const Product& product : catalog)
        state.catalog.push_back(ZeltoWindowsCatalog::product(product, assets, adjustments.value(product.id), true));

    if (snapshot.customers) {
        state.customers.reserve(snapshot.customers->size() + 1);
        for (const Customer& customer : *snapshot.customers)
            state.customers.push_back(ZeltoWindowsCatalog::customer(customer));
    }
    // The general customer goes to the front when the converted list lacks it, so a file without
    // customers ends with that one.
    if (std::find(state.customers.begin(), state.customers.end(), ZeltoCustomer::general()) == state.customers.end())
        state.customers.insert(state.customers.begin(), ZeltoCustomer::general());

    state.order = ZeltoWindowsOrders::order(snapshot.currentOrder, assets, preferences);
    // A line passes with a catalog id or one that starts with "quick-", such as "quick-7". Held
    // orders and sales are not put to this test here.
    for (const ZeltoOrderLine& line : state.order.lines)
        if (!catalogIds.contains(line.id()) && !line.id().startsWith(QLatin1String("quick-")))
            refuse("La orden actual contiene productos ajenos al catálogo del negocio.");

    state.heldOrders.reserve(snapshot.heldOrders.size());
    for (const Order& held : snapshot.heldOrders)
        state.heldOrders.push_back(ZeltoWindowsOrders::order(held, assets, preferences));

    const QHash<QUuid, QString> operators = operatorNames(snapshot);
    // The record is removed in the loop's step, after its conversion, because the body holds a
    // reference to it. The sales keep the file's order.
    for (; !snapshot.sales.empty(); snapshot.sales.pop_front()) {
        const Sale& sale = snapshot.sales.front();
        const auto name = operators.constFind(sale.id);
        state.sales.push_back(ZeltoWindowsSales::sale(
            sale, assets, preferences, name == operators.constEnd() ? std::nullopt : std::optional<QString>(*name)));
    }

    // The pointers found here look into the snapshot's own records, so those must stay in place
    // until the last shift is converted.
    const QHash<QUuid, const CashControl*> controls = ZeltoWindowsCash::controls(snapshot);
    // Read from the converted sales, as the snapshot's list is empty by now; the shifts can only
    // follow the sales.
    const ZeltoWindowsCash::ShiftCash cash = ZeltoWindowsCash::cashBySales(state.sales);
    if (snapshot.currentShift)
        state.activeShift =
            ZeltoWindowsCash::shift(*snapshot.currentShift, controls.value(snapshot.currentShift->id), cash, false);
    state.closedShifts.reserve(snapshot.closedShifts.size());
    for (const Shift& closed : snapshot.closedShifts)
        state.closedShifts.push_back(ZeltoWindowsCash::shift(closed, controls.value(closed.id), cash, true));

    // A file without a movement list leaves the field unset, while an empty list gives an empty
    // one.
    if (snapshot.inventoryMovements) {
        QHash<QString, QString> names;
        for (const ZeltoProduct& product : state.catalog)
            names.insert(product.id, product.name);
        // The catalog's name wins; a product only found in sales takes the name on the first line
        // that sold it.
        for (const ZeltoSale& sale : state.sales)
            for (const ZeltoOrderLine& line : sale.order.lines)
                if (!names.contains(line.id()))
                    names.insert(line.id(), line.product.name);
        std::vector<ZeltoInventoryMovement>& movements = state.inventoryMovements.emplace();
        movements.reserve(snapshot.inventoryMovements->size());
        for (const StockMovement& movement : *snapshot.inventoryMovements)
            movements.push_back(ZeltoWindowsCash::stockMovement(movement, names));
    }

    state.nextOrderNumber = snapshot.nextOrderNumber;
    state.localOperationPreferences = preferences;
    // Comes last so that the check sees the state whole, with its order number and preferences.
    ZeltoFreeWorkspace::validate(state);
    return state;
}

}  // namespace ZeltoWindowsBackup
