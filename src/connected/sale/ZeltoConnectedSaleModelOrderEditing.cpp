// The sale model's working orders and their edits: lines, stock, the
// order's flags, customer, note and discount.
#include "connected/sale/ZeltoConnectedSaleModel.h"

#include <algorithm>
#include <cstring>

#include <QPointer>

#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/sale/ZeltoConnectedSaleModelParts.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoCrypto.h"

namespace {

using SaleError = ZeltoConnectedSaleError;
using Draft = ZeltoConnectedOrderDraft;
using ZeltoConnectedSaleModelParts::ensureAlive;
using ZeltoConnectedSaleModelParts::invalid;
using ZeltoConnectedSaleModelParts::randomUuid;
using ZeltoConnectedSaleModelParts::saleError;
using ZeltoConnectedSaleModelParts::uuidText;

// Upper bound for one line's quantity. stockLimit also returns it where stock sets no limit, so
// even an untracked product or a service stops at 9,999.
constexpr int64_t kLargestQuantity = 9'999;
constexpr size_t kLargestLineCount = 200;
// Counted separately for paused orders and for held counter orders, so each list may reach 100.
constexpr size_t kLargestHeldCount = 100;

const char* const kQuantityMessage = "La cantidad debe ser de 1 a 9,999.";
const char* const kQuickProductMessage = "Revisa el nombre, precio, costo y cantidad del producto rápido.";
const char* const kServiceMessage = "Revisa el responsable y la cita del servicio.";

// Looks at the priced items, so a discount on the whole order and a lowered line price both count.
// An absent discount reads as 0.
bool hasDiscount(const std::vector<ZeltoConnectedSaleItem>& items)
{
    return std::any_of(items.begin(), items.end(), [](const auto& item) { return item.discountCents.value_or(0) > 0; });
}

}  // namespace

// MARK: Working orders

void ZeltoConnectedSaleModel::saveDrafts(ZeltoConnectedOrderDrafts drafts, bool completing)
{
    // Without a draft store the orders live in memory alone: nothing is written, and neither the
    // journal nor the storage error is touched.
    if (!m_draftStore) {
        setDrafts(std::move(drafts));
        return;
    }
    // While the journal holds a pending sale for this owner, the working orders must not change
    // under it. A caller that is finishing that sale passes completing as true to get past this
    // check.
    const ZeltoConnectedOwner current = owner();
    if (!completing && openJournal().pending(current))
        throw saleError(SaleError::Case::pending);
    ZeltoConnectedOrderDrafts saved;
    try {
        // The store's returned value replaces the model's drafts, not the value handed in. If
        // saving throws, m_drafts keeps its former state, the error is published for display, and
        // the caller still receives the exception.
        saved = m_draftStore(current).save(std::move(drafts));
    } catch (const std::exception& error) {
        setDraftStorageError(ZeltoDescribedError::shown(error));
        throw;
    }
    setDrafts(std::move(saved));
    setDraftsLoaded(true);
    setDraftStorageError(std::nullopt);
}

// The common path for edits of the active order: change a copy, stamp the time, save, then drop
// the review. The model itself is not touched before the save succeeds, so a change or a save that
// throws leaves the order as it was. Pass invalidateApproval as true when the edit alters what a
// discount approval was given for.
void ZeltoConnectedSaleModel::updateDraft(bool invalidateApproval, const std::function<void(Draft&)>& change)
{
    ZeltoConnectedOrderDrafts copy = m_drafts;
    change(copy.active);
    if (invalidateApproval)
        copy.active.approval.reset();
    copy.active.updatedAt = ZeltoDate::fromDateTime(now());
    saveDrafts(std::move(copy), false);
    // Comes after the save on purpose: a refused save leaves the review standing, because the
    // order it describes has not changed.
    clearReview();
}

// A review and a terminal status describe the order as it stood before an edit, so both go and the
// sale returns to the editing state.
void ZeltoConnectedSaleModel::clearReview()
{
    setReview(std::nullopt);
    setTerminalStatus(std::nullopt);
    setState(ZeltoConnectedSaleState::editing());
}

// Unlike saveDrafts, a failed load does not throw. It records the storage error and leaves the
// drafts in memory alone, and restore tries again while that error stands.
void ZeltoConnectedSaleModel::reloadDrafts()
{
    if (!m_draftStore)
        return;
    try {
        ZeltoConnectedOrderDrafts loaded = m_draftStore(owner()).load();
        setDrafts(std::move(loaded));
        setDraftsLoaded(true);
        setDraftStorageError(std::nullopt);
    } catch (const std::exception& error) {
        setDraftStorageError(ZeltoDescribedError::shown(error));
    }
}

