/*
 * Converts parsed snapshot records into the local engine's types, testing them against the local
 * limits on the way. The functions share no state, and a broken rule leaves by exception, so a
 * caller gets a complete record or none. Product conversion takes its photo from
 * ZeltoWindowsPictures, which needs the asset table filled beforehand, and has
 * ZeltoInventoryDetailRules judge measurements and service data. Order conversion calls customer
 * and product again for the copies held inside an order, so a limit changed here also changes
 * which old sales can be read.
 */
#include "migration/windows/ZeltoWindowsCatalog.h"

#include <QHash>
#include <QSet>

#include "local/engine/ZeltoLocalPreferenceRules.h"
#include "local/engine/inventory/ZeltoInventoryProductInput.h"
#include "migration/windows/ZeltoWindowsBackupFailure.h"
#include "platform/ZeltoCrypto.h"

namespace ZeltoWindowsCatalog {

namespace {

using ZeltoWindowsBackup::Failure;

[[noreturn]] void refuseCatalog(const char* sentence)
{
    throw Failure::incompatible(QString::fromUtf8(sentence));
}

// Both ends are included: a price of 0 and one of exactly kMaxPriceCents pass.
bool within(int64_t value, int64_t low, int64_t high)
{
    return value >= low && value <= high;
}

// An absent value passes, so a caller that needs the value has to test its presence as well.
bool withinOptional(const std::optional<int64_t>& value, int64_t low, int64_t high)
{
    return !value || within(*value, low, high);
}

// Ids are limited in UTF-8 bytes, names and other texts in QString units: "ñ" counts 2 here but 1
// in size().
qsizetype utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

bool lengthAtMost(const std::optional<QString>& text, qsizetype units)
{
    return !text || text->size() <= units;
}

constexpr int64_t kCatalogMaxStock = 1'000'000'000;
// ZeltoWindowsOrders::line holds base prices to the same amount with a literal of its own, so the
// two have to change together.
constexpr int64_t kMaxPriceCents = 100'000'000;
constexpr int64_t kMaxCostCents = 1'000'000'000'000;
constexpr int64_t kMinQuickLineId = -9'007'199'254'740'991;

constexpr const char* kRanges = "Un producto contiene cantidades, importes o campos fuera del rango local.";
constexpr const char* kQuick = "Un artículo rápido perdió su identidad o aparece en el catálogo.";

}  // namespace

ZeltoLocalOperationPreferences preferences(const ZeltoWindowsBackup::Settings& settings)
{
    const ZeltoWindowsBackup::Settings::PaymentSettings& payments = settings.payments;
    // A missing currency passes, a stated one has to be MXN. The card provider is tested even when
    // card payments are turned off.
    if ((settings.currency && *settings.currency != QLatin1String("MXN")) || payments.credit || payments.cod
        || payments.cardProvider != QLatin1String("manual") || settings.discounts.enabled)
        refuseCatalog("La configuración incluye funciones de una cuenta conectada.");
    ZeltoLocalOperationPreferences local;
    local.allowOutOfStock = settings.allowOutOfStock;
    local.cashEnabled = payments.cash;
    local.cardEnabled = payments.card;
    local.transferEnabled = payments.transfer;
    local.transferInstructions = payments.transferInstructions.value_or(QString());
    local.receiptBusinessName = settings.receipt.businessName;
    local.receiptFooter = settings.receipt.footer;
    return ZeltoLocalPreferenceRules::validated(local);
}

// Tries three readings in turn: the UUID after the prefix, the whole id as a UUID, then a digest.
// The result depends only on the two arguments, so converting the same file again gives the same
// identities.
QUuid categoryUuid(const QString& id, const QString& prefix)
{
    const qsizetype bytes = utf8Size(id);
    if (bytes < 1 || bytes > 1'024)
        refuseCatalog("Una categoría o subcategoría no conserva su identificación original.");
    // A prefixed id whose rest is no UUID falls through to the digest with its prefix still on, so
    // "local-categories-bebidas" is hashed with that prefix twice. Stripping it first would change
    // the identity.
    if (id.startsWith(prefix))
        if (const std::optional<QUuid> held = ZeltoWindowsBackup::uuid(id.mid(prefix.size())))
            return *held;
    if (const std::optional<QUuid> whole = ZeltoWindowsBackup::uuid(id))
        return *whole;
    // No version or variant bits: the identity is the digest's bytes as they are.
    const QByteArray digest = ZeltoCrypto::sha256((QStringLiteral("zelto-windows-") + prefix + id).toUtf8());
    // SHA-256 gives 32 bytes and a UUID holds 16. As the prefix is part of the hashed text, a
    // category and a subcategory that share an id such as "7" still get different digests.
    return QUuid::fromRfc4122(digest.first(16));
}

// Ids are compared as the raw texts of the file, before any conversion to UUID. Categories keep
// their file order, and so do the subcategories within each category.
std::vector<ZeltoLocalCategory> categories(const ZeltoWindowsBackup::Classifications& tree)
{
    constexpr const char* kTree = "El catálogo tiene categorías duplicadas o subcategorías sin categoría.";
    // All category ids are gathered before the first subcategory is looked at, so a parent is
    // found wherever it stands in the list.
    QSet<QString> ids;
    for (const ZeltoWindowsBackup::Classifications::Category& category : tree.categories) {
        if (ids.contains(category.id))
            refuseCatalog(kTree);
        ids.insert(category.id);
    }
    // The groups hold pointers into `tree`, which stays unchanged for the whole call; nothing is
    // copied until the local records are built.
    QHash<QString, std::vector<const ZeltoWindowsBackup::Classifications::Subcategory*>> groups;
    for (const ZeltoWindowsBackup::Classifications::Subcategory& subcategory : tree.subcategories) {
        if (!ids.contains(subcategory.categoryId))
            refuseCatalog(kTree);
        groups[subcategory.categoryId].push_back(&subcategory);
    }
    const QString categoryPrefix = QStringLiteral("local-categories-");
    const QString subcategoryPrefix = QStringLiteral("local-subcategories-");
    std::vector<ZeltoLocalCategory> local;
    local.reserve(tree.categories.size());
    for (const ZeltoWindowsBackup::Classifications::Category& category : tree.categories) {
        std::vector<ZeltoLocalCategory::Subcategory> subcategories;
        // A category without subcategories has no group; value() then gives an empty vector and
        // the loop does nothing.
        for (const ZeltoWindowsBackup::Classifications::Subcategory* subcategory : groups.value(category.id))
            subcategories.push_back({categoryUuid(subcategory->id, subcategoryPrefix), subcategory->name,
                                     subcategory->description.value_or(QString())});
        local.push_back({categoryUuid(category.id, categoryPrefix), category.name,
                         category.description.value_or(QString()), std::move(subcategories)});
    }
    return local;
}

std::optional<QString> value(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// Credit and tax fields may be present as long as they are neutral: a false flag, a zero amount,
// or a customer type other than "business". The two remote ids have to be missing altogether.
ZeltoCustomer customer(const ZeltoWindowsBackup::Customer& record)
{
    const qsizetype idBytes = utf8Size(record.id);
    // Lengths as stored, untrimmed; an empty text counts as present where a
    // key must be missing.
    const bool fits = idBytes >= 1 && idBytes <= 512 && !record.name.isEmpty() && record.name.size() <= 160
                      && lengthAtMost(record.email, 254) && lengthAtMost(record.phone, 40)
                      && lengthAtMost(record.whatsapp, 40) && lengthAtMost(record.address, 500) && !record.remoteId
                      && !record.remoteTenantId && !record.creditEnabled.value_or(false)
                      && !record.taxExempt.value_or(false) && record.creditLimitCents.value_or(0) == 0
                      && record.creditBalanceCents.value_or(0) == 0
                      && record.taxCustomerType != QStringLiteral("business");
    if (!fits)
        refuseCatalog("Un cliente tiene datos de crédito o fiscales incompatibles con el negocio local.");
    ZeltoCustomer local{record.id,           record.name,          value(record.email),
                        value(record.phone), value(record.whatsapp), value(record.address)};
    // The id of the general public is reserved for the built-in record, so a customer using it has
    // to equal that record in full. Empty contact texts have already become absent here and are
    // compared that way.
    if (local.id == ZeltoCustomer::general().id && local != ZeltoCustomer::general())
        refuseCatalog("La ficha del público general contiene información diferente a la esperada.");
    return local;
}

// Runs every check before the first field of the result is set. The order matters in places:
// measurements and service data are built first because the quick line rule looks at them, and the
// stock sum relies on the ranges tested at the start.
ZeltoProduct product(const ZeltoWindowsBackup::Product& record, const ZeltoWindowsPictures::AssetTable& assets,
                     int64_t adjustment, bool forCatalog)
{
    const qsizetype idBytes = utf8Size(record.id);
    if (idBytes < 1 || idBytes > 512 || record.name.isEmpty() || record.name.size() > 160 || record.sku.size() > 80
        || record.barcode.size() > 160 || record.category.size() > 100 || !lengthAtMost(record.subcategory, 100)
        || !lengthAtMost(record.description, 20'000) || !within(record.priceCents, 0, kMaxPriceCents)
        || !withinOptional(record.costCents, 0, kMaxCostCents) || !within(record.stock, 0, kCatalogMaxStock)
        || !within(adjustment, -kCatalogMaxStock, kCatalogMaxStock))
        refuseCatalog(kRanges);

    // The remote ids are refused for being present, even when empty or zero, while the flag and
    // the two image counts may be present as false or 0.
    if (record.remoteNumericId || record.remoteId || record.remoteTenantId || record.remoteBranchId
        || record.categoryDocumentId || record.subcategoryDocumentId || record.isGlobal.value_or(false)
        || record.imageIds.value_or(0) > 0 || record.images.value_or(0) > 0)
        refuseCatalog("El catálogo conserva relaciones con una cuenta conectada.");

    if (record.rurov.value_or(false)
        || (record.taxCategoryCode && *record.taxCategoryCode != QLatin1String("standard")
            && *record.taxCategoryCode != QLatin1String("exempt")))
        refuseCatalog("Hay integraciones o categorías fiscales que requieren una cuenta conectada.");

    std::optional<ZeltoLocalProductMeasurements> measurements;
    {
        ZeltoLocalProductMeasurements measures;
        // The index selects the field through kFields, so the indices in the snapshot have to
        // follow the order of that table.
        for (const auto& [index, measure] : record.measures)
            measures.value(ZeltoLocalProductMeasurements::kFields[index]) = measure;
        measures.packUnits = record.packUnits;
        // Without any measurement the optional stays absent and validation is skipped; the quick
        // line rule below depends on that absence.
        if (!measures.isEmpty()) {
            ZeltoInventoryDetailRules::validate(measures, std::nullopt);
            measurements = measures;
        }
    }

    std::optional<ZeltoLocalProductServiceMetadata> service;
    if (record.serviceMeta) {
        const ZeltoWindowsBackup::Product::Service& meta = *record.serviceMeta;
        ZeltoLocalProductServiceMetadata local{meta.durationMinutes, meta.requiresStaff.value_or(false),
                                               meta.commissionPercent, meta.notesTemplate.value_or(QString())};
        ZeltoInventoryDetailRules::validate(local);
        service = local;
    }

    // The prefix and quickLineId go together: an id starting with "quick-" needs a negative line
    // id, and any other id must have none.
    const bool quick = record.id.startsWith(QLatin1String("quick-"));
    if (quick) {
        // The "quick-" prefix is 6 characters long, so mid(6) is the part that has to be a UUID. A
        // quick line is an untracked product without stock, barcode, category or measurements.
        if (forCatalog || !record.quickLineId || !within(*record.quickLineId, kMinQuickLineId, -1)
            || !ZeltoWindowsBackup::uuid(record.id.mid(6)) || record.kind != ZeltoInventoryProductKind::product
            || record.trackInventory || record.stock != 0 || !record.barcode.isEmpty() || !record.category.isEmpty()
            || !record.subcategory.value_or(QString()).isEmpty() || measurements || (service && !service->isEmpty()))
            refuseCatalog(kQuick);
        // Service data that holds nothing is tolerated on a quick line, but dropped so that the
        // local product carries none.
        service.reset();
    } else if (record.quickLineId) {
        refuseCatalog(kQuick);
    }

    const ZeltoWindowsBackup::Product::Tax& tax = record.tax;
    // An exempt article may leave its rate out or state 0. An included tax has to state one, from
    // 0 to 10,000 basis points: 1,600 is 16 %.
    const bool exempt = tax.kind == QLatin1String("exempt") && tax.basisPoints.value_or(0) == 0;
    const bool included = tax.kind == QLatin1String("included") && tax.basisPoints && within(*tax.basisPoints, 0, 10'000);
    if (!exempt && !included)
        refuseCatalog("Un artículo usa una configuración de impuestos incompatible.");

    const bool isService = record.kind == ZeltoInventoryProductKind::service;
    // Both terms were limited to 1,000,000,000 in size above, so the sum cannot overflow.
    const int64_t resulting = record.stock + adjustment;
    // Only the upper end of the result is limited: a stock of 2 with an adjustment of -5 gives -3
    // and passes for a product. A service has to come out at exactly 0 and may state no
    // thresholds, not even 0.
    if (resulting > kCatalogMaxStock || (isService && (resulting != 0 || record.minStock || record.reorderPoint))
        || !withinOptional(record.minStock, 0, kCatalogMaxStock) || !withinOptional(record.reorderPoint, 0, kCatalogMaxStock))
        refuseCatalog("La existencia y los ajustes del catálogo no concilian.");

    // The older numeric code is used only when the barcode is empty; it never replaces one.
    const QString barcode = !record.barcode.isEmpty() ? record.barcode : record.legacyNumericGTIN.value_or(QString());
    std::optional<QString> image = ZeltoWindowsPictures::photo(record.image, assets, quick);

    // The resulting stock goes to one place at most: local.stock for a tracked product,
    // details.untrackedStock for an untracked one, and neither for a service.
    const bool tracked = !isService && record.trackInventory;
    ZeltoProductInventoryDetails details;
    details.kind = record.kind;
    // After this an unknown cost and a cost of 0 can no longer be told apart.
    details.costCents = record.costCents.value_or(0);
    details.subcategory = record.subcategory.value_or(QString());
    details.description = record.description.value_or(QString());
    details.taxExempt = tax.kind == QLatin1String("exempt");
    if (!isService && !record.trackInventory)
        details.untrackedStock = resulting;
    details.minimumStock = record.minStock;
    details.reorderPoint = record.reorderPoint;
    details.measurements = std::move(measurements);
    details.serviceMeta = std::move(service);

    ZeltoProduct local;
    local.id = record.id;
    local.name = record.name;
    local.priceCents = record.priceCents;
    local.category = record.category;
    local.sku = record.sku;
    local.barcode = barcode;
    local.image = std::move(image);
    local.taxBasisPoints = tax.basisPoints.value_or(0);
    if (tracked)
        local.stock = resulting;
    local.inventoryDetails = std::move(details);
    return local;
}

}  // namespace ZeltoWindowsCatalog
