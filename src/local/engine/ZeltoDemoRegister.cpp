#include "local/engine/ZeltoDemoRegister.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include <QFileInfo>

#include "domain/ZeltoError.h"
#include "domain/ZeltoCashDenominationRules.h"
#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoDemoQuoteRules.h"
#include "local/engine/ZeltoFreeWorkspace.h"
#include "local/engine/ZeltoInventoryLimits.h"
#include "local/engine/ZeltoIssuedFolios.h"
#include "local/engine/ZeltoLocalClassification.h"
#include "local/engine/ZeltoLocalPreferenceRules.h"
#include "local/engine/ZeltoLocalText.h"
#include "local/engine/ZeltoStorageFailure.h"
#include "platform/ZeltoDeferredRelease.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoText.h"

namespace {

constexpr int64_t kMaxLineQuantity = 9'999;
constexpr int64_t kLowestStock = -1'000'000'000;
constexpr int64_t kMaxCashCents = 1'000'000'000'000;
constexpr int64_t kCashNoteThresholdCents = 3'000;
// A sale this recent when the register opens may have been the last thing
// the program did before it stopped: the register says it went through.
constexpr double kRecentSaleSeconds = 10 * 60;

[[noreturn]] void fail(const QString& message)
{
    throw ZeltoError::invalid(message);
}

[[noreturn]] void fail(const char16_t* message)
{
    throw ZeltoError::invalid(QString::fromUtf16(message));
}

ZeltoProduct* findProduct(std::vector<ZeltoProduct>& catalog, const QString& id)
{
    const auto found = std::find_if(catalog.begin(), catalog.end(), [&](const ZeltoProduct& p) { return p.id == id; });
    return found == catalog.end() ? nullptr : &*found;
}

const ZeltoProduct* findProduct(const std::vector<ZeltoProduct>& catalog, const QString& id)
{
    const auto found = std::find_if(catalog.begin(), catalog.end(), [&](const ZeltoProduct& p) { return p.id == id; });
    return found == catalog.end() ? nullptr : &*found;
}

ZeltoOrderLine* findLine(ZeltoOrder& order, const QString& productID)
{
    const auto found = std::find_if(order.lines.begin(), order.lines.end(),
                                    [&](const ZeltoOrderLine& line) { return line.id() == productID; });
    return found == order.lines.end() ? nullptr : &*found;
}

const ZeltoLocalOperationPreferences& settingsOf(const ZeltoDemoState& state)
{
    return state.localOperationPreferences ? *state.localOperationPreferences
                                           : ZeltoLocalOperationPreferences::standard();
}

bool isQuoting(const ZeltoOrder& order)
{
    return order.demoQuoteMode.value_or(false);
}

// A quote an approval or a request may still be about: neither rejected nor
// converted, and valid today.
bool isOpen(const ZeltoDemoQuote& quote, ZeltoDate now)
{
    return quote.status != ZeltoDemoQuote::Status::rejected && quote.status != ZeltoDemoQuote::Status::converted
           && !ZeltoDemoQuoteRules::isExpired(quote, now);
}

ZeltoDate later(ZeltoDate a, ZeltoDate b)
{
    return a < b ? b : a;
}

const std::vector<ZeltoDemoQuote>& quotesOf(const ZeltoDemoState& state)
{
    static const std::vector<ZeltoDemoQuote> none;
    return state.demoQuotes ? *state.demoQuotes : none;
}

}  // namespace

ZeltoDemoRegister::ZeltoDemoRegister(ZeltoDemoRepository repository, std::optional<QString> businessName,
                                     std::optional<QString> localOwnerName, Authorize authorize,
                                     const ZeltoClock& clock, QObject* parent)
    : QObject(parent),
      m_repository(std::move(repository)),
      m_authorize(std::move(authorize)),
      m_localOwnerName(std::move(localOwnerName)),
      m_businessName(std::move(businessName)),
      m_clock(clock)
{
    requireMatchingFile();
    m_state = opened();
    if (!m_state.sales.empty()) {
        const ZeltoSale& newest = m_state.sales.front();
        const double age = now().secondsSinceReference - newest.createdAt.secondsSinceReference;
        if (age >= 0 && age <= kRecentSaleSeconds)
            m_noticedSale = newest.id;
    }
}

ZeltoDemoRegister::ZeltoDemoRegister(ZeltoDemoRepository repository, ZeltoDemoState stored, QString businessName,
                                     std::optional<QString> localOwnerName, Authorize authorize,
                                     const ZeltoClock& clock)
    : m_repository(std::move(repository)),
      m_authorize(std::move(authorize)),
      m_localOwnerName(std::move(localOwnerName)),
      m_businessName(std::move(businessName)),
      m_clock(clock)
{
    requireMatchingFile();
    // Another program may have stored a later revision since.
    if (m_repository.storedRevision() != stored.revision) {
        ZeltoDeferredRelease::release(std::move(stored));
        m_state = opened();
        return;
    }
    m_state = business(std::move(stored));
}

void ZeltoDemoRegister::requireMatchingFile() const
{
    // The mode of the store and of its file must agree: a demonstration store
    // never writes the free local file, nor the other way round.
    const bool freeLocal = m_businessName.has_value();
    if (freeLocal != m_repository.isFreeLocal() || (freeLocal && (m_businessName->isEmpty() || !m_authorize)))
        throw ZeltoError::storage(QStringLiteral("El archivo guardado pertenece a otro espacio de Zelto."));
}

ZeltoDemoRegister::~ZeltoDemoRegister()
{
    ZeltoDeferredRelease::release(std::move(m_state));
    ZeltoDeferredRelease::release(std::move(m_salesByOrder.places));
    ZeltoDeferredRelease::release(std::move(m_repository));
    ZeltoDeferredRelease::release(std::move(m_productPlaces));
}

ZeltoDemoState ZeltoDemoRegister::opened()
{
    if (!isFreeLocal()) {
        std::optional<ZeltoDemoState> stored = m_repository.load();
        return stored ? std::move(*stored) : ZeltoDemoState::seed(m_clock);
    }
    return business(m_repository.load());
}

ZeltoDemoState ZeltoDemoRegister::business(std::optional<ZeltoDemoState> stored)
{
    const QString installation = m_authorize();
    if (stored && stored->freeInstallationID != installation)
        fail(u"El negocio pertenece a otra instalación. Utiliza un respaldo para recuperarlo.");
    ZeltoDemoState business = stored ? std::move(*stored) : ZeltoFreeWorkspace::empty(installation, m_clock);
    // A business put back in place some other way than a restore (a new
    // database beside the old record) is numbered after the folios the last
    // restore recorded; the renumbered orders are stored with the first
    // change. A record that cannot be read keeps no business from opening:
    // it is set aside, and the business's own numbering stands.
    const QString folder = QFileInfo(m_repository.url()).absolutePath();
    const std::optional<int64_t> floor = ZeltoIssuedFolios::floorFor(folder, business);
    if (!floor) {
        try {
            m_setAsideFolioRecord = ZeltoIssuedFolios::setAside(folder);
        } catch (const ZeltoFileError&) {
            // Left where it is: the next restore's record sets it aside.
        }
    }
    ZeltoIssuedFolios::continueAfter(business, floor.value_or(0));
    return business;
}

void ZeltoDemoRegister::reload()
{
    ZeltoDemoState stored = opened();
    m_changedElsewhere = false;
    m_heardRevision.reset();
    // What the file holds settles a change it could not confirm: a sale
    // stored after all is said to have gone through.
    if (const std::optional<Unconfirmed> pending = std::exchange(m_unconfirmed, std::nullopt);
        pending && pending->orderID) {
        const auto sold = std::find_if(stored.sales.begin(), stored.sales.end(),
                                       [&](const ZeltoSale& sale) { return sale.order.id == *pending->orderID; });
        if (sold != stored.sales.end())
            m_noticedSale = sold->id;
    }
    // A large business takes a while to free: the document let go is freed
    // on a worker rather than on the window's thread.
    if (stored == m_state) {
        ZeltoDeferredRelease::release(std::move(stored));
        return;
    }
    ZeltoDeferredRelease::release(std::exchange(m_state, std::move(stored)));
    m_salesByOrder.revision = -1;
    Q_EMIT stateChanged();
}

