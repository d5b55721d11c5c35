/*
 * Draws a register's catalog: search, category chips, item tiles, paging and the result of a scan.
 * What is on screen comes from m_state and m_inputs; a change writes one of them and calls sync(),
 * which redraws from both. Loads are coroutines that hold the view through a QPointer and test it
 * again after a wait, since the view may be deleted meanwhile. They share m_state.busy, so that
 * one load runs at a time: refresh() waits for it to fall, while page turns, searches and filters
 * are dropped. setRevision() starts the first load, and later ones come from the chips, the search
 * and the paging.
 */
#include "connected/workspace/ZeltoConnectedCatalogView.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/catalog/ZeltoConnectedScanLookup.h"
#include "connected/catalog/ZeltoConnectedShift.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/workspace/ZeltoConnectedCodeScan.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoFiles.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoCatalogLayoutPicker.h"
#include "ui/ZeltoFlowLayout.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"

namespace {

using namespace std::chrono_literals;

// How long a refresh waits before looking again whether the running load
// has ended.
constexpr auto kBusyStep = 80ms;
// How often the stock of the articles on screen is asked again.
constexpr auto kStockInterval = 15s;
// The catalog's margins, left and right together.
constexpr int kCatalogSideMargins = 40;

// What a shift read ended in.
enum class ShiftRead { cancelled, failed, closed, open, review };

// The arguments come by value, so the coroutine keeps its own copies and needs no view while it
// waits. An empty optional means a failed or cancelled read and differs from an empty list:
// refresh() keeps its categories on the first and clears them on the second.
QCoro::Task<std::optional<std::vector<ZeltoConnectedCatalogCategory>>> readCategories(
    ZeltoConnectedCatalogClient client, ZeltoConnectedScope scope, ZeltoCancelToken token)
{
    // A failed category read keeps the chips there are, without a word.
    try {
        auto reading = client.categories(std::move(scope), token);
        co_return co_await reading;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Turns each outcome, exceptions included, into a ShiftRead, so that refresh() can start it early
// and await it late without a try block of its own.
QCoro::Task<ShiftRead> readShift(ZeltoConnectedCatalogClient client, ZeltoConnectedScope scope,
                                 ZeltoCancelToken token)
{
    try {
        auto reading = client.currentShift(std::move(scope), token);
        const std::optional<ZeltoConnectedShift> shift = co_await reading;
        if (!shift)
            co_return ShiftRead::closed;
        // Only a missing shift counts as closed. One that exists but is not open goes to review.
        co_return shift->isOpen() ? ShiftRead::open : ShiftRead::review;
    } catch (const ZeltoCancelled&) {
        // Caught ahead of the catch-all, which would otherwise report a cancelled read as an
        // unavailable shift.
        co_return ShiftRead::cancelled;
    } catch (...) {
        co_return ShiftRead::failed;
    }
}

// An empty result tells the caller to report nothing, so a cancelled read leaves the last reported
// status standing.
std::optional<ZeltoRegisterShiftStatus> statusOf(ShiftRead read)
{
    switch (read) {
    case ShiftRead::cancelled:
        return std::nullopt;
    case ShiftRead::failed:
        return ZeltoRegisterShiftStatus::unavailable;
    case ShiftRead::closed:
        return ZeltoRegisterShiftStatus::closed;
    case ShiftRead::open:
        return ZeltoRegisterShiftStatus::open;
    case ShiftRead::review:
        return ZeltoRegisterShiftStatus::review;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so that
    // compilers can warn when a new enumerator is left out.
    return std::nullopt;
}

}  // namespace

// Rows appear in the order they join the column, the counter slot holding its place between header
// and search. The scan lookup is given m_client and m_scope, not the parameters, which have been
// moved from by then; both members must therefore be declared before it. The closing sync()
// touches widgets from all the build steps, so it has to stay last.
ZeltoConnectedCatalogView::ZeltoConnectedCatalogView(ZeltoConnectedScope scope, ZeltoConnectedCatalogClient client,
                                                     ZeltoSettingsStore& settings, bool uiTesting, ZeltoClock& clock,
                                                     OnShiftStatus onShiftStatus,
                                                     QWidget* parent)
    : QWidget(parent),
      m_scope(std::move(scope)),
      m_client(std::move(client)),
      m_settings(settings),
      m_uiTesting(uiTesting),
      m_clock(clock),
      m_onShiftStatus(std::move(onShiftStatus)),
      m_scanLookup(new ZeltoConnectedScanLookup(m_client, m_scope, clock, this))
{
    setObjectName(QStringLiteral("zelto-connected-catalog-view"));
    // The scans of the register's next opening start from what this one
    // read; a folder that cannot be made leaves them to their own read.
    try {
        m_scanLookup->keepIndexIn(ZeltoConnectedKeptScanIndex::inApplicationSupport(m_scope, uiTesting));
    } catch (const ZeltoFileError&) {
    }
    auto* column = new QVBoxLayout(this);
    // Half of the constant on each side, 20 and 20. fitControls() and resizeEvent() take the full
    // 40 off the width, so margins changed here alone would make them misjudge the room.
    column->setContentsMargins(kCatalogSideMargins / 2, 17, kCatalogSideMargins / 2, 14);
    column->setSpacing(13);
    buildHeader(column);
    m_counterSlot = new QVBoxLayout;
    m_counterSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_counterSlot);
    buildSearch(column);
    buildControls(column);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("zelto-connected-notice"));
    m_notice->setWordWrap(true);
    // Failure texts land in this label, and a QLabel left to itself would guess whether a text is
    // markup and render it as such.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setContentsMargins(9, 9, 9, 9);
    m_notice->setStyleSheet(QStringLiteral("QLabel { background: rgba(128, 128, 128, 0.1); border-radius: 8px; }"));
    m_notice->hide();
    column->addWidget(m_notice);
    buildResults(column);
    buildPagination(column);
    // Progress of the scan lookup's full read alters only the notice, so it redraws that label and
    // not the whole view.
    connect(m_scanLookup, &ZeltoConnectedScanLookup::changed, this, &ZeltoConnectedCatalogView::showNotice);
    sync();
}

ZeltoConnectedCatalogView::~ZeltoConnectedCatalogView()
{
    // The search field leaving with the keyboard focus would otherwise call
    // back into this half-destroyed view.
    disconnect(qApp, nullptr, this, nullptr);
    // The lookup is a child object and outlives this destructor's body, so its signal is cut
    // before the members that showNotice() reads are gone.
    disconnect(m_scanLookup, nullptr, this, nullptr);
    // The view's own tasks end with it; a page change or a header refresh
    // finds the view gone after its read.
    m_refreshing.cancel();
    m_filtering.cancel();
    m_polling.cancel();
    m_shiftReading.cancel();
}

// Takes the widget over as a child. A second call adds another widget below the first; nothing is
// removed here.
void ZeltoConnectedCatalogView::setCounterActions(QWidget* actions)
{
    actions->setParent(this);
    m_counterSlot->addWidget(actions);
}

// Calling it again with the same revision does nothing. Two different revisions in one turn queue
// two calls, but the first finds its token cancelled, so only the later one loads.
void ZeltoConnectedCatalogView::setRevision(int64_t revision)
{
    if (m_revision == revision)
        return;
    m_revision = revision;
    // The reload of the previous revision gives way to this one.
    m_refreshing.cancel();
    m_refreshing = ZeltoCancelToken();
    const ZeltoCancelToken token = m_refreshing;
    // On the next turn: the account finishes the change that made this
    // register before its reads start.
    QPointer<ZeltoConnectedCatalogView> self(this);
    // The view is the context object of the queued call. Qt drops such a call when its context is
    // destroyed, which is why self is used below without a test.
    QMetaObject::invokeMethod(
        this,
        [self, token] {
            if (token.isCancelled())
                return;
            // The register opened: the scans' first full read starts with
            // its first load, so that its first scan seldom waits for it.
            self->m_scanLookup->open();
            refresh(self, token);
        },
        Qt::QueuedConnection);
}

// Only the scan lookup is told; the page on screen is not read again here.
void ZeltoConnectedCatalogView::catalogChanged()
{
    m_scanLookup->catalogChanged();
}

void ZeltoConnectedCatalogView::setInputs(Inputs inputs)
{
    // A focus request is a changed value, not a flag: going from 3 to 4 asks once, and staying at
    // 4 asks no more. The first inputs merely set the starting value. The comparison has to come
    // before the move below overwrites the old value. A request that comes while the view is
    // inactive is dropped, not kept for later.
    const bool focusAsked = m_inputsSet && inputs.focusRequest != m_inputs.focusRequest;
    m_inputs = std::move(inputs);
    m_inputsSet = true;
    m_scanLookup->setActive(m_inputs.isActive);
    if (focusAsked && m_inputs.isActive)
        m_search->setFocus(Qt::OtherFocusReason);
    sync();
}

void ZeltoConnectedCatalogView::report(ZeltoRegisterShiftStatus status)
{
    if (m_onShiftStatus)
        m_onShiftStatus(status);
}

// Takes a new number for the read, so that an older one ending later is ignored. If refresh()
// holds 7 and this call takes 8, the answer to 7 is not reported. The returned task can be
// dropped, because a QCoro task starts at once and runs on without its owner.
void ZeltoConnectedCatalogView::refreshShift()
{
    rereadShift(this, ++m_shiftRead);
}

// Uses self before its first wait without a test, so the caller has to pass a living view.
QCoro::Task<> ZeltoConnectedCatalogView::rereadShift(QPointer<ZeltoConnectedCatalogView> self, uint64_t read)
{
    auto reading = readShift(self->m_client, self->m_scope, self->m_shiftReading);
    const ShiftRead shift = co_await reading;
    if (!self || self->m_shiftRead != read)
        co_return;
    if (const auto status = statusOf(shift))
        self->report(*status);
}

// The rows on screen: a scan result stands in for the whole page while there is one. The span
// points into m_state and is good only until the lookup or the page is replaced, so it must not be
// kept across a wait.
std::span<const ZeltoConnectedProduct> ZeltoConnectedCatalogView::rows() const
{
    if (m_state.lookup)
        return {&*m_state.lookup, 1};
    if (m_state.page)
        return m_state.page->products;
    return {};
}

// Prefers the total over all pages when the answer carries one: 24 rows on the page with a total
// of 130 count as 130. Without a total it counts just the rows at hand.
QString ZeltoConnectedCatalogView::resultCount() const
{
    if (m_state.lookup)
        return QStringLiteral("Resultado del escaneo");
    int64_t count = int64_t(rows().size());
    if (m_state.page && m_state.page->pagination && m_state.page->pagination->total)
        count = *m_state.page->pagination->total;
    return ZeltoOperationWidgets::count(count, QStringLiteral("artículo"), QStringLiteral("artículos"));
}

// With a category chosen, only its own subcategories, and none if its id is not in the list. With
// no choice, those of all categories in order, each id once: categories holding 1, 2 and 2, 3 give
// 1, 2, 3.
std::vector<ZeltoConnectedCatalogCategory::Subcategory> ZeltoConnectedCatalogView::availableSubcategories() const
{
    if (m_state.categoryID) {
        for (const ZeltoConnectedCatalogCategory& category : m_state.categories)
            if (category.id == *m_state.categoryID)
                return category.subcategories;
        return {};
    }
    std::vector<ZeltoConnectedCatalogCategory::Subcategory> all;
    std::set<int64_t> seen;
    for (const ZeltoConnectedCatalogCategory& category : m_state.categories)
        for (const auto& subcategory : category.subcategories)
            if (seen.insert(subcategory.id).second)
                all.push_back(subcategory);
    return all;
}

// The articles whose stock is worth asking for: tracked ones that are not services. An inactive
// view returns none, which is what makes followStock() end the polling.
QStringList ZeltoConnectedCatalogView::stockRequestIDs() const
{
    if (!m_inputs.isActive)
        return {};
    QStringList ids;
    for (const ZeltoConnectedProduct& product : rows())
        if (product.trackStock && !product.isService())
            ids.append(product.documentID);
    // Sorted so that the same articles in another order give an equal list, and followStock() does
    // not restart its poll for a mere reordering.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Identifies which results are shown, not what they contain. showResults() scrolls to the top when
// it differs from the last one, so a redraw for new stock or a changed order keeps the scroll
// position.
ZeltoConnectedCatalogView::CollectionPosition ZeltoConnectedCatalogView::collectionPosition() const
{
    CollectionPosition position;
    position.query = m_state.appliedQuery;
    position.page = m_state.pageNumber;
    if (m_state.lookup)
        position.scan = m_state.lookup->documentID;
    position.category = m_state.categoryID;
    position.subcategory = m_state.subcategoryID;
    return position;
}

ZeltoCatalogItem ZeltoConnectedCatalogView::item(const ZeltoConnectedProduct& product,
                                                 const ZeltoConnectedSaleLine* cartLine) const
{
    ZeltoCatalogItem tile;
    tile.id = product.documentID;
    tile.name = product.name;
    tile.sku = product.sku;
    tile.price = ZeltoMoney::formatted(product.priceCents, m_inputs.currency, m_inputs.locale);
    tile.isService = product.isService();
    const auto entry = m_inputs.stock.find(product.documentID);
    const ZeltoConnectedStockAvailability* availability = entry == m_inputs.stock.end() ? nullptr : &entry->second;
    if (product.trackStock && !product.isService()) {
        // A confirmed available quantity wins over the product's own stock. With 12 on the product
        // and 9 available the tile shows 9; without an answer, or with one that has no quantity,
        // it shows 12.
        tile.stock = availability && availability->availableQuantity ? *availability->availableQuantity : product.stock;
        tile.availabilityDetail =
            availability ? availability->detail() : QStringLiteral("Disponibilidad sin confirmar");
    }
    tile.quantityInOrder = cartLine ? cartLine->quantity : 0;
    if (product.photoSource)
        tile.image = ZeltoCatalogImageSource::remote(product.photoSource->url.toString(), product.photoSource->mediaID);
    tile.photoRefreshRevision = m_state.photoRefreshRevision;
    // A quote passes regardless of stock. The stock exception counts only with an availability at
    // hand and nothing reserved: a reserved quantity of 2, or no answer yet, keeps the tile
    // limited.
    tile.allowsOutOfStock = m_inputs.quoteOnly
                            || (m_inputs.stockException && availability && availability->reservedQuantity == 0);
    return tile;
}

// The choice goes into the state before the load, so the chips show it at once. The page number
// returns to 1 because the old one may not exist under the new filter. loadFilteredPage() clears
// the two flags set here.
void ZeltoConnectedCatalogView::applyFilter(std::optional<int64_t> category, std::optional<int64_t> subcategory)
{
    if (m_state.busy)
        return;
    // The same choice is ignored only while a page is there. After a failed load the page is
    // empty, and pressing the chosen chip again retries it.
    if (category == m_state.categoryID && subcategory == m_state.subcategoryID && m_state.page)
        return;
    m_state.busy = true;
    m_state.applyingFilter = true;
    m_state.notice.reset();
    m_state.categoryID = category;
    m_state.subcategoryID = subcategory;
    m_state.pageNumber = 1;
    m_filtering = ZeltoCancelToken();
    sync();
    loadFilteredPage(this, m_filtering);
}

// The register's callback refuses a product by throwing, and the exception's text becomes the
// notice. A successful add clears an older notice.
void ZeltoConnectedCatalogView::addProduct(const ZeltoConnectedProduct& product)
{
    try {
        if (!m_inputs.add)
            return;
        m_inputs.add(product);
        m_state.notice.reset();
    } catch (const std::exception& error) {
        m_state.notice = ZeltoOperationWidgets::failureText(error);
    }
    sync();
}

// Reloads categories, page and shift for one revision. While it waits for a running load it has
// not touched busy, so a cancellation there can simply return; from the moment it sets busy it has
// to reach the end, or find the view gone.
QCoro::Task<> ZeltoConnectedCatalogView::refresh(QPointer<ZeltoConnectedCatalogView> self, ZeltoCancelToken token)
{
    if (!self)
        co_return;
    ZeltoClock& clock = self->m_clock;
    // One load of this view at a time: a refresh waits for the running one.
    while (self && self->m_state.busy && !token.isCancelled()) {
        try {
            auto pause = token.sleep(clock, kBusyStep);
            co_await pause;
        } catch (const ZeltoCancelled&) {
            co_return;
        }
    }
    if (!self || token.isCancelled())
        co_return;
    // There is no wait between the loop's last look at busy and this line, so no other load on
    // this thread can slip in.
    self->m_state.busy = true;
    self->sync();
    self->report(ZeltoRegisterShiftStatus::loading);
    const uint64_t read = ++self->m_shiftRead;

    // Both reads run at once; the categories are used first, then the page
    // is read, then the shift is reported.
    auto categoriesRead = readCategories(self->m_client, self->m_scope, token);
    // A QCoro task starts when it is called, so this read is already under way while the
    // categories are awaited on the next line.
    auto shiftRead = readShift(self->m_client, self->m_scope, token);
    const std::optional<std::vector<ZeltoConnectedCatalogCategory>> categories = co_await categoriesRead;
    if (self && categories && !token.isCancelled()) {
        State& state = self->m_state;
        state.categories = *categories;
        const bool categoryKnown =
            std::any_of(categories->begin(), categories->end(),
                        [&](const ZeltoConnectedCatalogCategory& category) { return category.id == state.categoryID; });
        // An empty choice also compares as unknown, hence the extra test for categoryID. A chosen
        // category missing from the new list takes its subcategory and page number with it;
        // otherwise the subcategory is checked alone, against the list stored just above.
        if (state.categoryID && !categoryKnown) {
            state.categoryID.reset();
            state.subcategoryID.reset();
            state.pageNumber = 1;
        } else if (state.subcategoryID) {
            const auto available = self->availableSubcategories();
            const bool subcategoryKnown = std::any_of(available.begin(), available.end(), [&](const auto& subcategory) {
                return subcategory.id == state.subcategoryID;
            });
            if (!subcategoryKnown) {
                state.subcategoryID.reset();
                state.pageNumber = 1;
            }
        }
        self->sync();
    }
    if (self && !token.isCancelled()) {
        auto reading = fetchPage(self, self->m_state.pageNumber, token);
        co_await reading;
    } else {
        // The shift read holds the same token, so cancelling it here keeps the wait below from
        // lasting for an answer nobody will use.
        token.cancel();
    }
    const ShiftRead shift = co_await shiftRead;
    if (!self)
        co_return;
    // A refreshShift() begun in the meantime has raised the number, and its answer is the newer
    // one.
    if (!token.isCancelled() && self->m_shiftRead == read)
        if (const auto status = statusOf(shift))
            self->report(*status);
    // Released after a cancellation too: the refresh of the next revision is waiting for this flag
    // in the loop above and would never start otherwise.
    self->m_state.busy = false;
    self->sync();
}

// Reads one page into the state. The caller passes a living view, sets busy before and clears it
// after. A success replaces the page, a failure removes it and leaves a notice, and a cancellation
// keeps the old page.
QCoro::Task<> ZeltoConnectedCatalogView::fetchPage(QPointer<ZeltoConnectedCatalogView> self, int64_t number,
                                                   ZeltoCancelToken token)
{
    self->m_state.notice.reset();
    self->m_state.lookup.reset();
    self->sync();
    const State& asked = self->m_state;
    // A copy held by the coroutine, so the client outlasts the view if that goes during the read.
    const ZeltoConnectedCatalogClient client = self->m_client;
    std::optional<ZeltoConnectedProductPage> page;
    std::optional<QString> failure;
    try {
        auto reading = client.products(self->m_scope, asked.appliedQuery, number, kPageSize, asked.categoryID,
                                       asked.subcategoryID, token);
        page = co_await reading;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (!self)
        co_return;
    State& state = self->m_state;
    if (page) {
        state.page = std::move(page);
        // Moves only with a page that arrived. When the turn from page 3 to 4 fails, the number
        // stays 3, and that is the page the next refresh() asks for.
        state.pageNumber = number;
        ++state.photoRefreshRevision;
    } else if (failure && !token.isCancelled()) {
        state.page.reset();
        state.notice = failure;
    }
    self->sync();
}

// A call during another load is dropped, not queued, and so is a number below 1.
QCoro::Task<> ZeltoConnectedCatalogView::loadPage(QPointer<ZeltoConnectedCatalogView> self, int64_t number)
{
    if (!self || self->m_state.busy || number < 1)
        co_return;
    self->m_state.busy = true;
    self->sync();
    // Not the view's task: the page read runs on when the view goes.
    auto reading = fetchPage(self, number, ZeltoCancelToken());
    co_await reading;
    if (!self)
        co_return;
    self->m_state.busy = false;
    self->sync();
}

QCoro::Task<> ZeltoConnectedCatalogView::loadFilteredPage(QPointer<ZeltoConnectedCatalogView> self,
                                                          ZeltoCancelToken token)
{
    auto reading = fetchPage(self, 1, token);
    co_await reading;
    if (!self)
        co_return;
    State& state = self->m_state;
    // The page still held belongs to the former filter while the chips already show the new one.
    // With it gone, applyFilter() also accepts a press on the same chip again.
    if (token.isCancelled())
        state.page.reset();
    state.busy = false;
    state.applyingFilter = false;
    self->sync();
}

// The typed text becomes the applied query only here, so typing alone changes neither paging nor
// the empty-result text. Busy is left for loadPage() to set, since that returns at once when it
// finds the flag up.
QCoro::Task<> ZeltoConnectedCatalogView::search(QPointer<ZeltoConnectedCatalogView> self)
{
    if (!self || self->m_state.busy)
        co_return;
    self->m_state.appliedQuery = self->m_state.query.trimmed();
    auto loading = loadPage(self, 1);
    co_await loading;
}

// Text starting with # opens an order. Other text is searched, and then the first row whose SKU,
// barcode or name equals all of it, in either case, is added: a-100 adds the SKU A-100, while a-1
// just leaves the results on screen.
QCoro::Task<> ZeltoConnectedCatalogView::searchAndOpen(QPointer<ZeltoConnectedCatalogView> self)
{
    if (!self)
        co_return;
    const QString text = self->m_state.query.trimmed();
    if (text.startsWith(QLatin1Char('#')) && !self->m_state.busy) {
        // A second Return while the folio is looked up would open it twice.
        if (self->m_openingOrder)
            co_return;
        self->m_openingOrder = true;
        // Gathered in a local, because the view may be gone by the time the order's answer comes.
        // It stays empty after a cancellation, which then passes without a word.
        std::optional<QString> notice;
        try {
            bool found = false;
            // A copy: the register may hand new inputs while the order opens.
            if (const auto open = self->m_inputs.openScannedOrder) {
                auto opening = open(text);
                found = co_await opening;
            }
            if (!found)
                notice = QStringLiteral("No se encontró un pedido con ese folio.");
        } catch (const ZeltoCancelled&) {
        } catch (const std::exception& error) {
            notice = ZeltoOperationWidgets::failureText(error);
        }
        if (!self)
            co_return;
        // Reached after success, cancellation and failure alike, as the handlers above let them
        // all run on to here. If it stayed set, no further folio could be opened.
        self->m_openingOrder = false;
        if (notice) {
            self->m_state.notice = notice;
            self->sync();
        }
        co_return;
    }
    auto searching = search(self);
    co_await searching;
    if (!self || text.isEmpty())
        co_return;
    for (const ZeltoConnectedProduct& product : self->rows()) {
        const bool named = product.sku.compare(text, Qt::CaseInsensitive) == 0
                           || (product.barcode && product.barcode->compare(text, Qt::CaseInsensitive) == 0)
                           || product.name.compare(text, Qt::CaseInsensitive) == 0;
        if (named) {
            if (!self->m_inputs.canAdd) {
                self->m_state.notice = ZeltoConnectedCodeScan::kOrderLocked;
                self->sync();
                co_return;
            }
            // A copy, because product lies in m_state, and addProduct() calls out to the register
            // and redraws, either of which may replace the row.
            const ZeltoConnectedProduct match = product;
            self->addProduct(match);
            co_return;
        }
    }
}

// Asks at once and then again 15 seconds after each answer, so the requests of one poll do not
// overlap. A failed request is passed over and the next round tries again. It ends when its token
// is cancelled or the view is gone.
QCoro::Task<> ZeltoConnectedCatalogView::pollStock(QPointer<ZeltoConnectedCatalogView> self, QStringList ids,
                                                   ZeltoCancelToken token)
{
    if (!self || ids.isEmpty())
        co_return;
    ZeltoClock& clock = self->m_clock;
    while (self && !token.isCancelled()) {
        // Nothing comes back here: the answers reach the tiles as `stock`.
        try {
            // A copy again: new inputs may replace the callback while its answer is awaited.
            if (const auto ask = self->m_inputs.refreshStock) {
                auto asking = ask(ids);
                co_await asking;
            }
        } catch (...) {
        }
        try {
            auto pause = token.sleep(clock, kStockInterval);
            co_await pause;
        } catch (const ZeltoCancelled&) {
            co_return;
        }
    }
}

// Compares the trimmed text, as the applied query is stored trimmed: with pan applied, typing a
// space after it moves the focus and starts no search.
void ZeltoConnectedCatalogView::searchOrFocus()
{
    if (m_state.query.trimmed() != m_state.appliedQuery)
        search(this);
    else
        m_search->setFocus(Qt::ShortcutFocusReason);
}

void ZeltoConnectedCatalogView::clearSearch()
{
    // The state is emptied along with the field, because sync() writes m_state.query back into the
    // field. A new load is needed only if a query had been applied; text that was merely typed has
    // filtered nothing.
    m_state.query.clear();
    m_search->clear();
    if (!m_state.appliedQuery.isEmpty())
        search(this);
    m_search->setFocus(Qt::OtherFocusReason);
    sync();
}

// Runs with every sync(), so it must leave a poll alone while the articles stay the same;
// restarting it each time would ask again on each redraw.
void ZeltoConnectedCatalogView::followStock()
{
    const QStringList ids = stockRequestIDs();
    if (m_polledIDs == ids)
        return;
    // Stored before the poll starts, because pollStock() runs up to its first wait inside this
    // call. Should its request lead back to sync(), the lists already match and no second poll
    // begins.
    m_polledIDs = ids;
    m_polling.cancel();
    m_polling = ZeltoCancelToken();
    pollStock(this, ids, m_polling);
}

QString ZeltoConnectedCatalogView::notice() const
{
    return shownNotice().value_or(QString());
}

// A waiting scan's progress hides m_state.notice without erasing it, so that notice shows again
// once the wait is over.
std::optional<QString> ZeltoConnectedCatalogView::shownNotice() const
{
    // A scan that came before the first full read ended waits for it.
    const ZeltoConnectedScanLookup::State& lookup = m_scanLookup->state();
    if (!lookup.scanWaits)
        return m_state.notice;
    // Read without a test: scanWaits must only be set while the lookup has a full read under way.
    const auto& reading = lookup.fullRead;
    // Progress is counted from two pages on: 3 of 8 read shows both numbers, while an unknown
    // count or a single page gives the plain text.
    if (!reading->pageCount || *reading->pageCount < 2)
        return QStringLiteral("Preparando el catálogo…");
    return QStringLiteral("Preparando el catálogo… %1 de %2 páginas")
        .arg(QString::number(reading->pagesRead), QString::number(*reading->pageCount));
}

void ZeltoConnectedCatalogView::showNotice()
{
    const std::optional<QString> notice = shownNotice();
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
}

void ZeltoConnectedCatalogView::showSearchBorder()
{
    const bool dark = ZeltoRegisterStyle::isDark(this);
    QColor focusBorder = ZeltoRegisterStyle::accent(dark);
    focusBorder.setAlphaF(0.5f);
    const QString css =
        QStringLiteral("#zelto-connected-search-field { background: %1; border: 1px solid %2; border-radius: 9px; }")
            .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(dark)),
                 ZeltoRegisterStyle::css(m_search->hasFocus() ? focusBorder : ZeltoRegisterStyle::border(dark)));
    // Setting a style sheet makes Qt restyle the widget even when the text is the same, and this
    // runs with every sync().
    if (m_searchField->styleSheet() != css)
        m_searchField->setStyleSheet(css);
}

// The one place that brings the widgets in line with the state. showChips() has to run before
// fitControls(), which measures the strip it builds. Listeners hear changed() last, when all is
// drawn.
void ZeltoConnectedCatalogView::sync()
{
    const bool busy = m_state.busy;
    // Written only when it differs, since setText() moves the cursor to the end and would disturb
    // someone typing in the middle.
    if (m_search->text() != m_state.query)
        m_search->setText(m_state.query);
    m_refreshButton->setEnabled(!busy);
    m_clearButton->setVisible(!m_state.query.isEmpty());
    m_clearButton->setEnabled(!busy);
    m_searchButton->setEnabled(!busy);
    if (m_codeRow)
        m_codeRow->busyChanged();
    showSearchBorder();
    showNotice();
    showChips();
    // Only for a load with rows still on screen. Without rows the results area shows its own
    // loading page, and a filter has its own sign.
    m_miniProgress->setVisible(busy && !m_state.applyingFilter && !rows().empty());
    m_count->setText(resultCount());
    m_count->setVisible((m_state.page || m_state.lookup) && !m_state.applyingFilter);
    fitControls();
    showResults();
    showPagination();
    followStock();
    Q_EMIT changed();
}

// Puts the chips and the tail of controls in one row if both fit, else one above the other. Chips
// of 500, a spacing of 10 and a tail of 200 need 710, so a view 750 wide keeps one row and one 749
// wide stacks them. Without chips it is one row.
void ZeltoConnectedCatalogView::fitControls()
{
    // isVisibleTo() answers for the strip itself even before the view is shown, when isVisible()
    // would still be false.
    const QWidget* chips = m_categories->isVisibleTo(this) ? m_categories->widget() : nullptr;
    const int room = width() - kCatalogSideMargins;
    const bool fits = !chips
                      || chips->sizeHint().width() + m_controlsRow->spacing() + m_controlsTail->sizeHint().width()
                             <= room;
    m_controlsRow->setDirection(fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

QPushButton* ZeltoConnectedCatalogView::chip(const QString& title, const QString& identifier,
                                             std::function<void()> action)
{
    auto* button = new QPushButton(title);
    // showChips() reads the id back out of the button's object name, so the identifier must end in
    // that id or in all.
    ZeltoAccessibility::identify(button, identifier, title);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setFixedHeight(29);
    // A checkable button flips itself on a click, even when applyFilter() ignores the press. The
    // sync() afterwards sets the checks back to the choice in the state.
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        action();
        // A dropped press leaves the chips as they were.
        sync();
    });
    return button;
}

// Rebuilds a strip only when its ids or names changed; otherwise it just updates checks, looks and
// enabling on the buttons there are. A scan result hides both strips, as it belongs to no filter.
void ZeltoConnectedCatalogView::showChips()
{
    const bool dark = ZeltoRegisterStyle::isDark(this);
    const QColor accent = ZeltoRegisterStyle::accent(dark);
    QColor fill = accent;
    fill.setAlphaF(0.12f);
    const QString selectedStyle = QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                                 "border-radius: 7px; padding: 0 10px; font-weight: 600; }")
                                      .arg(ZeltoRegisterStyle::css(accent), ZeltoRegisterStyle::css(fill));
    const QString plainStyle = QStringLiteral("QPushButton { background: transparent; border: none; "
                                              "border-radius: 7px; padding: 0 10px; font-weight: 500; }");
    const auto fillStrip = [&](QScrollArea* area, std::vector<std::pair<int64_t, QString>>& shown,
                               std::vector<std::pair<int64_t, QString>> options, const QString& prefix,
                               const QString& allTitle, const std::optional<int64_t>& selection,
                               const std::function<void(std::optional<int64_t>)>& choose) {
        if (!area->widget() || shown != options) {
            shown = std::move(options);
            // Later: the press that led here may still run in one of them.
            if (QWidget* old = area->takeWidget())
                old->deleteLater();
            auto* strip = new QWidget;
            auto* row = new ZeltoFlowLayout(strip, 5);
            row->setContentsMargins(0, 1, 0, 1);
            row->addWidget(chip(allTitle, prefix + QStringLiteral("all"), [choose] { choose(std::nullopt); }));
            for (const auto& [id, name] : shown)
                row->addWidget(chip(name, prefix + QString::number(id), [choose, id] { choose(id); }));
            // Each chip as wide as its heavier chosen title: choosing one
            // moves none of the others.
            for (QPushButton* button : strip->findChildren<QPushButton*>()) {
                button->setStyleSheet(selectedStyle);
                button->setMinimumWidth(button->sizeHint().width());
            }
            area->setWidget(strip);
            // Not the window's grey a scroll area fills it with: the chips
            // lie on the catalog's own background.
            strip->setAutoFillBackground(false);
        }
        for (QPushButton* button : area->widget()->findChildren<QPushButton*>()) {
            // What follows the prefix is the id: zelto-connected-category-7 gives 7, which is
            // compared with the selection as text. The all chip is chosen when there is no
            // selection.
            const QString suffix = button->objectName().mid(prefix.size());
            const bool selected = suffix == QStringLiteral("all") ? !selection
                                                                  : selection && suffix == QString::number(*selection);
            button->setChecked(selected);
            const QString& look = selected ? selectedStyle : plainStyle;
            if (button->styleSheet() != look)
                button->setStyleSheet(look);
            button->setEnabled(!m_state.busy);
        }
    };