void ZeltoConnectedSaleModel::readDraftQuote()
{
    // Raised before the early return too, so a reading still under way for an earlier state cannot
    // put its quote back after this call has cleared it.
    const uint64_t generation = ++m_draftQuoteGeneration;
    // An order without articles holds nothing a quote could hold too.
    if (!m_readDraftQuote || m_drafts.active.lines.empty()) {
        setDraftQuote(std::nullopt);
        return;
    }
    readingDraftQuote(this, generation, m_drafts.active.id);
}

// Takes a guarded pointer because the model may be destroyed while the reading is suspended. A
// failed reading ends quietly and leaves the quote shown before.
QCoro::Task<> ZeltoConnectedSaleModel::readingDraftQuote(QPointer<ZeltoConnectedSaleModel> self, uint64_t generation,
                                                         QUuid draftID)
{
    std::optional<ZeltoConnectedDraftQuote> quoted;
    try {
        auto reading = self->m_readDraftQuote(draftID);
        quoted = co_await reading;
    } catch (const std::exception&) {
        co_return;
    }
    // The answer counts only if the model still exists, no newer reading has started and the same
    // draft is still active. The null test must come first, since the other two read through the
    // pointer.
    if (!self || self->m_draftQuoteGeneration != generation || self->m_drafts.active.id != draftID)
        co_return;
    self->setDraftQuote(std::move(quoted));
}

// Brings back drafts first and then the journal's sale. Loaded drafts without a storage error are
// not read again, so repeated calls do not overwrite what is in memory. While the model is busy
// the call does nothing.
void ZeltoConnectedSaleModel::restore()
{
    if (m_busy)
        return;
    if (!m_draftsLoaded || m_draftStorageError)
        reloadDrafts();
    restoreFromJournal();
    // A card charge that left before: the service may have taken its payment
    // or its answer meanwhile, and is asked before the register speaks of it.
    if (m_pendingSale && m_pendingSale->own && m_pendingSale->card == PendingSale::Card::unconfirmed)
        askingRestoredCharge(this);
}

// Moves the active order to the front of the held list and opens a fresh one. Both changes go into
// one copy and one save, so a failure cannot leave the order in both places or in neither.
void ZeltoConnectedSaleModel::pause()
{
    if (!canEdit() || m_drafts.active.lines.empty())
        throw saleError(SaleError::Case::pending);
    if (m_drafts.held.size() >= kLargestHeldCount)
        throw invalid("Recupera una de las 100 órdenes en espera.");
    ZeltoConnectedOrderDrafts copy = m_drafts;
    copy.active.updatedAt = ZeltoDate::fromDateTime(now());
    copy.held.insert(copy.held.begin(), copy.active);
    copy.active = freshDraft();
    saveDrafts(std::move(copy), false);
    clearReview();
}

// Swaps a held order into the active place. An active order with lines goes to the front of the
// held list; one without lines is dropped along with its customer and note. No limit check is
// needed: one order leaves the list and at most one enters, so 100 held orders stay at 100 or
// become 99.
void ZeltoConnectedSaleModel::resume(const QUuid& id)
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    ZeltoConnectedOrderDrafts copy = m_drafts;
    const auto found =
        std::find_if(copy.held.begin(), copy.held.end(), [&](const Draft& draft) { return draft.id == id; });
    if (found == copy.held.end())
        throw saleError(SaleError::Case::pending);
    // Copied out before the erase, which invalidates the iterator.
    Draft resumed = *found;
    copy.held.erase(found);
    if (!copy.active.lines.empty()) {
        copy.active.updatedAt = ZeltoDate::fromDateTime(now());
        copy.held.insert(copy.held.begin(), copy.active);
    }
    copy.active = std::move(resumed);
    saveDrafts(std::move(copy), false);
    clearReview();
}

// Keeps only what identifies the counter order (kind, reference, title and, for a serve account,
// the customer), not its items.
void ZeltoConnectedSaleModel::pauseCounter()
{
    if (!canLeaveCounter())
        throw saleError(SaleError::Case::pending);
    ZeltoConnectedHeldCounterOrder held;
    if (const ZeltoConnectedServePrepared* serve = m_counter->serve()) {
        held.kind = ZeltoConnectedHeldCounterOrder::Kind::serve;
        held.reference = serve->handoff.accountId;
        held.customer = serve->customer;
    } else {
        held.kind = ZeltoConnectedHeldCounterOrder::Kind::kiosk;
        held.reference = m_counter->kiosk()->order.folio;
    }
    held.label = m_counter->title();
    held.heldAt = ZeltoDate::fromDateTime(now());
    // An entry with the same id is left out and then put back at the front, so holding an order
    // again refreshes it instead of duplicating it. The limit is tested after that removal: with
    // 100 held and this one among them, 99 others remain and the call succeeds.
    std::vector<ZeltoConnectedHeldCounterOrder> others;
    for (const ZeltoConnectedHeldCounterOrder& order : heldCounters())
        if (order.id() != held.id())
            others.push_back(order);
    if (others.size() >= kLargestHeldCount)
        throw invalid("Recupera un pedido en espera antes de guardar otro.");
    others.insert(others.begin(), held);
    ZeltoConnectedOrderDrafts copy = m_drafts;
    copy.heldCounters = std::move(others);
    saveDrafts(std::move(copy), false);
    // The counter is left only once the held entry is saved. If the save throws, the counter order
    // stays open.
    leaveCounter();
}

