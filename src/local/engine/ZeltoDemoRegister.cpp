/*
 * Holds the published document of a local business and replaces it only after a changed copy has
 * been checked and saved. Small changes go through commit(), which takes a whole copy. Changes of
 * catalog, sales or shifts borrow those members with borrowRecords() and end in commitRecords(),
 * which publishes them or hands them back. The indexes of sales by order and of cash by shift
 * belong to one revision and are rebuilt when it differs. A save whose outcome is unknown stays
 * pending until settleUnconfirmed() or reload() compares it with the file.
 */
#include "local/engine/ZeltoDemoRegister.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include <QFileInfo>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoDemoRegisterParts.h"
#include "local/engine/ZeltoFreeWorkspace.h"
#include "local/engine/ZeltoIssuedFolios.h"
#include "local/engine/ZeltoLocalClassification.h"
#include "local/engine/ZeltoLocalPreferenceRules.h"
#include "local/engine/ZeltoLocalText.h"
#include "local/engine/ZeltoStorageFailure.h"
#include "platform/ZeltoDeferredRelease.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoText.h"

using ZeltoDemoRegisterParts::fail;
using ZeltoDemoRegisterParts::findLine;
using ZeltoDemoRegisterParts::findProduct;
using ZeltoDemoRegisterParts::isQuoting;
using ZeltoDemoRegisterParts::quotesOf;
using ZeltoDemoRegisterParts::settingsOf;

namespace {

constexpr int64_t kMaxLineQuantity = 9'999;
// The lowest stock a sale may leave, even where selling without stock is allowed;
// checkAvailability() enforces it.
constexpr int64_t kLowestStock = -1'000'000'000;
// A sale this recent when the register opens may have been the last thing
// the program did before it stopped: the register says it went through.
constexpr double kRecentSaleSeconds = 10 * 60;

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
    // Comes before opened(), which chooses by the mode between the demonstration's seed and a free
    // business.
    requireMatchingFile();
    m_state = opened();
    if (!m_state.sales.empty()) {
        const ZeltoSale& newest = m_state.sales.front();
        const double age = now().secondsSinceReference - newest.createdAt.secondsSinceReference;
        // The newest sale is the first one. An age of exactly 600 seconds still counts; a negative
        // one, from a clock set back since the sale, does not.
        if (age >= 0 && age <= kRecentSaleSeconds)
            m_noticedSale = newest.id;
    }
}

// Takes a document that was already read, which saves loading it again. It always has a business
// name, so requireMatchingFile() accepts only a free local repository here. No recent sale is
// noted on this path.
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
    // The same step that opened() ends with, so a document passed in meets the same installation
    // check and folio numbering as one loaded here.
    m_state = business(std::move(stored));
}

void ZeltoDemoRegister::requireMatchingFile() const
{
    // The mode of the store and of its file must agree: a demonstration store
    // never writes the free local file, nor the other way round.
    const bool freeLocal = m_businessName.has_value();
    // A free business also needs its name and the authorisation callback, because business() calls
    // m_authorize without testing it.
    if (freeLocal != m_repository.isFreeLocal() || (freeLocal && (m_businessName->isEmpty() || !m_authorize)))
        throw ZeltoError::storage(QStringLiteral("El archivo guardado pertenece a otro espacio de Zelto."));
}

ZeltoDemoRegister::~ZeltoDemoRegister()
{
    // What grows with the business is moved out here, before the members' own destructors run, so
    // that those find little left to free.
    ZeltoDeferredRelease::release(std::move(m_state));
    ZeltoDeferredRelease::release(std::move(m_salesByOrder.places));
    ZeltoDeferredRelease::release(std::move(m_cashByShift.cents));
    ZeltoDeferredRelease::release(std::move(m_repository));
    ZeltoDeferredRelease::release(std::move(m_productPlaces));
}

ZeltoDemoState ZeltoDemoRegister::opened()
{
    if (!isFreeLocal()) {
        std::optional<ZeltoDemoState> stored = m_repository.load();
        // The seed is only returned, not saved at this point.
        return stored ? std::move(*stored) : ZeltoDemoState::seed(m_clock);
    }
    return business(m_repository.load());
}

