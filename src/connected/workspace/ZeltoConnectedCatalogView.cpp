#include "connected/workspace/ZeltoConnectedCatalogView.h"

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
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

using namespace std::chrono_literals;

// How long a refresh waits before looking again whether the running one
// has ended.
constexpr auto kBusyStep = 80ms;

ZeltoCatalogItem item(const ZeltoConnectedProduct& product)
{
    ZeltoCatalogItem tile;
    tile.id = product.documentID;
    tile.name = product.name;
    tile.sku = product.sku;
    tile.price = ZeltoMoney::formatted(product.priceCents);
    tile.isService = product.isService();
    if (!product.isService() && product.trackStock)
        tile.stock = product.stock;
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
    connect(m_search, &QLineEdit::returnPressed, this, [self] { search(self); });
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
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("zelto-connected-catalog-notice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->hide();
    column->addWidget(m_notice);
    m_items = new ZeltoCatalogItemsView([](const ZeltoCatalogItem&) {}, settings, uiTesting, this);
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
    self->m_busy = true;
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
    self->m_busy = false;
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
    self->m_notice->setText(notice.value_or(QString()));
    self->m_notice->setVisible(notice.has_value());
    self->showPage();
    co_return true;
}

QCoro::Task<> ZeltoConnectedCatalogView::search(QPointer<ZeltoConnectedCatalogView> self)
{
    if (!self || self->m_busy)
        co_return;
    self->m_busy = true;
    self->m_appliedQuery = self->m_search->text().trimmed();
    auto loading = loadFirstPage(self);
    if (!co_await loading)
        co_return;
    self->m_busy = false;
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
    if (m_page)
        for (const ZeltoConnectedProduct& product : m_page->products)
            tiles.push_back(item(product));
    ZeltoCatalogItemsView::Options options;
    options.connectedStyle = true;
    // The order takes articles once the sale screen is here.
    options.canAdd = false;
    m_items->setItems(std::move(tiles), options);
}