bool ZeltoDemoRegister::noticeOtherWrite()
{
    // A revision this register may have written itself is no other's.
    if (m_unconfirmed) {
        try {
            settleUnconfirmed();
        } catch (...) {
        }
        return false;
    }
    const std::optional<int64_t> stored = m_repository.storedRevision();
    if (!stored || *stored == m_state.revision || stored == m_heardRevision)
        return false;
    m_changedElsewhere = true;
    m_heardRevision = stored;
    return true;
}

bool ZeltoDemoRegister::holdsOrder(const QUuid& orderID) const
{
    auto same = [&](const ZeltoOrder& order) { return order.id == orderID; };
    return same(m_state.order) || std::any_of(m_state.heldOrders.begin(), m_state.heldOrders.end(), same)
           || saleOfOrder(orderID) || std::any_of(demoQuotes().begin(), demoQuotes().end(),
                          [&](const ZeltoDemoQuote& quote) { return same(quote.order); });
}

const ZeltoSale* ZeltoDemoRegister::saleOfOrder(const QUuid& orderID) const
{
    const std::deque<ZeltoSale>& sales = m_state.sales;
    if (m_salesByOrder.revision != m_state.revision) {
        m_salesByOrder.places.clear();
        m_salesByOrder.revision = -1;
        m_salesByOrder.places.reserve(sales.size());
        // From the oldest: a later sale of the same order takes its place.
        for (size_t place = 0; place < sales.size(); ++place)
            m_salesByOrder.places[sales[sales.size() - 1 - place].order.id] = place;
        m_salesByOrder.revision = m_state.revision;
    }
    const auto found = m_salesByOrder.places.find(orderID);
    return found == m_salesByOrder.places.end() ? nullptr : &sales[sales.size() - 1 - found->second];
}

void ZeltoDemoRegister::noteNewSales(size_t count, int64_t previousRevision)
{
    if (m_salesByOrder.revision != previousRevision)
        return;
    const std::deque<ZeltoSale>& sales = m_state.sales;
    try {
        for (size_t index = count; index-- > 0;)
            m_salesByOrder.places[sales[index].order.id] = sales.size() - 1 - index;
        m_salesByOrder.revision = m_state.revision;
    } catch (...) {
        // Made again when next needed.
        m_salesByOrder.revision = -1;
    }
}

void ZeltoDemoRegister::recoverOrder(const ZeltoOrder& order)
{
    if (order.lines.empty() || holdsOrder(order.id))
        return;
    changeOrder([&](ZeltoDemoState& state) {
        // A number handed out must never repeat, so the last one is not wrapped.
        if (state.nextOrderNumber == std::numeric_limits<int64_t>::max())
            throw ZeltoError::storage(QStringLiteral("No quedan números de orden disponibles."));
        ZeltoOrder kept = order;
        kept.number = state.nextOrderNumber++;
        kept.validate();
        state.heldOrders.insert(state.heldOrders.begin(), std::move(kept));
    });
}

void ZeltoDemoRegister::commit(ZeltoDemoState&& working)
{
    working.order.validate();
    if (working == m_state)
        return;
    working.revision = m_state.revision + 1;
    try {
        m_repository.save(working, m_state.revision);
    } catch (const ZeltoStorageFailure& failure) {
        holdUnconfirmed(failure);
        throw;
    } catch (const ZeltoError&) {
        noticeRefusedSave();
        throw;
    }
    // Saved: the copy differs from what was published, so observers hear.
    m_state = std::move(working);
    Q_EMIT stateChanged();
}

void ZeltoDemoRegister::noticeRefusedSave()
{
    // A stored revision other than the published one means another instance
    // wrote: the screens then offer the way back.
    const std::optional<int64_t> stored = m_repository.storedRevision();
    if (stored && *stored != m_state.revision) {
        m_changedElsewhere = true;
        m_heardRevision = stored;
    }
}

void ZeltoDemoRegister::holdUnconfirmed(const ZeltoStorageFailure& failure)
{
    if (failure.outcome() == ZeltoStorageFailure::Outcome::unknown)
        m_unconfirmed = Unconfirmed{failure.description(), std::nullopt};
}

void ZeltoDemoRegister::settleUnconfirmed()
{
    if (!m_unconfirmed)
        return;
    const std::optional<int64_t> stored = m_repository.settledRevision(m_state.revision);
    if (!stored)
        throw ZeltoError::storage(m_unconfirmed->message);
    if (*stored == m_state.revision) {
        // Not stored: the document published is the file's.
        m_unconfirmed.reset();
        return;
    }
    reload();
}

QString ZeltoDemoRegister::lastSaleNotice() const
{
    if (!m_noticedSale)
        return {};
    const auto noticed = std::find_if(m_state.sales.begin(), m_state.sales.end(),
                                      [&](const ZeltoSale& sale) { return sale.id == *m_noticedSale; });
    if (noticed == m_state.sales.end())
        return {};
    return QStringLiteral("Última venta registrada: %1 por %2")
        .arg(noticed->order.folio(), ZeltoMoney::formatted(noticed->totals.totalCents()));
}

ZeltoDemoState ZeltoDemoRegister::borrowRecords(Touched& touched)
{
    std::vector<ZeltoProduct> catalog;
    std::deque<ZeltoSale> sales;
    std::vector<ZeltoShift> closedShifts;
    catalog.swap(m_state.catalog);
    sales.swap(m_state.sales);
    closedShifts.swap(m_state.closedShifts);
    touched.salesBefore = sales.size();
    touched.closedShiftsBefore = closedShifts.size();
    ZeltoDemoState working;
    try {
        working = m_state;
    } catch (...) {
        m_state.catalog.swap(catalog);
        m_state.sales.swap(sales);
        m_state.closedShifts.swap(closedShifts);
        throw;
    }
    working.catalog.swap(catalog);
    working.sales.swap(sales);
    working.closedShifts.swap(closedShifts);
    return working;
}

void ZeltoDemoRegister::returnRecords(ZeltoDemoState& working, const Touched& touched) noexcept
{
    for (auto it = touched.products.rbegin(); it != touched.products.rend(); ++it)
        working.catalog[it->first] = it->second;
    if (working.sales.size() > touched.salesBefore)
        working.sales.erase(working.sales.begin(),
                            working.sales.begin() + std::ptrdiff_t(working.sales.size() - touched.salesBefore));
    m_state.catalog.swap(working.catalog);
    m_state.sales.swap(working.sales);
    m_state.closedShifts.swap(working.closedShifts);
}

void ZeltoDemoRegister::commitRecords(ZeltoDemoState&& working, const Touched& touched)
{
    try {
        working.order.validate();
        if (working.sales.size() < touched.salesBefore)
            throw std::logic_error("a change of records dropped sales");
        if (working.closedShifts.size() != touched.closedShiftsBefore)
            throw std::logic_error("a change of records changed the closed shifts");
        ZeltoDemoRecordChanges changes;
        changes.baseRevision = m_state.revision;
        changes.newSales = working.sales.size() - touched.salesBefore;
        changes.shiftsKept = working.activeShift == m_state.activeShift;
        for (const auto& [index, before] : touched.products) {
            const ZeltoProduct& after = working.catalog[index];
            if (after.id != before.id)
                throw std::logic_error("a change of records moved a product");
            if (after != before)
                changes.products.push_back(index);
        }
        std::sort(changes.products.begin(), changes.products.end());
        changes.products.erase(std::unique(changes.products.begin(), changes.products.end()), changes.products.end());

        // The rest is compared without the borrowed records, which the
        // published document lacks meanwhile.
        std::vector<ZeltoProduct> catalog;
        std::deque<ZeltoSale> sales;
        std::vector<ZeltoShift> closedShifts;
        catalog.swap(working.catalog);
        sales.swap(working.sales);
        closedShifts.swap(working.closedShifts);
        const bool same = changes.products.empty() && changes.newSales == 0 && working == m_state;
        working.catalog.swap(catalog);
        working.sales.swap(sales);
        working.closedShifts.swap(closedShifts);
        if (same) {
            returnRecords(working, touched);
            return;
        }

        working.revision = m_state.revision + 1;
        try {
            m_repository.save(working, m_state.revision, changes);
        } catch (const ZeltoStorageFailure& failure) {
            holdUnconfirmed(failure);
            throw;
        } catch (const ZeltoError&) {
            noticeRefusedSave();
            throw;
        }
        // The next sale ends what a start said of the last one.
        if (changes.newSales > 0)
            m_noticedSale.reset();
    } catch (...) {
        returnRecords(working, touched);
        throw;
    }
    const int64_t previousRevision = m_state.revision;
    m_state = std::move(working);
    noteNewSales(m_state.sales.size() - touched.salesBefore, previousRevision);
    Q_EMIT stateChanged();
}