    const bool browsing = !m_state.lookup;
    const bool hasCategories = browsing && !m_state.categories.empty();
    m_categories->setVisible(hasCategories);
    m_categorySpace->setVisible(!hasCategories);
    if (hasCategories) {
        std::vector<std::pair<int64_t, QString>> options;
        for (const ZeltoConnectedCatalogCategory& category : m_state.categories)
            options.emplace_back(category.id, category.name);
        // A new category drops the subcategory, which may not belong to it. The subcategory strip
        // below does the reverse and keeps the category.
        fillStrip(m_categories, m_shownCategories, std::move(options), QStringLiteral("zelto-connected-category-"),
                  QStringLiteral("Todos"), m_state.categoryID,
                  [this](std::optional<int64_t> id) { applyFilter(id, std::nullopt); });
    }
    const auto subcategories = availableSubcategories();
    const bool hasSubcategories = browsing && !subcategories.empty();
    m_subcategories->setVisible(hasSubcategories);
    if (hasSubcategories) {
        std::vector<std::pair<int64_t, QString>> options;
        for (const auto& subcategory : subcategories)
            options.emplace_back(subcategory.id, subcategory.name);
        fillStrip(m_subcategories, m_shownSubcategories, std::move(options),
                  QStringLiteral("zelto-connected-subcategory-"), QStringLiteral("Todas"), m_state.subcategoryID,
                  [this](std::optional<int64_t> id) { applyFilter(m_state.categoryID, id); });
    }
}