void ZeltoConnectedSaleModel::leaveCounter()
{
    if (!canLeaveCounter())
        throw saleError(SaleError::Case::pending);
    setCounter(std::nullopt);
    clearReview();
}

// An id that matches nothing is no error: the list is saved as it was. The active order and its
// review are not affected.
void ZeltoConnectedSaleModel::removeHeldCounter(const QString& id)
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    std::vector<ZeltoConnectedHeldCounterOrder> kept;
    for (const ZeltoConnectedHeldCounterOrder& order : heldCounters())
        if (order.id() != id)
            kept.push_back(order);
    ZeltoConnectedOrderDrafts copy = m_drafts;
    copy.heldCounters = std::move(kept);
    saveDrafts(std::move(copy), false);
}

// MARK: Lines
int64_t ZeltoConnectedSaleModel::stockLimit(const ZeltoConnectedProduct& product, bool ignoresQuoteOnly) const
{
    // Products without tracked stock and services have no stock to run out of. A quote sells
    // nothing yet, so it is not limited either, unless the caller asks for the limit that would
    // hold once the order stops being a quote.
    if (!product.trackStock || product.isService() || (quoteOnly() && !ignoresQuoteOnly))
        return kLargestQuantity;
    const auto found = m_availability.find(product.documentID);
    const ZeltoConnectedStockAvailability* record = found == m_availability.end() ? nullptr : &found->second;
    // The exception lifts the limit only where a stock record exists and shows nothing reserved.
    // Without a record, or with units reserved, the ordinary limit below still applies.
    if (m_drafts.active.stockException == true && record && record->reservedQuantity == 0)
        return kLargestQuantity;
    // The service's reading wins over the catalog's stock when it gives a quantity. A negative
    // stock of -3 becomes 0, and then no quantity is accepted.
    const int64_t quantity = record && record->availableQuantity ? *record->availableQuantity : product.stock;
    return std::clamp<int64_t>(quantity, 0, kLargestQuantity);
}


// Prices one line and is also the check the edit methods rely on: they call it with an order
// discount of 0 and drop the result, just to have a bad line throw before it is stored.
// orderDiscount is this line's share, in cents, of the discount on the whole order.
ZeltoConnectedSaleItem ZeltoConnectedSaleModel::item(const Draft::Line& line, int64_t orderDiscount) const
{
    const ZeltoConnectedProduct& product = line.product;
    const QString category = product.taxCategoryCode.value_or(QString()).trimmed().toLower();
    // A quick product's own id takes precedence over the catalog's numeric id. A line with
    // neither, without a tax category, or from another branch and not global cannot be sold here.
    const std::optional<int64_t> id = line.quickID ? line.quickID : product.numericID;
    if (!id || category.isEmpty() || !(product.isGlobal || product.branchID == m_scope.branchID))
        throw saleError(SaleError::Case::unavailableProduct);
    const int64_t quantity = line.quantity;
    if (quantity < 1 || quantity > kLargestQuantity)
        throw invalid(kQuantityMessage);
    if (quantity > stockLimit(product, false))
        throw saleError(SaleError::Case::stockExceeded);
    const int64_t unit = line.unitPriceOverride.value_or(product.priceCents);
    // The base is the highest of the charged price, the catalog price and any imported base, so
    // the difference below is never negative. Price 10,000, override 8,000, quantity 3 and an
    // order share of 500 give base 10,000 and discount 2,000 * 3 + 500 = 6,500. An override of
    // 12,000 becomes the base itself and yields no line discount.
    const int64_t base = std::max({unit, product.priceCents, line.importedBasePriceCents.value_or(0)});
    const int64_t discount = (base - unit) * quantity + orderDiscount;
    ZeltoConnectedSaleItem result{*id,     product.sku, product.name, base, quantity, category,
                                  std::nullopt, line.costCents};
    // A zero discount stays absent instead of being stored as 0.
    if (discount >= 1)
        result.discountCents = discount;
    result.discountedBase();
    return result;
}

// An open counter order takes the place of the active draft, whose lines are then not priced at
// all.
std::vector<ZeltoConnectedSaleItem> ZeltoConnectedSaleModel::checkoutItems() const
{
    if (m_counter)
        return m_counter->items();
    return itemsOf(m_drafts.active);
}