// Derived values ------------------------------------------------------------

ZeltoDemoOperatorRole ZeltoDemoRegister::demoOperatorRole() const
{
    return m_state.demoOperatorRole.value_or(ZeltoDemoOperatorRole::admin);
}

const ZeltoLocalOperationPreferences& ZeltoDemoRegister::localSettings() const
{
    return settingsOf(m_state);
}

std::vector<ZeltoLocalCategory> ZeltoDemoRegister::localCategories() const
{
    return ZeltoLocalClassification::visible(m_state);
}

bool ZeltoDemoRegister::isDemoQuoting() const
{
    return isQuoting(m_state.order);
}

const std::vector<ZeltoDemoQuote>& ZeltoDemoRegister::demoQuotes() const
{
    return quotesOf(m_state);
}

const std::vector<ZeltoDemoDiscountApproval>& ZeltoDemoRegister::demoDiscountApprovals() const
{
    static const std::vector<ZeltoDemoDiscountApproval> none;
    if (isFreeLocal() || !m_state.demoDiscountApprovals)
        return none;
    return *m_state.demoDiscountApprovals;
}

bool ZeltoDemoRegister::canSupervise() const
{
    return isFreeLocal() || ::canSupervise(demoOperatorRole());
}

bool ZeltoDemoRegister::canManageInventory() const
{
    return canSupervise();
}

bool ZeltoDemoRegister::canCancelSales() const
{
    return canSupervise();
}

bool ZeltoDemoRegister::canAssignInventoryTax() const
{
    return isFreeLocal() || demoOperatorRole() == ZeltoDemoOperatorRole::admin;
}

bool ZeltoDemoRegister::canDeleteInventory() const
{
    return isFreeLocal() || demoOperatorRole() == ZeltoDemoOperatorRole::admin;
}

bool ZeltoDemoRegister::canManageLocalSettings() const
{
    return isFreeLocal() || demoOperatorRole() == ZeltoDemoOperatorRole::admin;
}

ZeltoQuickNumberScope ZeltoDemoRegister::quickNumberScope() const
{
    if (m_state.freeInstallationID)
        return ZeltoQuickNumberScope::local(*m_state.freeInstallationID);
    return ZeltoQuickNumberScope::demo();
}

QString ZeltoDemoRegister::operatorName(ZeltoDemoOperatorRole role) const
{
    if (isFreeLocal())
        return m_localOwnerName.value_or(QStringLiteral("Propietario"));
    switch (role) {
    case ZeltoDemoOperatorRole::admin:
        return QStringLiteral("Mateo Quiroga");
    case ZeltoDemoOperatorRole::supervisor:
        return QStringLiteral("Elena Barragán");
    case ZeltoDemoOperatorRole::accounting:
    case ZeltoDemoOperatorRole::sales:
    case ZeltoDemoOperatorRole::staff:
        break;
    }
    return QStringLiteral("Tomás Ibarra");
}

QString ZeltoDemoRegister::cashOperatorName() const
{
    return operatorName(demoOperatorRole());
}

// Roles, preferences and categories -----------------------------------------

void ZeltoDemoRegister::changeDemoOperator(ZeltoDemoOperatorRole role)
{
    if (isFreeLocal())
        fail(u"Zelto Ondravel usa el propietario de este equipo.");
    if (role == demoOperatorRole())
        return;
    change([&](ZeltoDemoState& state) { state.demoOperatorRole = role; });
}

void ZeltoDemoRegister::saveLocalSettings(const ZeltoLocalOperationPreferences& preferences)
{
    if (!canManageLocalSettings())
        fail(u"Selecciona al administrador de demostración para cambiar estos ajustes.");
    const ZeltoLocalOperationPreferences valid = ZeltoLocalPreferenceRules::validated(preferences);
    change([&](ZeltoDemoState& state) { state.localOperationPreferences = valid; });
}

void ZeltoDemoRegister::authorizeQuickNumberAssignment(const QString& productID) const
{
    if (!canManageInventory())
        fail(u"Se requiere permiso para gestionar el inventario.");
    if (!findProduct(m_state.catalog, productID))
        fail(u"El artículo ya no está en el catálogo.");
}

QUuid ZeltoDemoRegister::saveLocalCategory(const std::optional<QUuid>& id, const QString& name,
                                           const QString& description)
{
    if (!canManageLocalSettings())
        fail(u"La clasificación requiere un administrador.");
    const QString cleanName = ZeltoLocalText::trimmed(name);
    const QString cleanDescription = ZeltoLocalText::trimmed(description);
    const QUuid key = id ? *id : QUuid::createUuid();
    change([&](ZeltoDemoState& state) {
        std::vector<ZeltoLocalCategory> categories = ZeltoLocalClassification::visible(state);
        if (!id) {
            categories.push_back(ZeltoLocalCategory{key, cleanName, cleanDescription, {}});
            ZeltoLocalClassification::validate(categories);
        } else {
            const auto found = std::find_if(categories.begin(), categories.end(),
                                            [&](const ZeltoLocalCategory& c) { return c.id == *id; });
            if (found == categories.end())
                fail(u"Ya no existe esa categoría.");
            const QString oldName = found->name;
            found->name = cleanName;
            found->description = cleanDescription;
            ZeltoLocalClassification::validate(categories);
            ZeltoLocalClassification::replace(state, oldName, cleanName, std::nullopt, std::nullopt);
        }
        state.localCategories = std::move(categories);
    });
    return key;
}

void ZeltoDemoRegister::saveLocalSubcategory(const std::optional<QUuid>& id, const QUuid& categoryID,
                                             const QString& name, const QString& description)
{
    if (!canManageLocalSettings())
        fail(u"La clasificación requiere un administrador.");
    const QString cleanName = ZeltoLocalText::trimmed(name);
    const QString cleanDescription = ZeltoLocalText::trimmed(description);
    const QUuid newID = QUuid::createUuid();
    change([&](ZeltoDemoState& state) {
        std::vector<ZeltoLocalCategory> categories = ZeltoLocalClassification::visible(state);
        const auto target = std::find_if(categories.begin(), categories.end(),
                                         [&](const ZeltoLocalCategory& c) { return c.id == categoryID; });
        if (target == categories.end())
            fail(u"Selecciona una categoría vigente.");
        if (!id) {
            target->subcategories.push_back({newID, cleanName, cleanDescription});
            ZeltoLocalClassification::validate(categories);
            state.localCategories = std::move(categories);
            return;
        }

        QString holderName;
        QString oldName;
        bool found = false;
        for (ZeltoLocalCategory& category : categories) {
            auto& subcategories = category.subcategories;
            const auto sub = std::find_if(subcategories.begin(), subcategories.end(),
                                          [&](const ZeltoLocalCategory::Subcategory& s) { return s.id == *id; });
            if (sub == subcategories.end())
                continue;
            holderName = category.name;
            oldName = sub->name;
            subcategories.erase(sub);
            found = true;
            break;
        }
        if (!found)
            fail(u"Ya no existe esa subcategoría.");
        target->subcategories.push_back({*id, cleanName, cleanDescription});
        ZeltoLocalClassification::validate(categories);
        ZeltoLocalClassification::replace(state, holderName, target->name, oldName, cleanName);
        state.localCategories = std::move(categories);
    });
}

void ZeltoDemoRegister::deleteLocalCategory(const QUuid& id)
{
    if (!canManageLocalSettings())
        fail(u"La clasificación requiere un administrador.");
    change([&](ZeltoDemoState& state) {
        std::vector<ZeltoLocalCategory> categories = ZeltoLocalClassification::visible(state);
        const auto found = std::find_if(categories.begin(), categories.end(),
                                        [&](const ZeltoLocalCategory& c) { return c.id == id; });
        if (found == categories.end())
            fail(u"Ya no existe esa categoría.");
        if (!found->subcategories.empty() || ZeltoLocalClassification::uses(state, found->name, std::nullopt))
            fail(u"Reclasifica los artículos y elimina las subcategorías antes de eliminar esta categoría.");
        categories.erase(found);
        state.localCategories = std::move(categories);
    });
}