// The order of the branches matters: rows already there stay on screen during a load, and the
// empty texts appear only when nothing is loading, so a slow read does not look like an empty
// catalog.
void ZeltoConnectedCatalogView::showResults()
{
    const auto shown = rows();
    const bool filtering = m_state.applyingFilter;
    if (shown.empty() && filtering) {
        m_content->setCurrentWidget(m_blank);
    } else if (shown.empty() && m_state.busy) {
        m_content->setCurrentWidget(m_loading);
    } else if (!shown.empty()) {
        // The order's lines by id, once per drawing.
        std::unordered_map<QString, const ZeltoConnectedSaleLine*> lines;
        // emplace() keeps the first line when two share an id. The pointers lead into
        // m_inputs.cartLines and are used only within this branch.
        for (const ZeltoConnectedSaleLine& line : m_inputs.cartLines)
            lines.emplace(line.id, &line);
        std::vector<ZeltoCatalogItem> tiles;
        tiles.reserve(shown.size());
        for (const ZeltoConnectedProduct& product : shown) {
            const auto line = lines.find(product.documentID);
            tiles.push_back(item(product, line == lines.end() ? nullptr : line->second));
        }
        ZeltoCatalogItemsView::Options options;
        options.useGrid = m_layoutPicker->useGrid();
        options.canAdd = m_inputs.canAdd && !m_state.busy;
        options.addButtonIdentifier = QStringLiteral("zelto-connected-add-product");
        options.connectedStyle = true;
        m_items->setItems(std::move(tiles), options);
        m_content->setCurrentWidget(m_items);
    } else if (!m_state.appliedQuery.isEmpty()) {
        m_emptyTitle->setText(QStringLiteral("Sin resultados para “%1”").arg(m_state.appliedQuery));
        m_emptyDetail->setText(QStringLiteral("Revisa la ortografía o haz una nueva búsqueda."));
        m_content->setCurrentWidget(m_empty);
    } else {
        m_emptyTitle->setText(QStringLiteral("Sin productos ni servicios"));
        m_emptyDetail->clear();
        m_content->setCurrentWidget(m_empty);
    }
    // Another search, page, scan or filter starts the results at the top.
    const CollectionPosition position = collectionPosition();
    if (m_shownPosition != position) {
        m_shownPosition = position;
        m_items->verticalScrollBar()->setValue(0);
    }
    // While a filter loads, the former rows stay visible but dimmed, and disabled so that nothing
    // from the old selection can be added.
    m_dimming->setEnabled(filtering);
    m_content->setEnabled(!filtering);
    m_filterLoading->setVisible(filtering);
}