ZeltoDemoState ZeltoDemoRegister::business(std::optional<ZeltoDemoState> stored)
{
    // Asked first, before the stored document is judged or an empty one is made. A stored document
    // that names no installation at all differs from this one as well, and is refused like that of
    // another installation.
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
    // Read before anything is reset: if loading throws, the published document, the pending change
    // and the notice of another write all stay as they were.
    ZeltoDemoState stored = opened();
    m_changedElsewhere = false;
    m_heardRevision.reset();
    // What the file holds settles a change it could not confirm: a sale
    // stored after all is said to have gone through.
    if (const std::optional<Unconfirmed> pending = std::exchange(m_unconfirmed, std::nullopt);
        pending && pending->orderID) {
        // Only a pending change that carries an order id can end in a sale notice. The sale is
        // looked for by its order, as the document just read is the only proof that it was stored.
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
    // Marked by hand, because a document that differs could still carry the revision number the
    // indexes were built for. -1 makes the next lookup build them again.
    m_salesByOrder.revision = -1;
    m_cashByShift.revision = -1;
    Q_EMIT stateChanged();
}

// Answers true once for each foreign revision: m_heardRevision remembers the one already reported,
// so checking again stays quiet until yet another revision is stored.
bool ZeltoDemoRegister::noticeOtherWrite()
{
    // A revision this register may have written itself is no other's.
    if (m_unconfirmed) {
        // A file that still cannot tell throws, and the change stays pending for the next call.
        // When the file can tell, settling may already publish its document through reload(), so
        // there is nothing more to report.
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

// Covers the current order, the held ones, the sales and the quotes. recoverOrder() relies on this
// to add an order no more than once.
bool ZeltoDemoRegister::holdsOrder(const QUuid& orderID) const
{
    auto same = [&](const ZeltoOrder& order) { return order.id == orderID; };
    return same(m_state.order) || std::any_of(m_state.heldOrders.begin(), m_state.heldOrders.end(), same)
           || saleOfOrder(orderID) || std::any_of(demoQuotes().begin(), demoQuotes().end(),
                          [&](const ZeltoDemoQuote& quote) { return same(quote.order); });
}

// Finds a sale through an index from order id to place, built on first use for each revision.
// Places count from the oldest sale, because new ones go to the front: of three sales the newest
// has place 2, and after a fourth it sits at index 4 - 1 - 2 = 1 with its place unchanged. So
// noteNewSales() can add entries without renumbering the rest.
const ZeltoSale* ZeltoDemoRegister::saleOfOrder(const QUuid& orderID) const
{
    const std::deque<ZeltoSale>& sales = m_state.sales;
    if (m_salesByOrder.revision != m_state.revision) {
        m_salesByOrder.places.clear();
        // Stays -1 while the index is being filled, so that an exception halfway leaves it marked
        // as unusable rather than as complete.
        m_salesByOrder.revision = -1;
        m_salesByOrder.places.reserve(sales.size());
        // From the oldest: a later sale of the same order takes its place.
        for (size_t place = 0; place < sales.size(); ++place)
            m_salesByOrder.places[sales[sales.size() - 1 - place].order.id] = place;
        m_salesByOrder.revision = m_state.revision;
    }
    const auto found = m_salesByOrder.places.find(orderID);
    // The pointer leads into the published sales, so it must not be kept across a change or a
    // reload.
    return found == m_salesByOrder.places.end() ? nullptr : &sales[sales.size() - 1 - found->second];
}

// Must run after the new document is published, as it reads the sales and the revision from
// m_state. An index that matched the previous revision is brought forward by the new sales alone;
// one that was already behind is left for its next use to rebuild.
void ZeltoDemoRegister::noteNewSales(size_t count, int64_t previousRevision)
{
    const std::deque<ZeltoSale>& sales = m_state.sales;
    if (m_salesByOrder.revision == previousRevision) {
        try {
            // From the oldest of the new sales to the newest, so that a later sale of the same
            // order wins, as in saleOfOrder(). With five sales of which two are new, index 1 gets
            // place 3 and index 0 gets place 4.
            for (size_t index = count; index-- > 0;)
                m_salesByOrder.places[sales[index].order.id] = sales.size() - 1 - index;
            m_salesByOrder.revision = m_state.revision;
        } catch (...) {
            // Made again when next needed.
            m_salesByOrder.revision = -1;
        }
    }
    if (m_cashByShift.revision == previousRevision) {
        try {
            for (size_t index = 0; index < count; ++index)
                m_cashByShift.cents[sales[index].shiftID] += sales[index].payment.cashCents();
            m_cashByShift.revision = m_state.revision;
        } catch (...) {
            // Some of the new sales may already be added in. Marking the totals makes the next use
            // clear them and sum every sale again, so none counts twice.
            m_cashByShift.revision = -1;
        }
    }
}

int64_t ZeltoDemoRegister::shiftSalesCash(const QUuid& shiftID) const
{
    return shiftSalesCash(m_state.sales, shiftID);
}

// The sales are passed in because m_state.sales is empty while a change has them borrowed. They
// must be the sales of the published revision, without any the change has added: the totals made
// from them are kept under that revision and serve later calls.
int64_t ZeltoDemoRegister::shiftSalesCash(const std::deque<ZeltoSale>& sales, const QUuid& shiftID) const
{
    if (m_cashByShift.revision != m_state.revision) {
        m_cashByShift.cents.clear();
        m_cashByShift.revision = -1;
        for (const ZeltoSale& sale : sales)
            m_cashByShift.cents[sale.shiftID] += sale.payment.cashCents();
        m_cashByShift.revision = m_state.revision;
    }
    const auto found = m_cashByShift.cents.find(shiftID);
    // A shift without sales has no entry and took no cash.
    return found == m_cashByShift.cents.end() ? 0 : found->second;
}

int64_t ZeltoDemoRegister::expectedCash(const ZeltoShift& shift) const
{
    return shift.expectedCash(shiftSalesCash(shift.id));
}

void ZeltoDemoRegister::recoverOrder(const ZeltoOrder& order)
{
    // An order without lines holds nothing to recover, and one already held, sold or quoted must
    // not appear twice.
    if (order.lines.empty() || holdsOrder(order.id))
        return;
    changeOrder([&](ZeltoDemoState& state) {
        // A number handed out must never repeat, so the last one is not wrapped.
        if (state.nextOrderNumber == std::numeric_limits<int64_t>::max())
            throw ZeltoError::storage(QStringLiteral("No quedan números de orden disponibles."));
        // The id stays, so that holdsOrder() knows the order next time, but the number is a new
        // one. The order is validated before it joins the held ones.
        ZeltoOrder kept = order;
        kept.number = state.nextOrderNumber++;
        kept.validate();
        state.heldOrders.insert(state.heldOrders.begin(), std::move(kept));
    });
}

void ZeltoDemoRegister::commit(ZeltoDemoState&& working)
{
    working.order.validate();
    // Compared before the revision is raised, so that a change that altered nothing is neither
    // saved nor announced.
    if (working == m_state)
        return;
    working.revision = m_state.revision + 1;
    // Each handler only notes what a later step needs and rethrows. m_state is not touched until
    // the save has returned, so a failed change leaves the published document whole.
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
        // Counts as heard, so noticeOtherWrite() does not report the same revision again.
        m_heardRevision = stored;
    }
}

void ZeltoDemoRegister::holdUnconfirmed(const ZeltoStorageFailure& failure)
{
    // Only an unknown outcome has to be settled later. No order id is recorded here, and without
    // one reload() makes no sale notice.
    if (failure.outcome() == ZeltoStorageFailure::Outcome::unknown)
        m_unconfirmed = Unconfirmed{failure.description(), std::nullopt};
}

// Ends in one of three ways. If the file still cannot tell, the message of the first failure is
// thrown again and the change stays pending. If the file holds the published revision, the change
// was not stored and is forgotten. With any other revision the file's document is published by
// reload(), which also clears the pending change.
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
    // Looked up by id on each call, so a noted sale that the document no longer holds gives no
    // notice.
    const auto noticed = std::find_if(m_state.sales.begin(), m_state.sales.end(),
                                      [&](const ZeltoSale& sale) { return sale.id == *m_noticedSale; });
    if (noticed == m_state.sales.end())
        return {};
    return QStringLiteral("Última venta registrada: %1 por %2")
        .arg(noticed->order.folio(), ZeltoMoney::formatted(noticed->totals.totalCents()));
}

// Makes a working copy without copying the catalog, the sales or the closed shifts, which are
// moved across instead. Until commitRecords() or returnRecords() gives them back, those three are
// empty in m_state, so whatever runs during the change must read them from the working copy. The
// counts kept in `touched` tell later how many sales and closed shifts were added.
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
        // Copying the rest may run out of memory. Swapping back allocates nothing, so the
        // published document is whole again before the exception leaves.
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

// Takes back what a change did to the borrowed records and returns them to m_state. It runs while
// an error is on its way out, and being noexcept, an exception from within would end the program.
void ZeltoDemoRegister::returnRecords(ZeltoDemoState& working, const Touched& touched) noexcept
{
    // Backwards, because a product replaced twice has two entries and the first holds its original
    // state: with stock 10 noted and then 8, this writes 8 and then 10.
    for (auto it = touched.products.rbegin(); it != touched.products.rend(); ++it)
        working.catalog[it->first] = it->second;
    // New sales stand at the front, so the surplus is cut there: 102 sales where there were 100
    // lose the first two. The closed shifts are treated alike.
    if (working.sales.size() > touched.salesBefore)
        working.sales.erase(working.sales.begin(),
                            working.sales.begin() + std::ptrdiff_t(working.sales.size() - touched.salesBefore));
    if (working.closedShifts.size() > touched.closedShiftsBefore)
        working.closedShifts.erase(working.closedShifts.begin(),
                                   working.closedShifts.begin()
                                       + std::ptrdiff_t(working.closedShifts.size() - touched.closedShiftsBefore));
    m_state.catalog.swap(working.catalog);
    m_state.sales.swap(working.sales);
    m_state.closedShifts.swap(working.closedShifts);
}

// Saves and publishes a copy made by borrowRecords(). The change must have noted in `touched` the
// earlier state of each product it replaced, kept products at their places and added sales and
// closed shifts only at the front. Everything that can fail before publishing lies inside the
// outer try, since m_state lacks its records until they are returned.
void ZeltoDemoRegister::commitRecords(ZeltoDemoState&& working, const Touched& touched)
{
    try {
        working.order.validate();
        // The counts are unsigned: with fewer sales than before, the subtraction below would wrap
        // round to a huge number of new ones.
        if (working.sales.size() < touched.salesBefore)
            throw std::logic_error("a change of records dropped sales");
        if (working.closedShifts.size() < touched.closedShiftsBefore)
            throw std::logic_error("a change of records dropped closed shifts");
        ZeltoDemoRecordChanges changes;
        changes.baseRevision = m_state.revision;
        changes.newSales = working.sales.size() - touched.salesBefore;
        // Closed shifts are compared by their number alone, so a change of records may add one but
        // must not edit one in place.
        changes.shiftsKept =
            working.activeShift == m_state.activeShift && working.closedShifts.size() == touched.closedShiftsBefore;
        for (const auto& [index, before] : touched.products) {
            const ZeltoProduct& after = working.catalog[index];
            if (after.id != before.id)
                throw std::logic_error("a change of records moved a product");
            // A product that was noted but ended up as it was needs no writing.
            if (after != before)
                changes.products.push_back(index);
        }
        // A product replaced twice can be listed twice, while the save expects ascending places,
        // each once. std::unique drops only neighbours, so the sort has to come first.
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
        const bool same = changes.products.empty() && changes.newSales == 0
                          && closedShifts.size() == touched.closedShiftsBefore && working == m_state;
        // Needed on both ways out: returnRecords() hands these members back, and the save stores
        // them.
        working.catalog.swap(catalog);
        working.sales.swap(sales);
        working.closedShifts.swap(closedShifts);
        // Nothing to store, so the revision stays and nobody is told, but m_state still has to get
        // its records back.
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
        // Reached by a failed check and a failed save alike; the published document ends as it was
        // before the borrowing.
        returnRecords(working, touched);
        throw;
    }
    // Taken before m_state is replaced: noteNewSales() needs it to tell whether the indexes were
    // up to date. They are brought forward before the signal, so observers that ask for a sale or
    // a shift's cash find them ready.
    const int64_t previousRevision = m_state.revision;
    m_state = std::move(working);
    noteNewSales(m_state.sales.size() - touched.salesBefore, previousRevision);
    Q_EMIT stateChanged();
}

// Derived values ------------------------------------------------------------

ZeltoDemoOperatorRole ZeltoDemoRegister::demoOperatorRole() const
{
    // A document that names no role is treated as the administrator's.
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
    // Static, because the function returns a reference that must outlive the call. A free business
    // gets this empty list even if its document holds approvals.
    static const std::vector<ZeltoDemoDiscountApproval> none;
    if (isFreeLocal() || !m_state.demoDiscountApprovals)
        return none;
    return *m_state.demoDiscountApprovals;
}

bool ZeltoDemoRegister::canSupervise() const
{
    // The leading :: reaches the free function that judges a role; without it the name would mean
    // this method.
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
    // A free business never gets here, whatever the role. The roles that share the last name are
    // listed instead of left to a default, so that a compiler can warn when a new role is added
    // without a choice being made for it.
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
    // What is stored is the result of the validation, not the argument, and a refusal comes before
    // any copy of the document is made.
    const ZeltoLocalOperationPreferences valid = ZeltoLocalPreferenceRules::validated(preferences);
    change([&](ZeltoDemoState& state) { state.localOperationPreferences = valid; });
}

void ZeltoDemoRegister::authorizeQuickNumberAssignment(const QString& productID) const
{
    // Only checks, by throwing; assigning the number is up to the caller.
    if (!canManageInventory())
        fail(u"Se requiere permiso para gestionar el inventario.");
    if (!findProduct(m_state.catalog, productID))
        fail(u"El artículo ya no está en el catálogo.");
}

// Adds a category when no id is given, otherwise renames the one it names. The names are trimmed
// first and the whole list is validated with the new entry in it, so that the entry is judged
// together with the others.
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
            // Copied before it is overwritten, as replace() needs the old name to carry the new
            // one over to what is classified under it. That happens only after the list has passed
            // validation.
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

// Adds a subcategory to the given category, or edits an existing one, which may move it there from
// another category. An edit takes the subcategory out of whichever category holds it and appends
// it to the target under the same id, so it ends last even when its category stays the same.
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
            // Both names are copied because the erase below ends the subcategory they describe.
            // Only an inner list changes, not `categories` itself, so `target` stays valid.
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
        // Both pairs of names are needed, since a move changes the category's name as well as the
        // subcategory's.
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
        // Categories are referred to by name, so removing one still in use would leave articles
        // classified under a name that no longer exists.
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
        // Searches only the category given, unlike saveLocalSubcategory(), which looks through all
        // of them: an id that belongs to another category is reported as gone.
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
    // A product without a stock figure is not counted, so no quantity of it is refused.
    if (!product.stock)
        return;
    const int64_t stock = *product.stock;
    if (!allowsOutOfStock && stock < quantity) {
        // Stock can be below zero where selling without stock was allowed; the message then says
        // 0.
        const int64_t shown = std::max<int64_t>(stock, 0);
        fail(QStringLiteral("Hay ") + QString::number(shown)
             + (shown == 1 ? QStringLiteral(" unidad disponible de ") : QStringLiteral(" unidades disponibles de "))
             + product.name + QLatin1Char('.'));
    }
    int64_t left = 0;
    // Applies even when selling without stock is allowed: from -999,999,990, taking 20 would leave
    // -1,000,000,010, which is refused. The subtraction is checked because signed overflow is
    // undefined and could hide such a result.
    if (__builtin_sub_overflow(stock, quantity, &left) || left < kLowestStock)
        fail(u"La venta supera el límite de existencias permitido.");
}