void ZeltoDemoRegister::deleteLocalSubcategory(const QUuid& id, const QUuid& categoryID)
{
    if (!canManageLocalSettings())
        fail(u"La clasificación requiere un administrador.");
    change([&](ZeltoDemoState& state) {
        std::vector<ZeltoLocalCategory> categories = ZeltoLocalClassification::visible(state);
        const auto category = std::find_if(categories.begin(), categories.end(),
                                           [&](const ZeltoLocalCategory& c) { return c.id == categoryID; });
        if (category == categories.end())
            fail(u"Ya no existe esa subcategoría.");
        auto& subcategories = category->subcategories;
        const auto sub = std::find_if(subcategories.begin(), subcategories.end(),
                                      [&](const ZeltoLocalCategory::Subcategory& s) { return s.id == id; });
        if (sub == subcategories.end())
            fail(u"Ya no existe esa subcategoría.");
        if (ZeltoLocalClassification::uses(state, category->name, sub->name))
            fail(u"Reclasifica los artículos de esta subcategoría antes de eliminarla.");
        subcategories.erase(sub);
        state.localCategories = std::move(categories);
    });
}

// Order building -------------------------------------------------------------

void ZeltoDemoRegister::checkAvailability(const ZeltoProduct& product, int64_t quantity, bool allowsOutOfStock)
{
    if (!product.stock)
        return;
    const int64_t stock = *product.stock;
    if (!allowsOutOfStock && stock < quantity) {
        const int64_t shown = std::max<int64_t>(stock, 0);
        fail(QStringLiteral("Hay ") + QString::number(shown)
             + (shown == 1 ? QStringLiteral(" unidad disponible de ") : QStringLiteral(" unidades disponibles de "))
             + product.name + QLatin1Char('.'));
    }
    int64_t left = 0;
    if (__builtin_sub_overflow(stock, quantity, &left) || left < kLowestStock)
        fail(u"La venta supera el límite de existencias permitido.");
}

bool ZeltoDemoRegister::allowsOutOfStockInCurrentOrder() const
{
    return localSettings().allowOutOfStock || isDemoQuoting();
}

void ZeltoDemoRegister::add(const QString& productID, int64_t quantity)
{
    if (quantity < 1 || quantity > kMaxLineQuantity)
        fail(u"Captura una cantidad de 1 a 9 999 unidades.");
    changeOrder([&](ZeltoDemoState& state) {
        const ZeltoProduct* product = placedProduct(state.catalog, productID);
        if (!product)
            fail(u"El producto ya no está en el catálogo.");
        ZeltoOrderLine* line = findLine(state.order, productID);
        const int64_t total = line ? line->quantity + quantity : quantity;
        if (total < 1 || total > kMaxLineQuantity)
            fail(u"La orden admite hasta 9 999 unidades por producto.");
        if (!isQuoting(state.order))
            checkAvailability(*product, total, settingsOf(state).allowOutOfStock);
        if (line)
            line->quantity = total;
        else
            state.order.lines.push_back(ZeltoOrderLine{*product, quantity, std::nullopt});
    });
}

void ZeltoDemoRegister::addQuickProduct(const QString& name, int64_t priceCents, int64_t quantity)
{
    const QString cleanName = ZeltoLocalText::trimmed(name);
    if (cleanName.isEmpty() || ZeltoText::characterCount(cleanName) > 180)
        fail(u"Escribe el nombre del producto.");
    ZeltoProduct product;
    product.id = ZeltoLocalText::newIdentifier();
    product.name = cleanName;
    product.priceCents = priceCents;
    product.taxBasisPoints = 1'600;
    changeOrder([&](ZeltoDemoState& state) { state.order.lines.push_back(ZeltoOrderLine{product, quantity, std::nullopt}); });
}

void ZeltoDemoRegister::editLine(const QString& productID, int64_t quantity, std::optional<int64_t> priceCents)
{
    changeOrder([&](ZeltoDemoState& state) {
        ZeltoOrderLine* line = findLine(state.order, productID);
        if (!line)
            fail(u"El producto ya no está en la orden.");
        // Lowering a quantity, and lines of products no longer in the
        // catalog, never meet the stock rule.
        if (!isQuoting(state.order) && quantity > line->quantity)
            if (const ZeltoProduct* product = findProduct(state.catalog, productID))
                checkAvailability(*product, quantity, settingsOf(state).allowOutOfStock);
        // A lower price is a discount too: one that takes the order above
        // the maximum is refused like an order discount. Any other change of
        // the line goes through, and a discount it leaves too large is
        // marked on the order.
        const int64_t wasUnit = line->unitCents();
        line->quantity = quantity;
        line->priceOverrideCents = priceCents;
        const ZeltoDemoDiscountPolicy policy = discountPolicy(state);
        if (line->unitCents() < wasUnit
            && ZeltoDemoDiscountRules::evaluate(policy, state.order, discountRole(state))
                   == ZeltoDemoDiscountRules::Outcome::blocked)
            fail(ZeltoDemoDiscountRules::overMaximum(policy));
    });
}

void ZeltoDemoRegister::removeLine(const QString& productID)
{
    changeOrder([&](ZeltoDemoState& state) {
        std::erase_if(state.order.lines, [&](const ZeltoOrderLine& line) { return line.id() == productID; });
    });
}

void ZeltoDemoRegister::clearOrder()
{
    changeOrder([&](ZeltoDemoState& state) { state.startOrder(m_clock); });
}

void ZeltoDemoRegister::holdOrder()
{
    changeOrder([&](ZeltoDemoState& state) {
        if (state.order.lines.empty())
            fail(u"Agrega un producto antes de pausar la orden.");
        state.heldOrders.insert(state.heldOrders.begin(), state.order);
        state.startOrder(m_clock);
    });
}

void ZeltoDemoRegister::restoreOrder(const QUuid& id)
{
    changeOrder([&](ZeltoDemoState& state) {
        const auto held = std::find_if(state.heldOrders.begin(), state.heldOrders.end(),
                                       [&](const ZeltoOrder& order) { return order.id == id; });
        if (held == state.heldOrders.end())
            fail(u"Esta orden ya no está en espera.");
        ZeltoOrder restored = std::move(*held);
        state.heldOrders.erase(held);
        // An empty current order is dropped; its number stays used.
        if (!state.order.lines.empty())
            state.heldOrders.insert(state.heldOrders.begin(), std::move(state.order));
        state.order = std::move(restored);
    });
}

void ZeltoDemoRegister::selectCustomer(const ZeltoCustomer& customer)
{
    changeOrder([&](ZeltoDemoState& state) {
        const auto stored = std::find_if(state.customers.begin(), state.customers.end(),
                                         [&](const ZeltoCustomer& c) { return c.id == customer.id; });
        if (stored == state.customers.end())
            fail(u"El cliente seleccionado ya no está disponible.");
        state.order.customer = *stored;
    });
}

void ZeltoDemoRegister::editOrder(const QString& notes, const ZeltoDiscount& discount,
                                  const std::optional<ZeltoDate>& saleDate,
                                  const std::optional<QString>& discountReason)
{
    changeOrder([&](ZeltoDemoState& state) {
        state.order.notes = notes;
        state.order.discount = discount;
        state.order.saleDate = saleDate;
        state.order.discountReason =
            discountReason && !discountReason->isEmpty() ? discountReason : std::optional<QString>();
        state.order.validate();
        // A discount that needs an approval is accepted here and marked on
        // the order, where it is asked for; one above the maximum never is.
        if (ZeltoDemoDiscountRules::evaluate(discountPolicy(state), state.order, discountRole(state))
            == ZeltoDemoDiscountRules::Outcome::blocked)
            fail(ZeltoDemoDiscountRules::overMaximum(discountPolicy(state)));
    });
}

// Discount approvals -----------------------------------------------------------

ZeltoDemoOperatorRole ZeltoDemoRegister::discountRole(const ZeltoDemoState& state) const
{
    if (isFreeLocal())
        return ZeltoDemoOperatorRole::admin;
    return state.demoOperatorRole.value_or(ZeltoDemoOperatorRole::admin);
}

ZeltoDemoDiscountPolicy ZeltoDemoRegister::discountPolicy(const ZeltoDemoState& state) const
{
    if (isFreeLocal())
        return ZeltoDemoDiscountPolicy();
    return settingsOf(state).demoDiscountPolicy.value_or(ZeltoDemoDiscountPolicy());
}