void ZeltoConnectedCatalogView::showPagination()
{
    const bool scanned = m_state.lookup.has_value();
    // The conditional yields a temporary optional, not a reference into the page, and binding it
    // to a const reference keeps it alive to the end of the method.
    const auto& pagination = m_state.page ? m_state.page->pagination : std::nullopt;
    const bool paged = !scanned && pagination && pagination->pageCount >= 2;
    m_backButton->setVisible(scanned);
    m_pagingRow->setVisible(paged);
    if (paged) {
        m_pageLabel->setText(QStringLiteral("Página %1 de %2")
                                 .arg(QString::number(m_state.pageNumber), QString::number(pagination->pageCount)));
        // On page 1 of 3 only the next button works, on page 3 only the previous one, and neither
        // during a load.
        m_previousButton->setEnabled(!m_state.busy && m_state.pageNumber >= 2);
        m_nextButton->setEnabled(!m_state.busy && m_state.pageNumber < pagination->pageCount);
    }
    m_pagination->setVisible((scanned || paged) && !m_state.applyingFilter);
}

// With minimum widths of 300 and 260 and a spacing of 10, the two fields need 610 with the
// margins: at 610 they stand side by side, at 609 they stack. The chips row depends on the same
// width and is fitted again.
void ZeltoConnectedCatalogView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Side by side while the search and the code field both fit, their
    // prompts whole.
    const int needed =
        m_searchField->minimumWidth() + m_codeRow->minimumWidth() + m_searchControls->spacing() + kCatalogSideMargins;
    m_searchControls->setDirection(width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    fitControls();
}