// Splits the order's discount over the lines before pricing them. Shares are matched to lines by
// position, so gross must hold one amount per line in the same order. One line that cannot be sold
// makes the whole call throw.
std::vector<ZeltoConnectedSaleItem> ZeltoConnectedSaleModel::itemsOf(const Draft& draft) const
{
    std::vector<int64_t> shares(draft.lines.size(), 0);
    if (draft.discount) {
        // The split is based on the overridden price where there is one: a line of 3 at 8,000
        // weighs 24,000 even if the catalog says 10,000.
        std::vector<int64_t> gross;
        for (const Draft::Line& line : draft.lines)
            gross.push_back(line.unitPriceOverride.value_or(line.product.priceCents) * line.quantity);
        shares = draft.discount->shares(gross);
    }
    std::vector<ZeltoConnectedSaleItem> items;
    for (size_t i = 0; i < draft.lines.size(); ++i)
        items.push_back(item(draft.lines[i], shares[i]));
    return items;
}

std::optional<size_t> ZeltoConnectedSaleModel::lineIndex(const QString& documentID) const
{
    const auto& lines = m_drafts.active.lines;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].product.documentID == documentID)
            return i;
    return std::nullopt;
}

// Gives a quick product a negative id that no line of the active order uses. Masking to 48 bits
// and drawing again on the top value keeps drawn between 0 and 2^48 - 2, so ids run from -1 down
// to -(2^48 - 1) and 0 cannot occur.
int64_t ZeltoConnectedSaleModel::quickID() const
{
    constexpr uint64_t kSpan = (uint64_t(1) << 48) - 1;
    for (;;) {
        const QByteArray bytes = ZeltoCrypto::randomBytes(8);
        uint64_t value = 0;
        std::memcpy(&value, bytes.constData(), sizeof value);
        const uint64_t drawn = value & kSpan;
        if (drawn == kSpan)
            continue;
        const int64_t id = -(1 + int64_t(drawn));
        const auto& lines = m_drafts.active.lines;
        if (std::none_of(lines.begin(), lines.end(), [&](const Draft::Line& line) { return line.quickID == id; }))
            return id;
    }
}

void ZeltoConnectedSaleModel::add(const ZeltoConnectedProduct& product, int64_t quantity)
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    // Checked before the product is looked up: otherwise a negative amount would lower the
    // quantity of a line already in the order. The bound also keeps the sum below from
    // overflowing.
    if (quantity < 1 || quantity > kLargestQuantity)
        throw invalid(kQuantityMessage);
    if (const std::optional<size_t> index = lineIndex(product.documentID)) {
        // A product already in the order adds to its line instead of opening a second one: 3 in
        // the order plus 2 gives 5, and setQuantity tests that total against the stock. The line
        // keeps the product data it already holds, and its price override.
        setQuantity(product.documentID, m_drafts.active.lines[*index].quantity + quantity);
        return;
    }
    Draft::Line line;
    line.product = product;
    line.quantity = quantity;
    item(line, 0);
    // Tested only for a new line, so an order with 200 lines can still take more units of a
    // product it has.
    if (m_drafts.active.lines.size() >= kLargestLineCount)
        throw invalid("La orden admite hasta 200 productos distintos.");
    updateDraft(true, [&](Draft& draft) { draft.lines.push_back(line); });
}

// Zero removes the line. A negative or too large quantity is refused by item, which throws before
// the draft is touched.
void ZeltoConnectedSaleModel::setQuantity(const QString& documentID, int64_t quantity)
{
    const std::optional<size_t> index = lineIndex(documentID);
    if (!canEdit() || !index)
        throw saleError(SaleError::Case::pending);
    if (quantity == 0) {
        // The index was found in m_drafts, and updateDraft edits a fresh copy of it, so the
        // position still fits.
        updateDraft(true, [&](Draft& draft) { draft.lines.erase(draft.lines.begin() + std::ptrdiff_t(*index)); });
        return;
    }
    Draft::Line line = m_drafts.active.lines[*index];
    line.quantity = quantity;
    item(line, 0);
    updateDraft(true, [&](Draft& draft) { draft.lines[*index] = line; });
}

