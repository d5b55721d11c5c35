#pragma once

#include <functional>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <QObject>

#include "domain/ZeltoDemoState.h"
#include "entry/store/ZeltoQuickNumberScope.h"
#include "local/engine/ZeltoCustomerInput.h"
#include "local/engine/ZeltoDemoDiscountRules.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "local/engine/inventory/ZeltoInventoryProductInput.h"
#include "local/engine/ZeltoLocalTaxTreatment.h"
#include "local/engine/ZeltoUuidHash.h"

class ZeltoStorageFailure;

// The store of a local register, the demonstration or the free local
// business: the whole business as one document, published to every local
// screen. Every change is one transaction that works on a copy, checks it,
// writes it to the repository with a revision compare-and-swap and only then
// replaces the published document, so a failure (of a rule, of the file, or
// because another instance wrote first) leaves memory and file as they were
// and reaches the caller as a ZeltoError with its Spanish message.
//
// A store with a business name is the free local business, whose single
// operator (the owner of this computer) may do everything; a store without
// one is the demonstration, where the operator picks a demonstration role
// and role gates and discount approvals apply. Main thread only.
class ZeltoDemoRegister final : public QObject {
    Q_OBJECT

public:
    // Returns this installation's identifier, or throws.
    using Authorize = std::function<QString()>;

    // Opens the register: loads the stored document, or starts from the
    // demonstration seed (no business name) or an empty free local business,
    // neither written until the first change. Throws the load's or
    // `authorize`'s error.
    explicit ZeltoDemoRegister(ZeltoDemoRepository repository, std::optional<QString> businessName = std::nullopt,
                               std::optional<QString> localOwnerName = std::nullopt, Authorize authorize = {},
                               const ZeltoClock& clock = ZeltoClock::system(), QObject* parent = nullptr);
    // Opens the free local register on `stored`, the business its caller has
    // just stored through `repository` (a restore), rather than reading it
    // back: the same document a load would give. Read from the file after
    // all when it no longer holds that revision. Throws as above.
    ZeltoDemoRegister(ZeltoDemoRepository repository, ZeltoDemoState stored, QString businessName,
                      std::optional<QString> localOwnerName, Authorize authorize, const ZeltoClock& clock);
    // The business and what the repository keeps of it (records, pieces, an
    // open file) are let go on the release worker: a large business takes
    // longer to free than a window may wait.
    ~ZeltoDemoRegister() override;

    const ZeltoDemoRepository& repository() const { return m_repository; }

    // Where opening the free local business moved a record of the folios
    // printed here that it could not read (ZeltoIssuedFolios::floorFor()),
    // for the owner to be told once: the business's own numbering stood
    // alone.
    const std::optional<QString>& setAsideFolioRecord() const { return m_setAsideFolioRecord; }

    // Whether a change was refused because another instance of the program
    // wrote the file after this store last read or wrote it. Every later
    // change is refused the same way until reload().
    bool changedElsewhere() const { return m_changedElsewhere; }
    // Looks at the revision stored in the file without changing anything:
    // when another instance stored one this store has not heard of yet,
    // changedElsewhere() becomes true and the answer is true, once for each
    // such revision. A file that cannot be read answers false; the next
    // change reports what is wrong with it.
    bool noticeOtherWrite();
    // Reads the stored document again and publishes it, dropping what this
    // store had published. Throws the load's error and then changes nothing.
    void reload();
    // "Última venta registrada: #00213 por $245.00" for the last sale the
    // register should say went through, until the next sale is recorded:
    // at a start, the newest sale when it was recorded in the last minutes
    // (the program may have stopped right after it), and a sale whose
    // saving could not be confirmed when it was charged, once the file
    // shows it stored. Empty otherwise.
    QString lastSaleNotice() const;
    // Whether the published document holds an order with that id: the
    // current order, a held one, a sale's or a quote's.
    bool holdsOrder(const QUuid& orderID) const;
    // Puts an order that a reload left out of the document back at the front
    // of the held orders, under the next order number (its own may have been
    // given to another order since). Nothing happens to an order without
    // lines or one the document already holds.
    void recoverOrder(const ZeltoOrder& order);
    const ZeltoDemoState& state() const { return m_state; }
    const std::optional<QString>& businessName() const { return m_businessName; }
    const std::optional<QString>& localOwnerName() const { return m_localOwnerName; }

