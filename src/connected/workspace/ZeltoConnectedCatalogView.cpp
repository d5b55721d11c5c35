#include "connected/workspace/ZeltoConnectedCatalogView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedShift.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/workspace/ZeltoConnectedCodeRow.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

using namespace std::chrono_literals;

// How long a refresh waits before looking again whether the running one
// has ended.
constexpr auto kBusyStep = 80ms;

ZeltoCatalogItem item(const ZeltoConnectedProduct& product, int64_t inOrder)
{
    ZeltoCatalogItem tile;
    tile.id = product.documentID;
    tile.name = product.name;
    tile.sku = product.sku;
    tile.price = ZeltoMoney::formatted(product.priceCents);
    tile.isService = product.isService();
    if (!product.isService() && product.trackStock)
        tile.stock = product.stock;
    tile.quantityInOrder = inOrder;
    return tile;
}

ZeltoRegisterShiftStatus statusOf(const std::optional<ZeltoConnectedShift>& shift)
{
    if (!shift)
        return ZeltoRegisterShiftStatus::closed;
    return shift->isOpen() ? ZeltoRegisterShiftStatus::open : ZeltoRegisterShiftStatus::review;
}

}  // namespace

ZeltoConnectedCatalogView::ZeltoConnectedCatalogView(ZeltoConnectedScope scope, ZeltoConnectedAccount& account,
                                                     ZeltoSettingsStore& settings, bool uiTesting, ZeltoClock& clock,
                                                     OnShiftStatus onShiftStatus, QWidget* parent)
    : QWidget(parent),
      m_scope(std::move(scope)),
      m_account(account),
      m_clock(clock),
      m_onShiftStatus(std::move(onShiftStatus))
{
    setObjectName(QStringLiteral("zelto-connected-catalog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("zelto-connected-search"));
    m_search->setAccessibleName(m_search->objectName());
    m_search->setPlaceholderText(QStringLiteral("Buscar producto por nombre o SKU"));
    m_search->setClearButtonEnabled(true);
    QPointer<ZeltoConnectedCatalogView> self(this);
    connect(m_search, &QLineEdit::returnPressed, this, [self] { searchAndAdd(self); });
    searchRow->addWidget(m_search, 1);
    m_searchButton = new QToolButton(this);
    m_searchButton->setObjectName(QStringLiteral("zelto-connected-search-button"));
    m_searchButton->setText(QStringLiteral("Ctrl+F"));
    m_searchButton->setAccessibleName(QStringLiteral("Buscar productos"));
    m_searchButton->setToolTip(QStringLiteral("Buscar productos (Ctrl+F)"));
    m_searchButton->setAutoRaise(true);
    connect(m_searchButton, &QToolButton::clicked, this, &ZeltoConnectedCatalogView::searchOrFocus);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &ZeltoConnectedCatalogView::searchOrFocus);
    searchRow->addWidget(m_searchButton);
    column->addLayout(searchRow);
    column->addWidget(m_codeRow = new ZeltoConnectedCodeRow(codeRowInputs(self), this));
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("zelto-connected-catalog-notice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->hide();
    column->addWidget(m_notice);
    m_items = new ZeltoCatalogItemsView(
        [self](const ZeltoCatalogItem& tile) {
            if (self)
                self->addProduct(tile.id);
        },
        settings, uiTesting, this);
    m_items->setObjectName(QStringLiteral("zelto-connected-catalog-items"));
    column->addWidget(m_items, 1);
}

ZeltoConnectedCatalogView::~ZeltoConnectedCatalogView() = default;

void ZeltoConnectedCatalogView::setRevision(int64_t revision)
{
    if (m_revision == revision)
        return;
    m_revision = revision;
    // On the next turn: the account finishes the change that made this
    // register before its reads start.
    QMetaObject::invokeMethod(
        this, [this] { refresh(this); }, Qt::QueuedConnection);
}

void ZeltoConnectedCatalogView::report(ZeltoRegisterShiftStatus status)
{
    if (m_onShiftStatus)
        m_onShiftStatus(status);
}

QCoro::Task<> ZeltoConnectedCatalogView::refresh(QPointer<ZeltoConnectedCatalogView> self)
{
    // One load of this view at a time: a later one waits for the running one.
    while (self && self->m_busy) {
        auto pause = self->m_clock.sleep(kBusyStep);
        co_await pause;
    }
    if (!self)
        co_return;
    self->setBusy(true);
    self->report(ZeltoRegisterShiftStatus::loading);
    const ZeltoConnectedCatalogClient client = ZeltoConnectedCatalogClient::over(self->m_account);
    const ZeltoConnectedScope scope = self->m_scope;

    auto loading = loadFirstPage(self);
    if (!co_await loading)
        co_return;

    std::optional<ZeltoRegisterShiftStatus> status;
    try {
        auto reading = client.currentShift(scope);
        const std::optional<ZeltoConnectedShift> shift = co_await reading;
        status = statusOf(shift);
    } catch (const ZeltoCancelled&) {
    } catch (...) {
        status = ZeltoRegisterShiftStatus::unavailable;
    }
    if (!self)
        co_return;
    self->setBusy(false);
    if (status)
        self->report(*status);
}

QCoro::Task<bool> ZeltoConnectedCatalogView::loadFirstPage(QPointer<ZeltoConnectedCatalogView> self)
{
    const ZeltoConnectedCatalogClient client = ZeltoConnectedCatalogClient::over(self->m_account);
    std::optional<QString> notice;
    std::optional<ZeltoConnectedProductPage> page;
    try {
        auto reading =
            client.products(self->m_scope, self->m_appliedQuery, 1, kPageSize, std::nullopt, std::nullopt);
        page = co_await reading;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        notice = ZeltoOperationWidgets::failureText(error);
    }
    if (!self)
        co_return false;
    self->m_page = std::move(page);
    self->m_lookup.reset();
    self->setNotice(notice);
    self->showPage();
    co_return true;
}

QCoro::Task<> ZeltoConnectedCatalogView::search(QPointer<ZeltoConnectedCatalogView> self)
{
    if (!self || self->m_busy)
        co_return;
    self->setBusy(true);
    self->m_appliedQuery = self->m_search->text().trimmed();
    auto loading = loadFirstPage(self);
    if (!co_await loading)
        co_return;
    self->setBusy(false);
}

QCoro::Task<> ZeltoConnectedCatalogView::searchAndAdd(QPointer<ZeltoConnectedCatalogView> self)
{
    const QString text = self->m_search->text().trimmed();
    auto searching = search(self);
    co_await searching;
    if (!self || text.isEmpty() || !self->m_order.canAdd || !self->m_page)
        co_return;
    for (const ZeltoConnectedProduct& product : self->m_page->products) {
        const bool named = product.sku.compare(text, Qt::CaseInsensitive) == 0
                           || (product.barcode && product.barcode->compare(text, Qt::CaseInsensitive) == 0)
                           || product.name.compare(text, Qt::CaseInsensitive) == 0;
        if (named) {
            self->addProduct(product.documentID);
            co_return;
        }
    }
}

void ZeltoConnectedCatalogView::setOrder(Order order)
{
    m_order = std::move(order);
    showPage();
}

QString ZeltoConnectedCatalogView::notice() const
{
    return m_notice->isVisibleTo(this) ? m_notice->text() : QString();
}

void ZeltoConnectedCatalogView::setNotice(const std::optional<QString>& text)
{
    m_notice->setText(text.value_or(QString()));
    m_notice->setVisible(text.has_value());
}

void ZeltoConnectedCatalogView::addProduct(const QString& id)
{
    if (!m_page || !m_order.canAdd || !m_order.add)
        return;
    const std::vector<ZeltoConnectedProduct> shown = m_lookup ? std::vector{*m_lookup} : m_page->products;
    const auto found = std::find_if(shown.begin(), shown.end(),
                                    [&](const ZeltoConnectedProduct& product) { return product.documentID == id; });
    if (found == shown.end())
        return;
    const ZeltoConnectedProduct product = *found;
    try {
        m_order.add(product);
        setNotice(std::nullopt);
    } catch (const std::exception& error) {
        setNotice(ZeltoOperationWidgets::failureText(error));
    }
}

void ZeltoConnectedCatalogView::searchOrFocus()
{
    if (m_busy)
        return;
    if (m_search->text().trimmed() != m_appliedQuery)
        search(this);
    else
        m_search->setFocus(Qt::ShortcutFocusReason);
}

void ZeltoConnectedCatalogView::showPage()
{
    std::vector<ZeltoCatalogItem> tiles;
    // A scanned article is shown alone.
    const std::vector<ZeltoConnectedProduct> shown =
        m_lookup ? std::vector{*m_lookup} : m_page ? m_page->products : std::vector<ZeltoConnectedProduct>{};
    for (const ZeltoConnectedProduct& product : shown) {
        const auto inOrder = m_order.quantities.find(product.documentID);
        tiles.push_back(item(product, inOrder == m_order.quantities.end() ? 0 : inOrder->second));
    }
    ZeltoCatalogItemsView::Options options;
    options.connectedStyle = true;
    options.canAdd = m_order.canAdd;
    m_items->setItems(std::move(tiles), options);
}

void ZeltoConnectedCatalogView::setBusy(bool busy)
{
    m_busy = busy;
    m_codeRow->busyChanged();
}

ZeltoConnectedCodeRow::Inputs ZeltoConnectedCatalogView::codeRowInputs(QPointer<ZeltoConnectedCatalogView> self)
{
    // The scan's steps find the catalog gone as a cancellation.
    ZeltoConnectedCodeRow::Inputs in;
    in.steps.product = [self](QString code) -> QCoro::Task<std::optional<ZeltoConnectedProduct>> {
        if (!self)
            throw ZeltoCancelled();
        const ZeltoConnectedCatalogClient client = ZeltoConnectedCatalogClient::over(self->m_account);
        auto finding = client.productMatchingScan(self->m_scope, code);
        co_return co_await finding;
    };
    in.steps.canAdd = [self] { return self && self->m_order.canAdd; };
    in.steps.add = [self](const ZeltoConnectedProduct& product, int64_t quantity) {
        if (!self || !self->m_order.addScanned)
            throw ZeltoCancelled();
        self->m_order.addScanned(product, quantity);
    };
    in.steps.findOrder = [self](QString code) -> QCoro::Task<bool> {
        if (!self)
            throw ZeltoCancelled();
        if (!self->m_findOrder)
            co_return false;
        // A copy: the view may go while the order is looked up.
        const FindOrder findOrder = self->m_findOrder;
        auto finding = findOrder(code);
        co_return co_await finding;
    };
    in.isBusy = [self] { return self && self->m_busy; };
    in.setBusy = [self](bool busy) {
        if (self)
            self->setBusy(busy);
    };
    in.showLookup = [self](const std::optional<ZeltoConnectedProduct>& product) {
        if (!self)
            return;
        self->m_lookup = product;
        self->showPage();
    };
    in.showNotice = [self](const std::optional<QString>& text) {
        if (self)
            self->setNotice(text);
    };
    return in;
}