ZeltoDemoDiscountPolicy ZeltoDemoRegister::demoDiscountPolicy() const
{
    return discountPolicy(m_state);
}

ZeltoDemoDiscountRules::Outcome ZeltoDemoRegister::demoDiscountOutcome() const
{
    return ZeltoDemoDiscountRules::evaluate(demoDiscountPolicy(), m_state.order, discountRole(m_state));
}

ZeltoDemoDiscountRules::Standing ZeltoDemoRegister::demoDiscountStanding() const
{
    // The free local business keeps no approvals.
    return ZeltoDemoDiscountRules::standing(demoDiscountPolicy(), m_state.order, discountRole(m_state),
                                            isFreeLocal() ? std::vector<ZeltoDemoDiscountApproval>()
                                                          : demoDiscountApprovals(),
                                            now());
}

std::optional<ZeltoOrder> ZeltoDemoRegister::demoDiscountOrder(const std::optional<QUuid>& quoteID) const
{
    if (!quoteID)
        return m_state.order;
    const ZeltoDate today = now();
    for (const ZeltoDemoQuote& quote : demoQuotes())
        if (quote.id == *quoteID)
            return isOpen(quote, today) ? std::optional(quote.order) : std::nullopt;
    return std::nullopt;
}

void ZeltoDemoRegister::requestDemoDiscount(const QString& reason, const std::optional<QUuid>& quoteID)
{
    const auto notNeeded = [] { fail(u"La orden seleccionada no requiere una autorización de demostración."); };
    if (isFreeLocal())
        notNeeded();
    const std::optional<ZeltoOrder> order = demoDiscountOrder(quoteID);
    const ZeltoDemoDiscountPolicy policy = demoDiscountPolicy();
    if (!order
        || ZeltoDemoDiscountRules::evaluate(policy, *order, demoOperatorRole())
               != ZeltoDemoDiscountRules::Outcome::approvalRequired)
        notNeeded();

    const QString cleanReason = ZeltoLocalText::trimmed(reason);
    if (cleanReason.size() > 500 || (policy.requireReason && ZeltoText::characterCount(cleanReason) < 3))
        fail(u"Captura un motivo válido para solicitar el descuento.");

    const ZeltoDemoDiscountApproval::OrderKey key = ZeltoDemoDiscountRules::orderKey(*order);
    const ZeltoDate moment = now();
    for (const ZeltoDemoDiscountApproval& approval : demoDiscountApprovals())
        if (approval.order == key && approval.expiresAt > moment
            && approval.status != ZeltoDemoDiscountApproval::Status::rejected)
            return;

    ZeltoDemoDiscountApproval approval;
    approval.id = QUuid::createUuid();
    approval.order = key;
    approval.folio = order->folio();
    approval.requester = demoOperatorRole();
    approval.reason = cleanReason;
    approval.expiresAt = ZeltoDate{moment.secondsSinceReference + double(policy.minutes) * 60};
    approval.status = ZeltoDemoDiscountApproval::Status::pending;
    change([&](ZeltoDemoState& state) {
        if (!state.demoDiscountApprovals)
            state.demoDiscountApprovals.emplace();
        state.demoDiscountApprovals->push_back(approval);
    });
}

void ZeltoDemoRegister::decideDemoDiscount(const QUuid& id, bool approved, const QString& reason)
{
    if (isFreeLocal() || !::canSupervise(demoOperatorRole()))
        fail(u"La decisión requiere un supervisor o administrador.");
    const QString cleanReason = ZeltoLocalText::trimmed(reason);
    if (cleanReason.size() < 3 || cleanReason.size() > 500)
        fail(u"Captura el motivo de la decisión.");

    change([&](ZeltoDemoState& state) {
        const ZeltoDate moment = now();
        std::vector<ZeltoDemoDiscountApproval::OrderKey> candidates;
        candidates.push_back(ZeltoDemoDiscountRules::orderKey(state.order));
        for (const ZeltoOrder& held : state.heldOrders)
            candidates.push_back(ZeltoDemoDiscountRules::orderKey(held));
        for (const ZeltoDemoQuote& quote : quotesOf(state))
            if (isOpen(quote, moment))
                candidates.push_back(ZeltoDemoDiscountRules::orderKey(quote.order));

        ZeltoDemoDiscountApproval* approval = nullptr;
        if (state.demoDiscountApprovals)
            for (ZeltoDemoDiscountApproval& candidate : *state.demoDiscountApprovals)
                if (candidate.id == id) {
                    approval = &candidate;
                    break;
                }
        if (!approval || approval->status != ZeltoDemoDiscountApproval::Status::pending
            || !(approval->expiresAt > moment)
            || std::find(candidates.begin(), candidates.end(), approval->order) == candidates.end())
            fail(u"La solicitud cambió, se resolvió o venció.");

        approval->status =
            approved ? ZeltoDemoDiscountApproval::Status::approved : ZeltoDemoDiscountApproval::Status::rejected;
        approval->decision = ZeltoDemoDiscountApproval::Decision{demoOperatorRole(), moment, cleanReason};
    });
}

void ZeltoDemoRegister::requireDemoDiscount(const ZeltoOrder& order, ZeltoDate moment,
                                            const ZeltoDemoState& state) const
{
    switch (ZeltoDemoDiscountRules::evaluate(discountPolicy(state), order, discountRole(state))) {
    case ZeltoDemoDiscountRules::Outcome::allowed:
        return;
    case ZeltoDemoDiscountRules::Outcome::approvalRequired: {
        const ZeltoDemoDiscountApproval::OrderKey key = ZeltoDemoDiscountRules::orderKey(order);
        if (!isFreeLocal() && state.demoDiscountApprovals)
            for (const ZeltoDemoDiscountApproval& approval : *state.demoDiscountApprovals)
                if (approval.order == key && approval.status == ZeltoDemoDiscountApproval::Status::approved
                    && approval.expiresAt > moment)
                    return;
        fail(u"Solicita una autorización vigente para el descuento.");
    }
    case ZeltoDemoDiscountRules::Outcome::blocked:
        break;
    }
    fail(ZeltoDemoDiscountRules::overMaximum(discountPolicy(state)));
}

// Sales ------------------------------------------------------------------------

std::vector<ZeltoPayment::Method> ZeltoDemoRegister::paymentMethods() const
{
    std::vector<ZeltoPayment::Method> methods;
    for (const ZeltoPayment::Method method : kZeltoPaymentMethods)
        if (const std::optional<ZeltoTender> tender = ::tender(method))
            if (ZeltoLocalPreferenceRules::allows(localSettings(), *tender))
                methods.push_back(method);
    // The free local business refuses a mixed sale when it is stored, so its
    // checkout never offers one to be typed in vain.
    if (methods.size() >= 2 && !isFreeLocal())
        methods.push_back(ZeltoPayment::Method::mixed);
    return methods;
}

ZeltoProduct* ZeltoDemoRegister::placedProduct(std::vector<ZeltoProduct>& catalog, const QString& id) const
{
    // A scanned product is found by its noted place rather than by a walk of
    // a catalog of tens of thousands. A place is trusted only when the
    // product there has the id, so an outdated note costs noting the places
    // again, never a wrong product.
    const auto noted = [&]() -> ZeltoProduct* {
        const auto found = m_productPlaces.find(id);
        if (found == m_productPlaces.end() || found->second >= catalog.size() || catalog[found->second].id != id)
            return nullptr;
        return &catalog[found->second];
    };
    if (ZeltoProduct* product = noted())
        return product;
    m_productPlaces.clear();
    m_productPlaces.reserve(catalog.size());
    for (size_t index = 0; index < catalog.size(); ++index)
        m_productPlaces.emplace(catalog[index].id, index);
    return noted();
}

std::map<QString, int64_t> ZeltoDemoRegister::debitStock(const ZeltoOrder& order, std::vector<ZeltoProduct>& catalog,
                                                         bool allowsOutOfStock, Touched* touched) const
{
    std::map<QString, int64_t> debits;
    for (const ZeltoOrderLine& line : order.lines) {
        ZeltoProduct* product = placedProduct(catalog, line.id());
        // A product gone from the catalog is sold without a stock effect.
        if (!product || product->kind() == ZeltoInventoryProductKind::service || !product->stock)
            continue;
        checkAvailability(*product, line.quantity, allowsOutOfStock);
        if (touched)
            touched->products.emplace_back(size_t(product - catalog.data()), *product);
        *product->stock -= line.quantity;
        debits[line.id()] = line.quantity;
    }
    return debits;
}