    // Derived from the published document; observed through stateChanged().
    bool isFreeLocal() const { return m_businessName.has_value(); }
    ZeltoDemoOperatorRole demoOperatorRole() const;
    const ZeltoLocalOperationPreferences& localSettings() const;
    std::vector<ZeltoLocalCategory> localCategories() const;
    bool isDemoQuoting() const;
    const std::vector<ZeltoDemoQuote>& demoQuotes() const;
    const std::vector<ZeltoDemoDiscountApproval>& demoDiscountApprovals() const;
    bool canManageInventory() const;
    bool canCancelSales() const;
    bool canAssignInventoryTax() const;
    bool canDeleteInventory() const;
    bool canManageLocalSettings() const;
    // The quick numbers of this register: its free local installation's, or
    // the demonstration's.
    ZeltoQuickNumberScope quickNumberScope() const;
    // The owner (or "Propietario") in the free local business; the name of
    // the demonstration role's sample operator otherwise.
    QString cashOperatorName() const;

    // Roles, preferences and the category tree.
    void changeDemoOperator(ZeltoDemoOperatorRole role);
    void saveLocalSettings(const ZeltoLocalOperationPreferences& preferences);
    // Checks, without changing anything, that a quick number may be given to
    // that catalog product.
    void authorizeQuickNumberAssignment(const QString& productID) const;
    QUuid saveLocalCategory(const std::optional<QUuid>& id, const QString& name, const QString& description);
    void saveLocalSubcategory(const std::optional<QUuid>& id, const QUuid& categoryID, const QString& name,
                              const QString& description);
    void deleteLocalCategory(const QUuid& id);
    void deleteLocalSubcategory(const QUuid& id, const QUuid& categoryID);

    // Order building.
    bool allowsOutOfStockInCurrentOrder() const;
    void add(const QString& productID, int64_t quantity);
    void addQuickProduct(const QString& name, int64_t priceCents, int64_t quantity);
    // `priceCents` is the new price override; nothing clears it.
    void editLine(const QString& productID, int64_t quantity, std::optional<int64_t> priceCents);
    void removeLine(const QString& productID);
    void clearOrder();
    void holdOrder();
    void restoreOrder(const QUuid& id);
    void selectCustomer(const ZeltoCustomer& customer);
    void editOrder(const QString& notes, const ZeltoDiscount& discount, const std::optional<ZeltoDate>& saleDate,
                   const std::optional<QString>& discountReason);

    // Discount approvals of the demonstration.
    ZeltoDemoDiscountPolicy demoDiscountPolicy() const;
    ZeltoDemoDiscountRules::Outcome demoDiscountOutcome() const;
    // The current order's discount as the order panel marks it, judged now.
    ZeltoDemoDiscountRules::Standing demoDiscountStanding() const;
    // The current order (no quote), or the order of an open quote.
    std::optional<ZeltoOrder> demoDiscountOrder(const std::optional<QUuid>& quoteID) const;
    void requestDemoDiscount(const QString& reason, const std::optional<QUuid>& quoteID);
    void decideDemoDiscount(const QUuid& id, bool approved, const QString& reason);

    // Sales.
    // Cash, card and transfer as the preferences allow, then, in the
    // demonstration, mixed when at least two are.
    std::vector<ZeltoPayment::Method> paymentMethods() const;
    // Records the sale of `order` (the current order, or the converted order
    // of a quote) paid with `payment`. Completing the same charge again
    // answers the first sale without saving anything.
    ZeltoSale complete(const ZeltoOrder& order, const ZeltoPayment& payment);
    void cancelSale(const QUuid& id, const QString& reason);

    // Cash shifts.
    // The cash the sales of shift `shiftID` took, cancelled ones included:
    // what its expected cash counts of its sales. Found in an index of every
    // shift's cash, made when first needed for a document and then extended
    // by each sale, rather than by a walk of the history.
    int64_t shiftSalesCash(const QUuid& shiftID) const;
    // ZeltoShift::expectedCash() of `shift`, its sales' cash found that way.
    int64_t expectedCash(const ZeltoShift& shift) const;
    void openShift(int64_t fundCents);
    void moveCash(ZeltoCashMovement::Kind kind, int64_t amountCents, const QString& reason);
    void closeShift(int64_t countedCents, const QString& notes,
                    const std::optional<std::vector<ZeltoCashDenomination>>& denominations,
                    const std::optional<QUuid>& expectedShiftID);