// Hands the code row its access to this view as callbacks. Each one tests self first, because the
// row's scan may still be running when the view is gone.
ZeltoConnectedCodeRow::Inputs ZeltoConnectedCatalogView::codeRowInputs(QPointer<ZeltoConnectedCatalogView> self)
{
    // The scan's steps find the catalog gone as a cancellation.
    ZeltoConnectedCodeRow::Inputs in;
    // A coroutine lambda reaches its captures through the closure object, not through its own
    // frame, so self is read only before the wait.
    in.steps.product = [self](QString code) -> QCoro::Task<std::optional<ZeltoConnectedProduct>> {
        if (!self)
            throw ZeltoCancelled();
        auto finding = ZeltoConnectedScanLookup::find(self->m_scanLookup, code);
        co_return co_await finding;
    };
    in.steps.canAdd = [self] { return self && self->m_inputs.canAdd; };
    in.steps.add = [self](const ZeltoConnectedProduct& product, int64_t quantity) {
        if (!self || !self->m_inputs.addScanned)
            throw ZeltoCancelled();
        self->m_inputs.addScanned(product, quantity);
    };
    in.steps.findOrder = [self](QString code) -> QCoro::Task<bool> {
        if (!self)
            throw ZeltoCancelled();
        if (!self->m_inputs.openScannedOrder)
            co_return false;
        // Copied into the coroutine's frame, so it stays callable if the register sets new inputs
        // while the order is looked up.
        const auto openOrder = self->m_inputs.openScannedOrder;
        auto finding = openOrder(code);
        co_return co_await finding;
    };
    in.isBusy = [self] { return self && self->m_state.busy; };
    // A scan takes the same flag as the loads: refresh() waits for it, and chips, searches and
    // page turns are dropped until it is released.
    in.setBusy = [self](bool busy) {
        if (!self)
            return;
        self->m_state.busy = busy;
        self->sync();
    };
    // An empty value takes the scan result away, and rows() falls back to the page, which was kept
    // underneath.
    in.showLookup = [self](const std::optional<ZeltoConnectedProduct>& product) {
        if (!self)
            return;
        self->m_state.lookup = product;
        self->sync();
    };
    in.showNotice = [self](const std::optional<QString>& text) {
        if (!self)
            return;
        self->m_state.notice = text;
        self->sync();
    };
    return in;
}
