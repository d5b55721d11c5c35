#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUuid>

#include "domain/ZeltoCashDenomination.h"
#include "domain/ZeltoDecimal.h"
#include "domain/ZeltoProductInventoryDetails.h"
#include "domain/ZeltoTender.h"

// The records of a Windows edition file as the import reads them: one field
// per key it uses, optional where the key may be missing or null, texts of
// dates kept as written; a key that must be missing keeps only whether it
// was there (an empty text counts). Keys the import never looks at are checked for
// their JSON form and dropped; values only a connected account holds
// ("probes") leave only their presence or their count.
namespace ZeltoWindowsBackup {

struct Actor {
    QString id;
    QString role;
    std::optional<QString> name;
    bool operator==(const Actor&) const = default;
};

// A "sale_created" event whose entity is a UUID: the only events that can
// name a sale's operator.
struct AuditEvent {
    QUuid sale;
    Actor actor;
    bool operator==(const AuditEvent&) const = default;
};

struct Scope {
    QString branchId;
    QString registerId;
    std::optional<QString> branchName;
    std::optional<QString> registerName;
    bool isLocal() const;
    bool operator==(const Scope&) const = default;
};

struct Settings {
    struct PaymentSettings {
        bool cash = false;
        bool card = false;
        bool transfer = false;
        bool credit = false;
        bool cod = false;
        QString cardProvider;
        std::optional<QString> transferInstructions;
        bool operator==(const PaymentSettings&) const = default;
    };
    struct DiscountSettings {
        bool enabled = false;
        bool operator==(const DiscountSettings&) const = default;
    };
    struct ReceiptSettings {
        QString businessName;
        QString footer;
        bool operator==(const ReceiptSettings&) const = default;
    };
    std::optional<QString> currency;
    std::optional<QString> locale;
    std::optional<QString> timezone;
    bool allowOutOfStock = false;
    PaymentSettings payments;
    DiscountSettings discounts;
    ReceiptSettings receipt;
    bool operator==(const Settings&) const = default;
};

struct Classifications {
    struct Category {
        QString id;
        QString name;
        std::optional<QString> description;
        bool operator==(const Category&) const = default;
    };
    struct Subcategory {
        QString id;
        QString categoryId;
        QString name;
        std::optional<QString> description;
        bool operator==(const Subcategory&) const = default;
    };
    std::vector<Category> categories;
    std::vector<Subcategory> subcategories;
    bool operator==(const Classifications&) const = default;
};

struct Customer {
    QString id;
    QString name;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> whatsapp;
    std::optional<QString> address;
    bool remoteId = false;
    bool remoteTenantId = false;
    std::optional<bool> creditEnabled;
    std::optional<bool> taxExempt;
    std::optional<int64_t> creditLimitCents;
    std::optional<int64_t> creditBalanceCents;
    std::optional<QString> taxCustomerType;
    bool operator==(const Customer&) const = default;
};

struct Product {
    struct Tax {
        QString kind;
        std::optional<int64_t> basisPoints;
        bool operator==(const Tax&) const = default;
    };
    struct Service {
        std::optional<int64_t> durationMinutes;
        std::optional<bool> requiresStaff;
        std::optional<ZeltoDecimal> commissionPercent;
        std::optional<QString> notesTemplate;
        bool operator==(const Service&) const = default;
    };
    QString id;
    QString name;
    QString sku;
    QString barcode;
    QString category;
    std::optional<QString> subcategory;
    std::optional<QString> description;
    std::optional<QString> image;
    std::optional<QString> legacyNumericGTIN;
    ZeltoInventoryProductKind kind = ZeltoInventoryProductKind::product;
    bool trackInventory = false;
    std::optional<bool> isGlobal;
    std::optional<bool> rurov;
    int64_t stock = 0;
    int64_t priceCents = 0;
    std::optional<int64_t> costCents;
    std::optional<int64_t> minStock;
    std::optional<int64_t> reorderPoint;
    std::optional<int64_t> packUnits;
    std::optional<int64_t> quickLineId;
    bool remoteNumericId = false;
    bool remoteId = false;
    bool remoteTenantId = false;
    bool remoteBranchId = false;
    bool categoryDocumentId = false;
    bool subcategoryDocumentId = false;
    std::optional<QString> taxCategoryCode;
    // The measures given, by their index in ZeltoLocalProductMeasurements::
    // kFields: most articles have none, and a record of nine empty decimals
    // would outweigh the rest of a sale.
    std::vector<std::pair<size_t, ZeltoDecimal>> measures;
    // Entries of the connected account's picture lists.
    std::optional<size_t> imageIds;
    std::optional<size_t> images;
    std::optional<Service> serviceMeta;
    Tax tax;
    bool operator==(const Product&) const = default;
};

struct Line {
    Product product;
    int64_t quantity = 0;
    std::optional<int64_t> basePriceCents;
    std::optional<QString> responsibleId;
    std::optional<QString> responsibleName;
    std::optional<QString> scheduledAt;
    bool operator==(const Line&) const = default;
};

struct Order {
    struct Discount {
        QString kind;
        std::optional<int64_t> amountCents;
        std::optional<int64_t> basisPoints;
        bool operator==(const Discount&) const = default;
    };
    QUuid id;
    int64_t number = 0;
    QString createdAt;
    Scope scope;
    Customer customer;
    std::vector<Line> lines;
    Discount discount;
    std::optional<QString> note;
    std::optional<QString> saleDate;
    std::optional<QString> discountReason;
    std::optional<bool> quoteMode;
    std::optional<bool> allowOutOfStock;
    std::optional<bool> printReceipt;
    bool sourceQuoteId = false;
    bool serveHandoff = false;
    bool kiosk = false;
    bool operator==(const Order&) const = default;
};

struct Sale {
    struct Totals {
        struct Line {
            QString productId;
            int64_t grossCents = 0;
            int64_t discountCents = 0;
            int64_t subtotalCents = 0;
            int64_t taxCents = 0;
            int64_t totalCents = 0;
            bool operator==(const Line&) const = default;
        };
        struct Fiscal {
            int64_t version = 0;
            QString pricingMode;
            QString roundingMode;
            bool operator==(const Fiscal&) const = default;
        };
        int64_t grossCents = 0;
        int64_t discountCents = 0;
        int64_t subtotalCents = 0;
        int64_t taxCents = 0;
        int64_t totalCents = 0;
        int64_t units = 0;
        std::vector<Line> lines;
        std::optional<int64_t> tipCents;
        std::optional<Fiscal> fiscal;
        bool operator==(const Totals&) const = default;
    };
    struct Payment {
        ZeltoTender method = ZeltoTender::cash;
        std::optional<int64_t> receivedCents;
        std::optional<QString> reference;
        std::optional<bool> operatorConfirmed;
        std::optional<bool> simulationAcknowledged;
        std::optional<int64_t> attachmentId;
        bool operator==(const Payment&) const = default;
    };
    struct Entry {
        ZeltoTender method = ZeltoTender::cash;
        int64_t amountCents = 0;
        int64_t receivedCents = 0;
        QString reference;
        QString createdAt;
        std::optional<QUuid> shiftId;
        std::optional<int64_t> attachmentId;
        bool operator==(const Entry&) const = default;
    };
    QUuid id;
    QString idempotencyKey;
    QString mode;
    bool remoteDocumentId = false;
    bool remoteNumber = false;
    Order order;
    Totals totals;
    Payment payment;
    int64_t changeCents = 0;
    QString createdAt;
    QUuid shiftId;
    std::optional<QString> status;
    std::optional<QString> cancelledAt;
    std::optional<QString> cancellationReason;
    std::optional<std::vector<Entry>> payments;
    bool operator==(const Sale&) const = default;
};

struct CashControl {
    struct Close {
        int64_t countedCents = 0;
        int64_t differenceCents = 0;
        QString note;
        QString requestedAt;
        // The one key the import reads of the close's summary.
        int64_t expectedCents = 0;
        bool bankDeposit = false;
        bool operator==(const Close&) const = default;
    };
    QUuid shiftId;
    QString status;
    QString approvalStatus;
    std::vector<ZeltoCashDenomination> denominations;
    std::optional<int64_t> openingCentsOverride;
    std::optional<Close> closed;
    bool pendingClose = false;
    bool operator==(const CashControl&) const = default;
};

struct Shift {
    struct Movement {
        QUuid id;
        QString kind;
        int64_t amountCents = 0;
        QString reason;
        QString createdAt;
        bool operator==(const Movement&) const = default;
    };
    QUuid id;
    bool remoteId = false;
    Scope scope;
    std::optional<QString> openedAt;
    std::optional<QString> closedAt;
    int64_t openingCents = 0;
    std::optional<int64_t> countedCents;
    std::vector<Movement> movements;
    bool operator==(const Shift&) const = default;
};

struct StockMovement {
    QUuid requestId;
    QString productDocumentId;
    QString tenantDocumentId;
    QString branchDocumentId;
    QString actorId;
    QString source;
    int64_t quantityBefore = 0;
    int64_t quantityAfter = 0;
    int64_t delta = 0;
    QString reason;
    QString createdAt;
    std::optional<int64_t> unitCostCents;
    bool operator==(const StockMovement&) const = default;
};

struct Snapshot {
    int64_t version = 0;
    int64_t revision = 0;
    int64_t nextOrderNumber = 0;
    QString mode;
    Actor actor;
    Order currentOrder;
    std::vector<Order> heldOrders;
    // Let go from the front as the sales are converted, a block at a time.
    std::deque<Sale> sales;
    std::optional<std::vector<Product>> catalogOverrides;
    std::optional<Classifications> catalogClassifications;
    std::optional<std::vector<Customer>> customers;
    // In file order; a key given twice never decodes.
    std::optional<std::vector<std::pair<QString, int64_t>>> inventoryAdjustments;
    std::optional<std::vector<StockMovement>> inventoryMovements;
    std::optional<Shift> currentShift;
    std::vector<Shift> closedShifts;
    std::optional<std::vector<std::pair<QString, CashControl>>> cashControls;
    std::vector<AuditEvent> audit;
    // Entries of the probe lists; missing counts as none.
    size_t quotes = 0;
    size_t discountApprovals = 0;
    size_t catalogDeletedIds = 0;
    bool kioskSession = false;
    bool kioskConfig = false;
    std::optional<QString> kioskDeviceDocumentId;
    Settings settings;
    bool operator==(const Snapshot&) const = default;
};

struct Asset {
    QString path;
    QString mime;
    QString sha256;
    // Base64 is ASCII: kept as bytes, half the size of a QString.
    QByteArray base64;
    bool operator==(const Asset&) const = default;
};

struct Wrapper {
    // At most this many assets are kept; the rest are only checked and counted.
    static constexpr size_t kMaxAssets = 512;

    QString format;
    int64_t version = 0;
    std::optional<QString> originPlatform;
    std::optional<Snapshot> data;
    // The UTF-8 bytes of the embedded document.
    std::optional<std::string> originalSnapshot;
    std::optional<std::vector<Asset>> assets;
    size_t assetCount = 0;
};

// Each throws Failure::unreadable() for bytes that are not JSON, a missing
// or null required key, a value of another JSON type, an integer written
// with a fraction or an exponent, an unparsable UUID, a tender or product
// kind outside its list, or a key repeated in any object.
Wrapper decodeWrapper(std::string_view utf8);
Snapshot decodeSnapshot(std::string_view utf8);

// The canonical 8-4-4-4-12 form in either case, else nothing.
std::optional<QUuid> uuid(const QString& text);

}  // namespace ZeltoWindowsBackup