void ZeltoConnectedSaleModel::addQuickProduct(const QString& name, const QString& sku, int64_t cents, int64_t quantity,
                                              int64_t costCents)
{
    if (!canEdit() || m_drafts.active.lines.size() >= kLargestLineCount)
        throw saleError(SaleError::Case::pending);
    const QString trimmedName = name.trimmed();
    const QString trimmedSKU = sku.trimmed();
    const bool fits = !trimmedName.isEmpty() && trimmedName.size() <= 160 && trimmedSKU.size() <= 100 && cents >= 1 &&
                      cents <= 100'000'000 && costCents >= 0 && costCents <= 100'000'000 && quantity >= 1 &&
                      quantity <= kLargestQuantity;
    if (!fits)
        throw invalid(kQuickProductMessage);
    // toggleQuoteOnly refuses the reverse order of the same steps, so a quote and a quick product
    // do not meet in one order.
    if (m_drafts.active.quoteOnly)
        throw invalid("Agrega un producto del catálogo para crear la cotización.");
    // The product is built as the JSON a catalog product is read from. Stock 0 does no harm
    // because trackStock is false, and the model's own branch together with a tax category lets it
    // pass the checks in item. A price of 1,250 cents is written as 12.50.
    const JsonValue json(JsonValue::Object{
        {"documentId", JsonValue(QStringLiteral("quick-") + uuidText(randomUuid()).toLower())},
        {"name", JsonValue(trimmedName)},
        {"sku", JsonValue(trimmedSKU)},
        {"price", JsonValue::decimal(cents, 2)},
        {"stock", JsonValue(int64_t(0))},
        {"kind", JsonValue("product")},
        {"trackStock", JsonValue(false)},
        {"isGlobal", JsonValue(false)},
        {"branchDocumentId", JsonValue(m_scope.branchID)},
        {"taxCategoryCode", JsonValue("standard")},
    });
    Draft::Line line;
    line.product = ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(json);
    line.quantity = quantity;
    line.quickID = quickID();
    line.costCents = costCents;
    item(line, 0);
    updateDraft(true, [&](Draft& draft) { draft.lines.push_back(line); });
}

void ZeltoConnectedSaleModel::editLine(const QString& documentID, int64_t quantity, int64_t unitPriceCents,
                                       const std::optional<QString>& staffID, const std::optional<ZeltoDate>& appointment)
{
    const std::optional<size_t> index = lineIndex(documentID);
    if (!canEdit() || !index || unitPriceCents < 0 || unitPriceCents > 2'147'483'647)
        throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidItems);
    Draft::Line line = m_drafts.active.lines[*index];
    line.quantity = quantity;
    // A price equal to the catalog's is stored as no override, so typing the original price back
    // removes the earlier change.
    line.unitPriceOverride =
        unitPriceCents == line.product.priceCents ? std::nullopt : std::optional<int64_t>(unitPriceCents);
    // A staff member or an appointment belongs to a service alone. Passing neither for a service
    // is allowed and clears what the line had.
    if (!line.product.isService() && (staffID || appointment))
        throw invalid(kServiceMessage);
    if (appointment && !std::isfinite(appointment->secondsSinceReference))
        throw invalid(kServiceMessage);
    line.serviceStaffID = staffID;
    line.serviceAppointment = appointment;
    item(line, 0);
    // A lower price is a discount too: one that takes the order above the
    // organisation's maximum is refused here, not at the charge. Any other
    // change of the line goes through, and a discount it leaves too large
    // is marked on the order.
    const Draft::Line& was = m_drafts.active.lines[*index];
    // Compared with the price the line had until now, not with the catalog's. Raising an override
    // from 7,000 to 8,000 passes without judgement, though 8,000 may still be below the catalog
    // price.
    if (unitPriceCents < was.unitPriceOverride.value_or(was.product.priceCents)) {
        // The whole order is judged with the new line in place, because the maximum concerns all
        // discounts together. Without a standing, for example before any rules were read, the edit
        // goes through.
        Draft trial = m_drafts.active;
        trial.lines[*index] = line;
        const auto judged = discountStanding(trial);
        if (judged && judged->need == ZeltoConnectedServeDiscountClient::Standing::Need::refused)
            throw ZeltoError::invalid(ZeltoConnectedServeDiscountClient::overMaximum(judged->maximumBasisPoints));
    }
    updateDraft(true, [&](Draft& draft) { draft.lines[*index] = line; });
}

QCoro::Task<std::vector<ZeltoConnectedServiceStaff>> ZeltoConnectedSaleModel::serviceStaff()
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    // The owner is noted before the wait and compared after it, so staff read for one owner are
    // not handed to a register that has since changed to another.
    const ZeltoConnectedOwner before = owner();
    auto read = m_transport->saleServiceStaff(before);
    std::vector<ZeltoConnectedServiceStaff> staff = co_await read;
    ensureAlive(self);
    if (owner() != before)
        throw ZeltoConnectedError::scopeChanged();
    co_return staff;
}

// MARK: Stock and flags