bool ZeltoDemoRegister::allowsOutOfStockInCurrentOrder() const
{
    // A quote is free of the stock rule here just as it is in add() and editLine().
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
        // A product already in the order grows its line, which keeps its own price. The limit and
        // the stock are judged on the whole line: with 3 there, adding 2 asks for 5.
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
    // A new identifier each time, so two quick products with the same name stay separate lines.
    // The product goes into the order only, not into the catalog.
    product.id = ZeltoLocalText::newIdentifier();
    product.name = cleanName;
    product.priceCents = priceCents;
    // In basis points, so 16 percent.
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
        // No price given removes an earlier override.
        line->priceOverrideCents = priceCents;
        const ZeltoDemoDiscountPolicy policy = discountPolicy(state);
        // Judged after the line is changed, because evaluate() looks at the order as it stands.
        // Raising a unit price from 8,000 to 9,000 cents skips the test even if the order stays
        // above the maximum; going from 9,000 to 8,000 does not.
        if (line->unitCents() < wasUnit
            && ZeltoDemoDiscountRules::evaluate(policy, state.order, discountRole(state))
                   == ZeltoDemoDiscountRules::Outcome::blocked)
            fail(ZeltoDemoDiscountRules::overMaximum(policy));
    });
}

void ZeltoDemoRegister::removeLine(const QString& productID)
{
    changeOrder([&](ZeltoDemoState& state) {
        // A product that is not in the order removes nothing and is no error.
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
        // Kept before startOrder() begins the next one, and at the front, so the latest held order
        // comes first.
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
        // Moved out first: the erase ends the held element, and the insert below may shift or
        // reallocate the list.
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
        // The record stored in the document is used, not the caller's, which may be out of date.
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
        // An empty reason is stored as none, so that the lack of a reason has a single form and
        // does not count as a change when documents are compared.
        state.order.discountReason =
            discountReason && !discountReason->isEmpty() ? discountReason : std::optional<QString>();
        // The order's own rules come first, so the policy judges a discount that is valid in
        // itself.
        state.order.validate();
        // A discount that needs an approval is accepted here and marked on
        // the order, where it is asked for; one above the maximum never is.
        if (ZeltoDemoDiscountRules::evaluate(discountPolicy(state), state.order, discountRole(state))
            == ZeltoDemoDiscountRules::Outcome::blocked)
            fail(ZeltoDemoDiscountRules::overMaximum(discountPolicy(state)));
    });
}