ZeltoSale ZeltoDemoRegister::complete(const ZeltoOrder& order, const ZeltoPayment& payment)
try {
    // A charge whose saving was not confirmed is looked for first.
    settleUnconfirmed();
    // A repeated completion of one charge is answered with the first sale.
    if (const ZeltoSale* sale = saleOfOrder(order.id)) {
        if (sale->isCanceled())
            fail(u"La orden se canceló. Prepara otra orden para cobrar.");
        if (sale->payment == payment && sale->order == order)
            return *sale;
        fail(u"Esta orden ya se registró con otro cobro.");
    }

    const std::vector<ZeltoPayment::Method> methods = paymentMethods();
    bool enabled = std::find(methods.begin(), methods.end(), payment.method) != methods.end();
    for (const ZeltoPaymentPart& part : payment.parts)
        enabled = enabled && ZeltoLocalPreferenceRules::allows(localSettings(), part.tender);
    if (!enabled)
        fail(u"Una de las formas de cobro seleccionadas está deshabilitada.");
    // The sale, its receipt and its shift's report are dated by this
    // computer's clock: one set before 1970 is wrong, and says so.
    if (m_clock.now().toMSecsSinceEpoch() <= 0)
        fail(u"La fecha de esta computadora es incorrecta. Corrige la fecha y la hora del sistema antes de cobrar.");

    return changeRecords([&](ZeltoDemoState& state, Touched& touched) {
        const ZeltoDate moment = now();
        const std::vector<ZeltoDemoQuote>& quotes = quotesOf(state);
        const auto linked = std::find_if(quotes.begin(), quotes.end(), [&](const ZeltoDemoQuote& quote) {
            const std::optional<ZeltoOrder> converted = ZeltoDemoQuoteRules::convertedOrder(quote);
            return converted && *converted == order;
        });
        const ZeltoDemoQuote* quote = linked == quotes.end() ? nullptr : &*linked;

        if (quote && quote->conversion && quote->conversion->cancellation)
            fail(u"El pedido se canceló. Prepara otra orden para cobrar.");
        if (!quote && order != state.order)
            fail(u"La orden cambió. Revisa el total antes de cobrar.");
        if (isQuoting(order))
            fail(u"Guarda la cotización y conviértela en pedido antes de cobrar.");
        if (!state.activeShift)
            fail(u"Abre un turno para registrar el cobro.");
        if (order.lines.empty())
            fail(u"Agrega un producto antes de cobrar.");
        if (!quote)
            requireDemoDiscount(order, moment, state);

        const ZeltoTotals totals = quote ? quote->totals : ZeltoTotals(order);
        // No cash rounding: the amounts must add up to the exact total.
        payment.validated(totals.totalCents());

        const ZeltoLocalOperationPreferences& settings = settingsOf(state);
        std::map<QString, int64_t> debits;
        if (!quote || !quote->conversion)
            debits = debitStock(order, state.catalog, settings.allowOutOfStock, &touched);
        else
            debits = quote->conversion->stockDebits;

        ZeltoSale sale;
        sale.id = QUuid::createUuid();
        sale.order = order;
        sale.totals = totals;
        sale.payment = payment;
        sale.shiftID = state.activeShift->id;
        sale.createdAt = moment;
        sale.businessName = m_businessName;
        if (!settings.receiptBusinessName.isEmpty())
            sale.receiptBusinessName = settings.receiptBusinessName;
        if (!settings.receiptFooter.isEmpty())
            sale.receiptFooter = settings.receiptFooter;
        sale.receiptOperatorName = isFreeLocal() ? m_localOwnerName : operatorName(discountRole(state));
        sale.stockDebits = std::move(debits);

        const bool startsNext = quote == nullptr;
        state.sales.push_front(sale);
        // A converted quote is charged beside the register's own order, which
        // stays as it is.
        if (startsNext)
            state.startOrder(m_clock);
        return sale;
    });
} catch (const ZeltoStorageFailure& failure) {
    // Said of this sale, by its folio; a charge pressed again finds it.
    const QString message = failure.forSale(order.folio());
    if (m_unconfirmed)
        m_unconfirmed = Unconfirmed{message, order.id};
    throw ZeltoError::storage(message);
}

void ZeltoDemoRegister::restoreStock(const std::map<QString, int64_t>& debits, std::vector<ZeltoProduct>& catalog)
{
    for (const auto& [productID, units] : debits) {
        ZeltoProduct* product = findProduct(catalog, productID);
        if (!product)
            fail(u"No se encontró un producto de la orden. Revisa su existencia.");
        int64_t count = 0;
        if (__builtin_add_overflow(units, product->storedStock(), &count) || count > ZeltoInventoryLimits::kMaxStock)
            fail(u"La devolución supera el límite permitido de existencias.");
        if (product->stock) {
            product->stock = count;
        } else {
            // Stock no longer tracked: the units return to the kept count.
            if (!product->inventoryDetails)
                product->inventoryDetails = ZeltoProductInventoryDetails();
            product->inventoryDetails->untrackedStock = count;
        }
    }
}

void ZeltoDemoRegister::cancelSale(const QUuid& id, const QString& reason)
{
    if (!canCancelSales())
        fail(u"La cancelación requiere supervisión o administración.");
    const QString cleanReason = ZeltoLocalText::trimmed(reason);
    change([&](ZeltoDemoState& state) {
        const auto found = std::find_if(state.sales.begin(), state.sales.end(),
                                        [&](const ZeltoSale& sale) { return sale.id == id; });
        if (found == state.sales.end())
            fail(u"No se encontró la venta.");
        ZeltoSale& sale = *found;
        if (sale.isCanceled())
            return;
        if (cleanReason.size() < 3 || cleanReason.size() > 500)
            fail(u"Escribe un motivo de cancelación de 3 a 500 caracteres.");
        sale.order.validate();

        std::map<QString, int64_t> debits;
        if (sale.stockDebits) {
            debits = *sale.stockDebits;
        } else {
            // Sales recorded before debits were kept: their tracked lines.
            for (const ZeltoOrderLine& line : sale.order.lines)
                if (line.product.kind() == ZeltoInventoryProductKind::product && line.product.stock)
                    debits[line.id()] = line.quantity;
        }
        for (const auto& [productID, units] : debits) {
            const ZeltoOrderLine* line = findLine(sale.order, productID);
            if (!line || line->quantity != units)
                fail(u"Las existencias registradas difieren de la orden original.");
        }
        restoreStock(debits, state.catalog);
        sale.cancellation = ZeltoSale::Cancellation{later(now(), sale.createdAt), cleanReason};
    });
}

// Cash shifts ------------------------------------------------------------------

void ZeltoDemoRegister::openShift(int64_t fundCents)
{
    if (fundCents < 0 || fundCents > kMaxCashCents)
        fail(u"Revisa el fondo inicial.");
    change([&](ZeltoDemoState& state) {
        if (state.activeShift)
            fail(u"Ya hay un turno abierto.");
        ZeltoShift shift;
        shift.id = QUuid::createUuid();
        shift.openedAt = now();
        shift.openingCents = fundCents;
        state.activeShift = std::move(shift);
    });
}

void ZeltoDemoRegister::moveCash(ZeltoCashMovement::Kind kind, int64_t amountCents, const QString& reason)
{
    const QString cleanReason = ZeltoLocalText::trimmed(reason);
    const qsizetype characters = ZeltoText::characterCount(cleanReason);
    if (amountCents < 1 || amountCents > kMaxCashCents || characters > 500)
        fail(u"Revisa el importe y el motivo del movimiento.");
    if (kind == ZeltoCashMovement::Kind::expense && characters < 3)
        fail(u"Indica un motivo de al menos 3 caracteres para el retiro.");
    change([&](ZeltoDemoState& state) {
        if (!state.activeShift)
            fail(u"Abre un turno para mover efectivo.");
        ZeltoCashMovement movement;
        movement.id = QUuid::createUuid();
        movement.kind = kind;
        movement.amountCents = amountCents;
        movement.reason = cleanReason;
        movement.date = now();
        if (state.activeShift->expectedCash(state.sales) + movement.netCents() < 0)
            fail(u"La salida supera el efectivo esperado en caja.");
        auto& movements = state.activeShift->movements;
        movements.insert(movements.begin(), std::move(movement));
    });
}