    // Inventory and customers.
    ZeltoProduct saveInventoryProduct(const ZeltoInventoryProductInput& input,
                                      const std::optional<ZeltoProduct>& replacing);
    int64_t assignInventoryTax(const ZeltoLocalTaxTreatment& treatment, const std::set<QString>& productIDs);
    void deleteInventoryProduct(const QString& productID);
    ZeltoInventoryMovement moveInventory(const ZeltoInventoryMovementInput& input);
    ZeltoCustomer saveCustomer(const ZeltoCustomerInput& input, const std::optional<QString>& editing);
    // The customer's sales, newest first, cancelled ones included.
    std::vector<ZeltoSale> purchaseHistory(const ZeltoCustomer& customer) const;

    // Quotes.
    void setDemoQuoteMode(bool on);
    ZeltoDemoQuote saveDemoQuote(ZeltoDate validUntil, ZeltoDate now);
    void setDemoQuoteStatus(ZeltoDemoQuote::Status status, const QUuid& quoteID, ZeltoDate now);
    void convertDemoQuote(const QUuid& quoteID, ZeltoDate now);
    void cancelDemoQuoteOrder(const QUuid& quoteID, const QString& reason);
    std::optional<ZeltoSale> demoQuoteSale(const ZeltoDemoQuote& quote) const;

Q_SIGNALS:
    // The published document was replaced by a different one.
    void stateChanged();

private:
    // One transaction: `body` changes a copy of the document and may fail or
    // return a value; the copy is then checked, saved after the current
    // revision and published. A copy equal to the document is neither saved
    // nor published.
    template <class Body>
    auto change(Body&& body) -> std::invoke_result_t<Body&, ZeltoDemoState&>
    {
        using Result = std::invoke_result_t<Body&, ZeltoDemoState&>;
        settleUnconfirmed();
        ZeltoDemoState working = m_state;
        if constexpr (std::is_void_v<Result>) {
            body(working);
            commit(std::move(working));
        } else {
            Result result = body(working);
            commit(std::move(working));
            return result;
        }
    }
    void commit(ZeltoDemoState&& working);
    // After a save failed: notes another instance's write, if that was why.
    void noticeRefusedSave();
    // After a save whose commit failed and that the file could not settle:
    // every later change first asks the file again (settleUnconfirmed).
    void holdUnconfirmed(const ZeltoStorageFailure& failure);
    // Once the file tells, publishes what it holds (the change, when it was
    // stored after all) and goes on; while it cannot, throws the change's
    // message again, so nothing is charged twice meanwhile.
    void settleUnconfirmed();

    // What a change made through changeRecords() did to the catalog: each
    // product it changed, with its place and its value before, so that a
    // failure puts it back and a save encodes only it.
    struct Touched {
        std::vector<std::pair<size_t, ZeltoProduct>> products;
        size_t salesBefore = 0;
        size_t closedShiftsBefore = 0;
    };
    // A transaction like change() for commands that change the catalog only
    // through `Touched` (debitStock), and the sales and the closed shifts
    // only by putting new ones at the front (a sale, a close): the working
    // document borrows the published catalog, sales and closed shifts
    // instead of copying them, a failure undoes what `body` did to them, and
    // the save checks and encodes only those records, so the cost follows
    // the change rather than the size of the business.
    template <class Body>
    auto changeRecords(Body&& body) -> std::invoke_result_t<Body&, ZeltoDemoState&, Touched&>
    {
        using Result = std::invoke_result_t<Body&, ZeltoDemoState&, Touched&>;
        settleUnconfirmed();
        Touched touched;
        ZeltoDemoState working = borrowRecords(touched);
        if constexpr (std::is_void_v<Result>) {
            try {
                body(working, touched);
            } catch (...) {
                returnRecords(working, touched);
                throw;
            }
            commitRecords(std::move(working), touched);
        } else {
            std::optional<Result> result;
            try {
                result.emplace(body(working, touched));
            } catch (...) {
                returnRecords(working, touched);
                throw;
            }
            commitRecords(std::move(working), touched);
            return std::move(*result);
        }
    }
    // The same for commands that change neither the catalog nor the sales.
    template <class Body>
    auto changeOrder(Body&& body) -> std::invoke_result_t<Body&, ZeltoDemoState&>
    {
        return changeRecords([&](ZeltoDemoState& state, Touched&) { return body(state); });
    }
    ZeltoDemoState borrowRecords(Touched& touched);
    // Saves and publishes `working` when it differs from the published
    // document; otherwise, or when that fails, gives the records back.
    void commitRecords(ZeltoDemoState&& working, const Touched& touched);
    // Undoes `touched` and gives the borrowed records back.
    void returnRecords(ZeltoDemoState& working, const Touched& touched) noexcept;
    // The latest sale of the published document whose order has that id.
    const ZeltoSale* saleOfOrder(const QUuid& orderID) const;
    // Notes the sales a change put in front of the previous document's.
    void noteNewSales(size_t count, int64_t previousRevision);
    // shiftSalesCash() among `sales`, the published document's or those a
    // change borrowed from it, before it puts any in front.
    int64_t shiftSalesCash(const std::deque<ZeltoSale>& sales, const QUuid& shiftID) const;
    // Throws when the register's mode is not its file's.
    void requireMatchingFile() const;
    // The stored document, or the first one of this mode when none is.
    ZeltoDemoState opened();
    // The free local business a register holds: `stored`, which must be this
    // installation's, or an empty one; its orders numbered after every folio
    // printed here.
    ZeltoDemoState business(std::optional<ZeltoDemoState> stored);