QCoro::Task<> ZeltoConnectedSaleModel::refreshStock(QStringList ids, ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (ids.isEmpty())
        co_return;
    bool failed = false;
    try {
        const ZeltoConnectedOwner before = owner();
        auto read = m_transport->saleStock(ids, before);
        const Availability result = co_await read;
        ensureAlive(self);
        if (token.isCancelled())
            co_return;
        // An answer for a previous owner is dropped without touching the readings now held.
        if (owner() == before)
            recordStock(ids, result);
        co_return;
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception&) {
        failed = true;
    }
    // A reading that could not be renewed is no reading: the limits fall
    // back to the catalog's stock.
    if (failed && self && !token.isCancelled())
        recordStock(ids, {});
}

// Replaces the readings of the requested ids only. A requested id missing from the result loses
// its old reading, so stockLimit uses the catalog's stock for it; an empty result does this for
// all of them.
void ZeltoConnectedSaleModel::recordStock(const QStringList& ids, const Availability& result)
{
    Availability copy = m_availability;
    for (const QString& id : ids) {
        const auto found = result.find(id);
        if (found != result.end())
            copy[id] = found->second;
        else
            copy.erase(id);
    }
    setAvailability(std::move(copy));
}

void ZeltoConnectedSaleModel::toggleStockException()
{
    if (!canEdit() || m_drafts.active.quoteOnly)
        throw saleError(SaleError::Case::pending);
    // The flag is optional, and an absent value counts as off. Turning it on is allowed with lines
    // present; turning it off is not, because those lines may exceed the stock that would then
    // apply.
    const bool on = m_drafts.active.stockException == true;
    if (on && !m_drafts.active.lines.empty())
        throw invalid("Pausa o vacía la orden antes de desactivar la venta sin existencias.");
    updateDraft(true, [&](Draft& draft) { draft.stockException = !on; });
}

void ZeltoConnectedSaleModel::toggleQuoteOnly()
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    const Draft& active = m_drafts.active;
    if (!active.quoteOnly) {
        if (std::any_of(active.lines.begin(), active.lines.end(), [](const Draft::Line& line) { return line.quickID; }))
            throw invalid("Quita los productos rápidos antes de convertir esta orden en cotización.");
    } else {
        // Quantities were not held to the stock while the order was a quote. The limit is
        // therefore asked for as if it no longer were one: 10 units with 4 available block the
        // change until the line is lowered.
        for (const Draft::Line& line : active.lines)
            if (line.quantity > stockLimit(line.product, true))
                throw invalid("Ajusta las cantidades a la existencia disponible antes de cobrar.");
    }
    updateDraft(true, [](Draft& draft) { draft.quoteOnly = !draft.quoteOnly; });
}

// MARK: Customer, note and discount

void ZeltoConnectedSaleModel::setCustomer(const std::optional<ZeltoConnectedCheckoutCustomer>& customer)
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    // Choosing the same customer again saves nothing and keeps the review. A real change clears
    // the review but leaves the discount approval.
    if (customer == m_drafts.active.customer)
        return;
    updateDraft(false, [&](Draft& draft) { draft.customer = customer; });
}

void ZeltoConnectedSaleModel::saveNote(const QString& note)
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    const QString trimmed = note.trimmed();
    // Line breaks and tabs are the control characters a note may hold. Leading and trailing space
    // is gone before the length is measured.
    const bool control = std::any_of(trimmed.begin(), trimmed.end(), [](QChar ch) {
        return ch.category() == QChar::Other_Control && ch != QLatin1Char('\n') && ch != QLatin1Char('\t');
    });
    if (trimmed.size() > 2'000 || control)
        throw invalid("La nota admite hasta 2,000 caracteres.");
    // The note does not change what is sold, so the approval stays.
    updateDraft(false, [&](Draft& draft) { draft.note = trimmed; });
}

// Sets the discount on the whole order, or removes it when none is given. The order is judged by
// the rules in memory; applyDiscountJudged reads them anew first.
void ZeltoConnectedSaleModel::applyDiscount(const std::optional<ZeltoConnectedOrderDiscount>& discount,
                                            const QString& reason)
{
    if (!canEdit() || m_drafts.active.lines.empty())
        throw saleError(SaleError::Case::pending);
    const QString trimmed = reason.trimmed();
    if (trimmed.size() > 500)
        throw ZeltoConnectedServeDiscountError(ZeltoConnectedServeDiscountError::Case::needsReason);
    if (discount) {
        std::vector<int64_t> gross;
        for (const Draft::Line& line : m_drafts.active.lines)
            gross.push_back(line.unitPriceOverride.value_or(line.product.priceCents) * line.quantity);
        // The shares are not used here. The split runs with the same amounts as in itemsOf, so an
        // exception from it comes before the draft is changed.
        discount->shares(gross);
    }
    // An absent stored reason equals an empty one. Returning here keeps an approval that
    // updateDraft would otherwise discard for an edit that changes nothing.
    if (discount == m_drafts.active.discount && trimmed == m_drafts.active.discountReason.value_or(QString()))
        return;
    if (discount) {
        Draft trial = m_drafts.active;
        trial.discount = discount;
        const auto judged = discountStanding(trial);
        if (judged && judged->need == ZeltoConnectedServeDiscountClient::Standing::Need::refused)
            throw ZeltoError::invalid(ZeltoConnectedServeDiscountClient::overMaximum(judged->maximumBasisPoints));
    }
    updateDraft(true, [&](Draft& draft) {
        draft.discount = discount;
        draft.discountReason = trimmed;
    });
}