void ZeltoDemoRegister::closeShift(int64_t countedCents, const QString& notes,
                                   const std::optional<std::vector<ZeltoCashDenomination>>& denominations,
                                   const std::optional<QUuid>& expectedShiftID)
{
    if (countedCents < 0 || countedCents > kMaxCashCents)
        fail(u"Revisa el efectivo contado.");
    if (denominations && ZeltoCashDenominationRules::total(*denominations) != countedCents)
        fail(u"El conteo por denominaciones difiere del efectivo contado.");
    change([&](ZeltoDemoState& state) {
        if (!state.activeShift)
            fail(u"El turno ya está cerrado.");
        if (expectedShiftID && *expectedShiftID != state.activeShift->id)
            fail(u"El turno cambió. Vuelve a abrir el cierre de caja.");
        const int64_t expected = state.activeShift->expectedCash(state.sales);
        const QString note = ZeltoLocalText::trimmed(notes);
        const qsizetype characters = ZeltoText::characterCount(note);
        if (characters > 500)
            fail(u"La nota admite hasta 500 caracteres.");
        const int64_t difference = countedCents - expected;
        if ((difference >= kCashNoteThresholdCents || difference <= -kCashNoteThresholdCents) && characters < 3)
            fail(u"La diferencia de caja requiere una nota de al menos 3 caracteres.");

        std::optional<std::vector<ZeltoCashDenomination>> sorted = denominations;
        if (sorted)
            std::stable_sort(sorted->begin(), sorted->end(), [](const auto& a, const auto& b) {
                return a.denominationCents > b.denominationCents;
            });
        ZeltoShift shift = std::move(*state.activeShift);
        shift.closure = ZeltoShift::Closure{now(), expected, countedCents, note, std::move(sorted)};
        state.closedShifts.insert(state.closedShifts.begin(), std::move(shift));
        state.activeShift.reset();
    });
}

// Inventory and customers ------------------------------------------------------

ZeltoProduct ZeltoDemoRegister::saveInventoryProduct(const ZeltoInventoryProductInput& input,
                                                     const std::optional<ZeltoProduct>& replacing)
{
    if (!canManageInventory())
        fail(u"La edición del inventario requiere supervisión o administración.");
    // An unchanged deficit of the article as it was opened may be saved again.
    const bool existingDeficit = replacing && input.stock < 0 && input.stock == replacing->storedStock();

    return change([&](ZeltoDemoState& state) {
        ZeltoProduct* current = nullptr;
        if (replacing) {
            current = findProduct(state.catalog, replacing->id);
            if (!current)
                fail(u"El producto ya no está en el catálogo.");
        }
        const std::optional<ZeltoLocalProductMeasurements> retained =
            current && current->inventoryDetails ? current->inventoryDetails->measurements : std::nullopt;
        ZeltoInventoryProductInput valid = input.validated(existingDeficit, retained);

        for (const ZeltoProduct& other : state.catalog) {
            if (&other == current)
                continue;
            if ((!valid.sku.isEmpty() && valid.sku.compare(other.sku, Qt::CaseInsensitive) == 0)
                || (!valid.barcode.isEmpty() && valid.barcode == other.barcode))
                fail(u"Ya existe un producto con ese SKU o código.");
        }

        if (!current) {
            ZeltoProduct created = valid.product(ZeltoLocalText::newIdentifier(), valid.stock, valid.costCents);
            state.catalog.push_back(created);
            return created;
        }

        // Three versions meet here: the article as the editor opened it, as
        // it is now (sales or movements may have crossed), and the input.
        const ZeltoProduct& opened = *replacing;
        if (current->kind() != opened.kind())
            fail(u"El tipo cambió mientras editabas. Vuelve a abrir el producto.");
        int64_t stock = current->storedStock();
        if (valid.kind != opened.kind() || valid.stock != opened.storedStock()) {
            if (current->storedStock() != opened.storedStock())
                fail(u"La existencia cambió mientras editabas. Vuelve a abrir el producto antes de ajustarla.");
            stock = valid.stock;
        }
        const int64_t cost = valid.costCents == opened.costCents() ? current->costCents() : valid.costCents;

        const ZeltoLocalTaxTreatment typed =
            valid.taxExempt ? ZeltoLocalTaxTreatment::exempt() : ZeltoLocalTaxTreatment::included(valid.taxBasisPoints);
        const ZeltoLocalTaxTreatment openedTreatment = ZeltoLocalTaxTreatment::of(opened);
        const ZeltoLocalTaxTreatment currentTreatment = ZeltoLocalTaxTreatment::of(*current);
        ZeltoLocalTaxTreatment treatment = typed;
        if (typed == openedTreatment)
            treatment = currentTreatment;
        else if (currentTreatment != openedTreatment && currentTreatment != typed)
            fail(u"El tratamiento fiscal cambió mientras editabas. Vuelve a abrir el artículo.");
        valid.taxExempt = treatment.kind == ZeltoLocalTaxTreatment::Kind::exempt;
        valid.taxBasisPoints = treatment.basisPoints;

        ZeltoProduct edited = valid.product(current->id, stock, cost);
        *current = edited;
        return edited;
    });
}

int64_t ZeltoDemoRegister::assignInventoryTax(const ZeltoLocalTaxTreatment& treatment,
                                              const std::set<QString>& productIDs)
{
    if (!canAssignInventoryTax())
        fail(u"Se requiere un administrador para cambiar tratamientos fiscales en lote.");
    constexpr size_t kMaxSelection = 200;
    if (productIDs.empty() || productIDs.size() > kMaxSelection)
        fail(QStringLiteral("Selecciona entre 1 y ") + QString::number(kMaxSelection)
             + QStringLiteral(" productos o servicios."));
    if (!treatment.isValid())
        fail(u"La tasa de impuesto debe estar entre 0% y 100%.");
    return change([&](ZeltoDemoState& state) {
        std::set<QString> found;
        for (const ZeltoProduct& product : state.catalog)
            if (productIDs.contains(product.id))
                found.insert(product.id);
        if (found != productIDs)
            fail(u"La selección cambió. Vuelve a seleccionar los artículos en Inventario.");
        int64_t changed = 0;
        for (ZeltoProduct& product : state.catalog) {
            if (!productIDs.contains(product.id))
                continue;
            ZeltoProduct treated = treatment.applying(product);
            if (treated != product) {
                product = std::move(treated);
                ++changed;
            }
        }
        return changed;
    });
}

void ZeltoDemoRegister::deleteInventoryProduct(const QString& productID)
{
    if (!canDeleteInventory())
        fail(u"Se requiere un administrador para eliminar productos o servicios.");
    change([&](ZeltoDemoState& state) {
        const auto found = std::find_if(state.catalog.begin(), state.catalog.end(),
                                        [&](const ZeltoProduct& p) { return p.id == productID; });
        if (found == state.catalog.end())
            fail(u"El artículo ya no está en el catálogo.");
        const auto mentions = [&](const ZeltoOrder& order) {
            return std::any_of(order.lines.begin(), order.lines.end(),
                               [&](const ZeltoOrderLine& line) { return line.id() == productID; });
        };
        bool referenced = mentions(state.order);
        for (const ZeltoOrder& held : state.heldOrders)
            referenced = referenced || mentions(held);
        for (const ZeltoSale& sale : state.sales)
            referenced = referenced || mentions(sale.order);
        for (const ZeltoDemoQuote& quote : quotesOf(state))
            referenced = referenced || mentions(quote.order);
        if (referenced)
            fail(u"El artículo tiene una orden, cotización o venta asociada. Conserva su registro.");
        state.catalog.erase(found);
    });
}