    ZeltoDate now() const { return ZeltoDate::now(m_clock); }
    // The role that judges discounts: admin in the free local business.
    ZeltoDemoOperatorRole discountRole(const ZeltoDemoState& state) const;
    ZeltoDemoDiscountPolicy discountPolicy(const ZeltoDemoState& state) const;
    QString operatorName(ZeltoDemoOperatorRole role) const;
    bool canSupervise() const;

    // The stock rule: `quantity` is what the line or sale would hold.
    static void checkAvailability(const ZeltoProduct& product, int64_t quantity, bool allowsOutOfStock);
    // Debits the tracked products of `order` in `catalog`; the units taken.
    // The product of `catalog` with that id, or null.
    ZeltoProduct* placedProduct(std::vector<ZeltoProduct>& catalog, const QString& id) const;
    // Notes in `touched`, when given, each product before it is debited.
    std::map<QString, int64_t> debitStock(const ZeltoOrder& order, std::vector<ZeltoProduct>& catalog,
                                          bool allowsOutOfStock, Touched* touched = nullptr) const;
    // Gives the units back, to `stock` or, untracked, to the stored count.
    static void restoreStock(const std::map<QString, int64_t>& debits, std::vector<ZeltoProduct>& catalog);
    void requireDemoDiscount(const ZeltoOrder& order, ZeltoDate now, const ZeltoDemoState& state) const;
    template <class Change>
    void updateDemoQuote(const QUuid& quoteID, Change&& change);

    ZeltoDemoRepository m_repository;
    ZeltoDemoState m_state;
    Authorize m_authorize;
    std::optional<QString> m_localOwnerName;
    std::optional<QString> m_businessName;
    const ZeltoClock& m_clock;
    bool m_changedElsewhere = false;
    std::optional<QString> m_setAsideFolioRecord;
    // The last stored revision of another instance this store heard of.
    std::optional<int64_t> m_heardRevision;
    // A change whose commit failed, not yet known stored or not: what the
    // cashier was told, and the order it charged when it was a sale.
    struct Unconfirmed {
        QString message;
        std::optional<QUuid> orderID;
    };
    std::optional<Unconfirmed> m_unconfirmed;
    // The sale lastSaleNotice() names.
    std::optional<QUuid> m_noticedSale;
    // Where each product was in the catalog when last looked at.
    mutable std::unordered_map<QString, size_t> m_productPlaces;
    // The sales of the published document by their orders' ids, each
    // counted from the oldest sale (a place a new sale does not move), so
    // that a charge made again is found without walking the history. Made
    // when first needed for a document, then extended by each sale.
    struct SalesByOrder {
        // The document they are of; -1: none.
        int64_t revision = -1;
        std::unordered_map<QUuid, size_t, ZeltoUuidHash> places;
    };
    mutable SalesByOrder m_salesByOrder;
    // The cash every shift's sales took, for the published document, made
    // and extended as m_salesByOrder is.
    struct CashByShift {
        // The document it is of; -1: none.
        int64_t revision = -1;
        std::unordered_map<QUuid, int64_t, ZeltoUuidHash> cents;
    };
    mutable CashByShift m_cashByShift;
};