// Judges a draft, real or a trial copy, by the rules last read. No value means there is no
// judgement, not that the discount is allowed; callers refuse only on an explicit refusal.
std::optional<ZeltoConnectedServeDiscountClient::Standing> ZeltoConnectedSaleModel::discountStanding(const Draft& draft) const
{
    // Counter orders carry their own grant, and a quote asks for none.
    if (!m_discountRules || m_counter || draft.quoteOnly)
        return std::nullopt;
    try {
        return ZeltoConnectedServeDiscountClient::standing(*m_discountRules, itemsOf(draft));
    } catch (const std::exception&) {
        // An order that cannot be priced is refused for its own reason.
        return std::nullopt;
    }
}

// Reads the user's own approval requests together with the discount rules. It renews the stored
// approval and the rules from that one answer, and throws if the owner changed before or during
// the reading.
QCoro::Task<> ZeltoConnectedSaleModel::readDiscountRules()
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (!m_discountClient)
        co_return;
    const ZeltoConnectedOwner before = owner();
    if (m_discountClient->owner() != before)
        throw ZeltoConnectedError::scopeChanged();
    auto reading = m_discountClient->inbox(ZeltoConnectedServeDiscountList::mine);
    const ZeltoConnectedServeDiscountClient::Inbox mine = co_await reading;
    ensureAlive(self);
    if (owner() != before)
        throw ZeltoConnectedError::scopeChanged();
    // The stored approval as the service holds it now: decided, cancelled
    // or used up elsewhere. Kept only where the order may be written.
    const std::optional<ZeltoConnectedServeDiscountApproval>& stored = m_drafts.active.approval;
    if (stored && canEdit()) {
        // The listed approval must match both the id and the request itself. An unchanged one is
        // not saved again. A changed one goes through saveDrafts directly, which leaves the
        // order's time and review alone.
        const auto listed = std::find_if(mine.data.begin(), mine.data.end(), [&](const auto& approval) {
            return approval.documentId == stored->documentId && approval.matchesRequest(*stored);
        });
        if (listed != mine.data.end() && *listed != *stored) {
            ZeltoConnectedOrderDrafts copy = m_drafts;
            copy.active.approval = *listed;
            saveDrafts(std::move(copy), false);
        }
    }
    if (m_discountRules != mine.meta) {
        m_discountRules = mine.meta;
        Q_EMIT discountRulesChanged();
    }
}

void ZeltoConnectedSaleModel::approvalsChanged()
{
    if (m_drafts.active.approval)
        rereadingDiscountRules(this);
}

// Lets a background reading fail without consequence. The flag is set for its duration so that
// pollingApproval does not start a second one beside it, and is cleared after a failure too.
QCoro::Task<> ZeltoConnectedSaleModel::rereadingDiscountRules(QPointer<ZeltoConnectedSaleModel> self)
{
    self->m_readingDiscountRules = true;
    try {
        auto reading = self->readDiscountRules();
        co_await reading;
    } catch (const std::exception&) {
    }
    if (self)
        self->m_readingDiscountRules = false;
}

// Gives the id of an approval still undecided. The effective status depends on the time, so the
// answer can turn empty with no change to the draft.
std::optional<QString> ZeltoConnectedSaleModel::awaitedApproval() const
{
    using Status = ZeltoConnectedServeDiscountApproval::Status;
    const std::optional<ZeltoConnectedServeDiscountApproval>& approval = m_drafts.active.approval;
    if (!m_discountClient || !approval || approval->consumedAt || approval->effectiveStatus(now()) != Status::pending)
        return std::nullopt;
    return approval->documentId;
}

void ZeltoConnectedSaleModel::followApproval()
{
    const std::optional<QString> waiting = awaitedApproval();
    // The same approval is already being polled, and starting again would only restart its wait.
    // Otherwise the new generation ends the former loop at its next check, whether or not another
    // one starts.
    if (waiting == m_followedApproval)
        return;
    m_followedApproval = waiting;
    const uint64_t generation = ++m_approvalPollGeneration;
    if (waiting)
        pollingApproval(this, generation);
}