ZeltoInventoryMovement ZeltoDemoRegister::moveInventory(const ZeltoInventoryMovementInput& input)
{
    if (!canManageInventory())
        fail(u"Los movimientos de existencias requieren supervisión o administración.");
    const ZeltoInventoryMovementInput valid = ZeltoInventoryLimits::validated(input);
    return change([&](ZeltoDemoState& state) {
        if (state.inventoryMovements)
            for (const ZeltoInventoryMovement& stored : *state.inventoryMovements)
                if (stored.input.id == valid.id) {
                    // A repeated submission is answered with the first record.
                    if (stored.input == valid)
                        return stored;
                    fail(u"La identidad ya corresponde a otro movimiento.");
                }

        ZeltoProduct* product = findProduct(state.catalog, valid.productID);
        if (!product || product->kind() != ZeltoInventoryProductKind::product || !product->stock)
            fail(u"Selecciona un producto con seguimiento de existencias.");
        const int64_t before = *product->stock;
        const int64_t after = before + ZeltoInventoryLimits::delta(valid);
        if (valid.direction == ZeltoInventoryDirection::outgoing && after < 0)
            fail(u"No hay existencias suficientes para esta salida.");
        if (after > ZeltoInventoryLimits::kMaxStock)
            fail(u"La existencia supera el rango permitido.");

        if (valid.unitCostCents) {
            const int64_t cost =
                ZeltoInventoryLimits::weightedCost(before, product->costCents(), valid.quantity, *valid.unitCostCents);
            if (!product->inventoryDetails)
                product->inventoryDetails = ZeltoProductInventoryDetails();
            product->inventoryDetails->costCents = cost;
        }
        product->stock = after;

        ZeltoInventoryMovement movement{valid, product->name, before, after, now()};
        if (!state.inventoryMovements)
            state.inventoryMovements.emplace();
        state.inventoryMovements->push_back(movement);
        return movement;
    });
}

ZeltoCustomer ZeltoDemoRegister::saveCustomer(const ZeltoCustomerInput& input, const std::optional<QString>& editing)
{
    const ZeltoCustomerInput valid = input.validated();
    if (editing && *editing == ZeltoCustomer::general().id)
        fail(u"Público general no se puede modificar.");
    return change([&](ZeltoDemoState& state) {
        const ZeltoCustomer customer = valid.customer(editing ? *editing : ZeltoLocalText::newIdentifier());
        if (editing) {
            const auto stored = std::find_if(state.customers.begin(), state.customers.end(),
                                             [&](const ZeltoCustomer& c) { return c.id == *editing; });
            if (stored == state.customers.end())
                fail(u"No se encontró el cliente que intentas editar.");
            *stored = customer;
        } else {
            state.customers.push_back(customer);
        }
        // Saving a customer hands her to no sale: only choosing her for the
        // order does. An order already hers carries her new details.
        if (state.order.customer.id == customer.id)
            state.order.customer = customer;
        return customer;
    });
}

std::vector<ZeltoSale> ZeltoDemoRegister::purchaseHistory(const ZeltoCustomer& customer) const
{
    std::vector<ZeltoSale> purchases;
    for (const ZeltoSale& sale : m_state.sales)
        if (sale.order.customer.id == customer.id)
            purchases.push_back(sale);
    return purchases;
}

// Quotes -----------------------------------------------------------------------

template <class Change>
void ZeltoDemoRegister::updateDemoQuote(const QUuid& quoteID, Change&& apply)
{
    change([&](ZeltoDemoState& state) {
        if (!state.demoQuotes)
            fail(u"No se encontró la cotización.");
        auto& quotes = *state.demoQuotes;
        const auto found = std::find_if(quotes.begin(), quotes.end(),
                                        [&](const ZeltoDemoQuote& quote) { return quote.id == quoteID; });
        if (found == quotes.end())
            fail(u"No se encontró la cotización.");
        const size_t index = size_t(found - quotes.begin());
        ZeltoDemoQuote quote = *found;
        apply(quote, state);
        (*state.demoQuotes)[index] = std::move(quote);
    });
}

void ZeltoDemoRegister::setDemoQuoteMode(bool on)
{
    changeOrder([&](ZeltoDemoState& state) {
        if (!state.order.lines.empty())
            fail(u"Pausa o vacía la orden antes de cambiar el modo de cotización.");
        state.order.demoQuoteMode = on ? std::optional(true) : std::nullopt;
    });
}

ZeltoDemoQuote ZeltoDemoRegister::saveDemoQuote(ZeltoDate validUntil, ZeltoDate moment)
{
    const QString validDay = ZeltoDemoQuoteRules::day(validUntil);
    const QString today = ZeltoDemoQuoteRules::day(moment);
    if (validDay.isEmpty() || today.isEmpty())
        fail(u"Revisa la fecha de vigencia.");
    if (validDay < today)
        fail(u"La vigencia de la cotización ya venció.");

    return change([&](ZeltoDemoState& state) {
        if (state.order.lines.empty())
            fail(u"Agrega artículos antes de guardar una cotización.");
        constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
        const int64_t number = state.nextDemoQuoteNumber.value_or(1);
        if (number < 1 || number == kLargest || state.nextOrderNumber < 1 || state.nextOrderNumber == kLargest)
            throw ZeltoError::storage(QStringLiteral("Se agotaron los folios disponibles."));

        ZeltoDemoQuote quote;
        quote.id = QUuid::createUuid();
        quote.number = number;
        quote.order = state.order;
        quote.totals = ZeltoTotals(state.order);
        quote.createdAt = moment;
        quote.validUntil = validDay;
        quote.status = ZeltoDemoQuote::Status::draft;
        if (!state.demoQuotes)
            state.demoQuotes.emplace();
        state.demoQuotes->insert(state.demoQuotes->begin(), quote);
        state.nextDemoQuoteNumber = number + 1;
        state.startOrder(m_clock);
        return quote;
    });
}

void ZeltoDemoRegister::setDemoQuoteStatus(ZeltoDemoQuote::Status status, const QUuid& quoteID, ZeltoDate moment)
{
    updateDemoQuote(quoteID, [&](ZeltoDemoQuote& quote, ZeltoDemoState&) {
        const bool allowedTarget = status == ZeltoDemoQuote::Status::sent
                                   || status == ZeltoDemoQuote::Status::accepted
                                   || status == ZeltoDemoQuote::Status::rejected;
        if (!allowedTarget || quote.status == ZeltoDemoQuote::Status::converted)
            fail(u"La cotización ya no admite ese cambio de estado.");
        if (status == ZeltoDemoQuote::Status::accepted && ZeltoDemoQuoteRules::isExpired(quote, moment))
            fail(u"Una cotización vencida no se puede aceptar.");
        quote.status = status;
    });
}

void ZeltoDemoRegister::convertDemoQuote(const QUuid& quoteID, ZeltoDate moment)
{
    updateDemoQuote(quoteID, [&](ZeltoDemoQuote& quote, ZeltoDemoState& state) {
        if (quote.conversion)
            return;
        if (quote.status == ZeltoDemoQuote::Status::rejected || ZeltoDemoQuoteRules::isExpired(quote, moment))
            fail(u"Una cotización rechazada o vencida no se puede convertir.");
        if (!state.activeShift)
            fail(u"Abre un turno en Caja para convertir la cotización.");
        requireDemoDiscount(quote.order, moment, state);
        std::map<QString, int64_t> debits =
            debitStock(quote.order, state.catalog, settingsOf(state).allowOutOfStock);
        quote.conversion = ZeltoDemoQuote::Conversion{later(quote.createdAt, moment), std::move(debits), std::nullopt};
        quote.status = ZeltoDemoQuote::Status::converted;
    });
}

void ZeltoDemoRegister::cancelDemoQuoteOrder(const QUuid& quoteID, const QString& reason)
{
    if (!canCancelSales())
        fail(u"La cancelación requiere supervisión o administración.");
    const QString cleanReason = ZeltoLocalText::trimmed(reason);
    if (cleanReason.size() < 3 || cleanReason.size() > 500)
        fail(u"Escribe un motivo de cancelación de 3 a 500 caracteres.");
    updateDemoQuote(quoteID, [&](ZeltoDemoQuote& quote, ZeltoDemoState& state) {
        const bool charged = std::any_of(state.sales.begin(), state.sales.end(),
                                         [&](const ZeltoSale& sale) { return sale.order.id == quote.order.id; });
        if (!quote.conversion || charged)
            fail(u"Este pedido ya no está pendiente de cobro.");
        if (quote.conversion->cancellation)
            return;
        restoreStock(quote.conversion->stockDebits, state.catalog);
        quote.conversion->cancellation = ZeltoSale::Cancellation{later(quote.conversion->date, now()), cleanReason};
    });
}

std::optional<ZeltoSale> ZeltoDemoRegister::demoQuoteSale(const ZeltoDemoQuote& quote) const
{
    if (!quote.conversion)
        return std::nullopt;
    if (const ZeltoSale* sale = saleOfOrder(quote.order.id))
        return *sale;
    return std::nullopt;
}