// Sleeps first, then reads, until a newer generation or the model's end stops it. Both are checked
// again after each wait, since either can happen while suspended.
QCoro::Task<> ZeltoConnectedSaleModel::pollingApproval(QPointer<ZeltoConnectedSaleModel> self, uint64_t generation)
{
    for (;;) {
        auto sleeping = self->m_clock->sleep(kApprovalPoll);
        co_await sleeping;
        if (!self || self->m_approvalPollGeneration != generation)
            co_return;
        // Expired while it waited: no decision is left to wait for.
        if (self->awaitedApproval() != self->m_followedApproval) {
            // Settles m_followedApproval on the current state and raises the generation; this loop
            // then has nothing left to do.
            self->followApproval();
            co_return;
        }
        if (!self->m_readingDiscountRules) {
            auto reading = rereadingDiscountRules(self);
            co_await reading;
        }
        if (!self || self->m_approvalPollGeneration != generation)
            co_return;
    }
}

// Reads the rules before applying the discount, so the judgement uses current ones when the
// service answers. A changed owner stops it; other failures fall back to the rules in memory.
QCoro::Task<> ZeltoConnectedSaleModel::applyDiscountJudged(std::optional<ZeltoConnectedOrderDiscount> discount,
                                                           QString reason)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (!canEdit() || m_drafts.active.lines.empty())
        throw saleError(SaleError::Case::pending);
    const QUuid order = m_drafts.active.id;
    try {
        auto reading = readDiscountRules();
        co_await reading;
    } catch (const ZeltoConnectedError& error) {
        // Without an answer the rules last read judge; the charge reads
        // them again in any case.
        if (error.kind() == ZeltoConnectedError::Case::scopeChanged)
            throw;
    } catch (const std::exception&) {
    }
    ensureAlive(self);
    // The order paused or sold meanwhile is not the one the discount was typed for.
    if (m_drafts.active.id != order)
        throw saleError(SaleError::Case::pending);
    // Repeats the edit checks, which the wait may have made untrue.
    applyDiscount(discount, reason);
}

// Asks for approval of the order's discounts and stores the answer on the draft. No approval in
// the answer means none is needed, and any stored earlier is removed. The returned text is meant
// for display.
QCoro::Task<QString> ZeltoConnectedSaleModel::requestDiscount()
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (!canEdit() || m_drafts.active.quoteOnly || !m_discountClient)
        throw saleError(SaleError::Case::pending);
    setBusy(true);
    try {
        const std::vector<ZeltoConnectedSaleItem> items = checkoutItems();
        if (!hasDiscount(items))
            throw invalid("Aplica un descuento a esta orden antes de solicitar autorización.");
        const ZeltoConnectedOwner before = owner();
        if (m_discountClient->owner() != before)
            throw ZeltoConnectedError::scopeChanged();
        auto request = m_discountClient->requestForSale(items, m_drafts.active.discountReason.value_or(QString()));
        const std::optional<ZeltoConnectedServeDiscountApproval> approval = co_await request;
        ensureAlive(self);
        // The items are priced again after the wait and compared with those sent. An approval for
        // other quantities or prices is not stored.
        if (owner() != before || checkoutItems() != items)
            throw ZeltoConnectedError::scopeChanged();
        // Stored while busy: the edit path itself refuses nothing for it.
        setBusy(false);
        // The approval is not invalidated here, since it is the very thing being set.
        updateDraft(false, [&](Draft& draft) { draft.approval = approval; });
        if (!approval)
            co_return QStringLiteral("El descuento está dentro del límite de tu rol.");
        co_return ZeltoConnectedServeDiscountApproval::title(approval->effectiveStatus(now()));
    } catch (...) {
        // The model may be gone when the exception arrives, and then there is no busy state to
        // clear.
        if (self)
            setBusy(false);
        throw;
    }
}

// Gives the approval id to send with a sale, or none where the sale has no discount or belongs to
// a counter order. A discounted sale without a client for this owner is refused instead of going
// out unvalidated.
QCoro::Task<std::optional<QString>> ZeltoConnectedSaleModel::validatedSaleDiscount(
    std::vector<ZeltoConnectedSaleItem> items, ZeltoConnectedOwner owner)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (m_counter || !hasDiscount(items))
        co_return std::nullopt;
    if (!m_discountClient || m_discountClient->owner() != owner)
        throw ZeltoConnectedError::invalidScope();
    auto validation = m_discountClient->validateForSale(items, m_drafts.active.approval);
    std::optional<QString> approvalID = co_await validation;
    ensureAlive(self);
    co_return approvalID;
}

// Replaces the whole active draft, including its id, customer, note and flags; held orders stay.
// An order without lines is left as it is, with whatever customer or note it has.
void ZeltoConnectedSaleModel::clearOrder()
{
    if (!canEdit())
        throw saleError(SaleError::Case::pending);
    if (m_drafts.active.lines.empty())
        return;
    const Draft fresh = freshDraft();
    updateDraft(true, [&](Draft& draft) { draft = fresh; });
}
