/*
 * Shows the inventory of one branch and runs the actions on it: creating, editing, moving stock,
 * tax treatments, deletion, quick numbers and export. What is on screen is held in m_state;
 * handlers and coroutines change it and then call render(), which sets the widgets from it. The
 * list, the summary and the categories are read separately, each with its own cancel token, and an
 * answer whose token was cancelled meanwhile is dropped. Sheets go through setRoute(), which keeps
 * one open at a time. Reading starts with the first showEvent(), not in the constructor.
 */
#include "connected/inventory/ZeltoConnectedInventoryView.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/directory/screen/ZeltoConnectedDirectoryFailure.h"
#include "connected/directory/screen/ZeltoConnectedDirectoryPagination.h"
#include "connected/directory/screen/ZeltoConnectedDirectorySearch.h"
#include "connected/inventory/ZeltoConnectedInventoryTableModel.h"
#include "connected/inventory/ZeltoConnectedInventoryTaxSheet.h"
#include "connected/inventory/ZeltoConnectedProductEditor.h"
#include "connected/inventory/ZeltoConnectedStockMovementSheet.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoFileFailure.h"
#include "domain/ZeltoMoney.h"
#include "entry/ZeltoQuickNumberEditor.h"
#include "entry/ZeltoQuickNumberInventoryCell.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "platform/ZeltoFiles.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoInventorySummaryView.h"
#include "ui/ZeltoInventoryTable.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoProgressRing.h"
#include "ui/ZeltoStockCellDelegate.h"

using namespace ZeltoOperationWidgets;
using View = ZeltoConnectedInventoryView;
using Model = ZeltoConnectedInventoryTableModel;

namespace {

// Shared start of the identifiers given to the controls and menu actions; the view itself carries
// the same words without the last dash.
const QString kInventoryViewPrefix = QStringLiteral("zelto-connected-inventory-");

QToolButton* iconButton(QStyle::StandardPixmap icon, const QString& name, const QString& title, const QString& help,
                        QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(help);
    ZeltoAccessibility::identify(button, kInventoryViewPrefix + name, title);
    return button;
}

}  // namespace

// setRoute() compares these ids to ignore a request for the sheet already open. Edit and quick
// number include the article, so "edit-A1" and "edit-B2" replace each other, while every movement
// route has the same id whichever article it carries.
QString View::Route::id() const
{
    switch (kind) {
    case Kind::edit:
        return QStringLiteral("edit-") + productID;
    case Kind::quickNumber:
        return QStringLiteral("quick-number-") + (product ? product->documentID : QString());
    case Kind::movement:
        return QStringLiteral("movement");
    case Kind::tax:
        return QStringLiteral("tax");
    case Kind::create:
        return QStringLiteral("create");
    case Kind::createService:
        break;
    }
    return QStringLiteral("create-service");
}

// The last kind leaves the switch for the final return, so a new enumerator without a case would
// also read "Servicios". The availability titles below are built the same way.
QString View::title(Kind kind)
{
    switch (kind) {
    case Kind::all:
        return QStringLiteral("Productos y servicios");
    case Kind::product:
        return QStringLiteral("Productos");
    case Kind::service:
        break;
    }
    return QStringLiteral("Servicios");
}

QString View::title(Availability availability)
{
    switch (availability) {
    case Availability::all:
        return QStringLiteral("Cualquier existencia");
    case Availability::available:
        return QStringLiteral("Disponibles");
    case Availability::replenish:
        return QStringLiteral("Por reponer");
    case Availability::out:
        return QStringLiteral("Agotados");
    case Availability::untracked:
        break;
    }
    return QStringLiteral("Sin seguimiento");
}

// Kind is tested first, then stock. The availability choices are not exclusive: a tracked article
// with stock 1 is available and can be due for replenishing as well. Stock of 0 or below counts as
// out only when tracked, and a service never counts as untracked.
bool View::byFilters(const ZeltoConnectedProduct& product, Kind kind, Availability availability)
{
    if ((kind == Kind::product && product.isService()) || (kind == Kind::service && !product.isService()))
        return false;
    switch (availability) {
    case Availability::all:
        return true;
    case Availability::available:
        return product.trackStock && product.stock >= 1;
    case Availability::replenish:
        return Model::needsReplenishment(product);
    case Availability::out:
        return product.trackStock && product.stock <= 0;
    case Availability::untracked:
        break;
    }
    return !product.isService() && !product.trackStock;
}

// `inputs.client` must hold a value, as it is dereferenced without a check. It is moved out of
// m_inputs, so m_inputs has to be declared before m_client in the class; the emptied optional is
// then reset so that m_client is the one copy in use.
View::ZeltoConnectedInventoryView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_client(std::move(*m_inputs.client))
{
    m_inputs.client.reset();
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-inventory"));
    const std::optional<ZeltoConnectedDirectoryAdministration>& administration = m_inputs.administration;
    // Controls the role may not use are not created at all. renderHeader() tells the cases apart
    // by m_new and m_taxAction being null, so a new control made under these conditions needs the
    // same check there.
    const bool manages = administration && administration->canManageInventory();
    const bool administers = administration && administration->isAdministrator();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    // Header.
    auto* header = new QHBoxLayout;
    header->addWidget(heading(QStringLiteral("Inventario"), TextSize::largeTitle, this));
    header->addStretch(1);
    m_progress = new ZeltoProgressRing(this);
    m_progress->setFixedSize(18, 18);
    header->addWidget(m_progress);
    if (manages) {
        m_new = prominentButton(QStringLiteral("Nuevo artículo"), this);
        m_new->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
        ZeltoAccessibility::identify(m_new, kInventoryViewPrefix + QStringLiteral("new"));
        connect(m_new, &QPushButton::clicked, this, [this] { setRoute(Route{Route::Kind::create, {}, {}, {}}); });
        header->addWidget(m_new);
        m_actions = new QToolButton(this);
        m_actions->setText(QStringLiteral("…"));
        m_actions->setPopupMode(QToolButton::InstantPopup);
        ZeltoAccessibility::identify(m_actions, kInventoryViewPrefix + QStringLiteral("actions"), QStringLiteral("Acciones de inventario"));
        auto* menu = new QMenu(m_actions);
        m_editAction = menu->addAction(QStringLiteral("Editar artículo"));
        m_editAction->setObjectName(kInventoryViewPrefix + QStringLiteral("edit"));
        m_movementAction = menu->addAction(QStringLiteral("Registrar movimiento"));
        m_movementAction->setObjectName(kInventoryViewPrefix + QStringLiteral("movement"));
        if (administers) {
            m_taxAction = menu->addAction(QStringLiteral("Asignar tratamiento fiscal"));
            m_taxAction->setObjectName(kInventoryViewPrefix + QStringLiteral("tax"));
            m_deleteAction = menu->addAction(QStringLiteral("Eliminar artículo"));
            m_deleteAction->setObjectName(kInventoryViewPrefix + QStringLiteral("delete"));
        }
        m_actions->setMenu(menu);
        header->addWidget(m_actions);
        m_pendingButton = new QPushButton(QStringLiteral("Movimiento pendiente"), this);
        m_pendingButton->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        m_pendingButton->setAutoDefault(false);
        ZeltoAccessibility::identify(m_pendingButton, kInventoryViewPrefix + QStringLiteral("pending"));
        header->addWidget(m_pendingButton);

        // The handlers look at the selection again when they run rather than rely on the enabled
        // state of the action.
        connect(m_editAction, &QAction::triggered, this, [this] {
            if (const std::optional<ZeltoConnectedProduct> product = selected())
                setRoute(Route{Route::Kind::edit, product->documentID, {}, {}});
        });
        connect(m_movementAction, &QAction::triggered, this, [this] {
            const std::optional<ZeltoConnectedProduct> product = selected();
            // A pending movement opens the sheet whatever is selected; a new one needs a single
            // selected article that tracks stock.
            if (m_state.pendingMovement || (product && product->trackStock))
                setRoute(Route{Route::Kind::movement, {}, product, {}});
        });
        connect(m_pendingButton, &QPushButton::clicked, this,
                [this] { setRoute(Route{Route::Kind::movement, {}, std::nullopt, {}}); });
        if (m_taxAction) {
            connect(m_taxAction, &QAction::triggered, this, [this] {
                // The same limits as in renderHeader(). The ids are copied into the route, so the
                // sheet keeps this selection even if the table's changes.
                if (!m_state.selection.empty() && m_state.selection.size() <= kLargestTaxSelection)
                    setRoute(Route{Route::Kind::tax, {}, {}, m_state.selection});
            });
            connect(m_deleteAction, &QAction::triggered, this, [this] {
                if (const std::optional<ZeltoConnectedProduct> product = selected())
                    requestRemoval(*product);
            });
        }
    } else {
        // Where the article actions would be, who may use them.
        QLabel* notice = secondary(
            QStringLiteral("Solo un supervisor, un gerente, un administrador o el propietario crea y edita artículos."),
            this);
        notice->setWordWrap(true);
        notice->setMaximumWidth(480);
        ZeltoAccessibility::identify(notice, kInventoryViewPrefix + QStringLiteral("role-notice"));
        header->addWidget(notice);
    }
    m_export = iconButton(QStyle::SP_DialogSaveButton, QStringLiteral("export"), QStringLiteral("Exportar CSV"),
                          QStringLiteral("Exportar inventario filtrado a CSV"), this);
    connect(m_export, &QToolButton::clicked, this, &View::exportInventory);
    header->addWidget(m_export);
    m_refresh = iconButton(QStyle::SP_BrowserReload, QStringLiteral("refresh"), QStringLiteral("Actualizar"),
                           QStringLiteral("Actualizar"), this);
    connect(m_refresh, &QToolButton::clicked, this, &View::refreshAll);
    header->addWidget(m_refresh);
    column->addLayout(header);

    // Summary strip.
    m_summaryStrip = new QStackedWidget(this);
    // render() picks the pages of this strip by number, so the order of adding matters: 0 is the
    // figures, 1 the line for a failed read, 2 the loading row.
    m_summary = new ZeltoInventorySummaryView({}, m_summaryStrip);
    ZeltoAccessibility::identify(m_summary, kInventoryViewPrefix + QStringLiteral("summary"));
    m_summaryStrip->addWidget(m_summary);
    QLabel* unavailable = secondary(QStringLiteral("No se pudo confirmar el resumen de toda la sucursal."), m_summaryStrip);
    ZeltoAccessibility::identify(unavailable, kInventoryViewPrefix + QStringLiteral("summary-unavailable"));
    m_summaryStrip->addWidget(unavailable);
    auto* summaryLoading = new QWidget(m_summaryStrip);
    auto* loadingRow = new QHBoxLayout(summaryLoading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    auto* ring = new ZeltoProgressRing(summaryLoading);
    ring->setFixedSize(16, 16);
    loadingRow->addWidget(ring);
    loadingRow->addWidget(secondaryLine(QStringLiteral("Consultando el resumen de la sucursal…"), summaryLoading));
    loadingRow->addStretch(1);
    m_summaryStrip->addWidget(summaryLoading);
    m_summaryStrip->setCurrentIndex(2);
    // The height of the figures is fixed for all three pages, so the list below does not jump when
    // the answer arrives.
    m_summaryStrip->setFixedHeight(m_summary->sizeHint().height());
    column->addWidget(m_summaryStrip);

    // Search and filters.
    m_search = new ZeltoConnectedDirectorySearch(QStringLiteral("Buscar por nombre o SKU"), kInventoryViewPrefix + QStringLiteral("search"),
                                                 [this](const QString& query) { search(query); }, this);
    column->addWidget(m_search);
    auto* filters = new QHBoxLayout;
    filters->setSpacing(10);
    m_kindPicker = new QComboBox(this);
    ZeltoAccessibility::identify(m_kindPicker, kInventoryViewPrefix + QStringLiteral("kind"), QStringLiteral("Tipo de artículo"));
    for (const Kind kind : {Kind::all, Kind::product, Kind::service})
        m_kindPicker->addItem(title(kind), int(kind));
    m_availabilityPicker = new QComboBox(this);
    ZeltoAccessibility::identify(m_availabilityPicker, kInventoryViewPrefix + QStringLiteral("availability"), QStringLiteral("Existencias"));
    for (const Availability availability : {Availability::all, Availability::available, Availability::replenish,
                                            Availability::out, Availability::untracked})
        m_availabilityPicker->addItem(title(availability), int(availability));
    m_categoryPicker = new QComboBox(this);
    ZeltoAccessibility::identify(m_categoryPicker, kInventoryViewPrefix + QStringLiteral("category"), QStringLiteral("Categoría"));
    m_categoryPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (QComboBox* picker : {m_kindPicker, m_availabilityPicker, m_categoryPicker})
        filters->addWidget(picker);
    filters->addStretch(1);
    column->addLayout(filters);
    // `activated` comes only from the operator's own choice, not from setCurrentIndex(). That is
    // why render() can set these pickers without starting another read.
    connect(m_kindPicker, &QComboBox::activated, this,
            [this](int index) { setKind(Kind(m_kindPicker->itemData(index).toInt())); });
    connect(m_availabilityPicker, &QComboBox::activated, this,
            [this](int index) { setAvailability(Availability(m_availabilityPicker->itemData(index).toInt())); });
    connect(m_categoryPicker, &QComboBox::activated, this, [this](int index) {
        // The entry for all categories is added without data, so its value is invalid and turns
        // into no category.
        const QVariant value = m_categoryPicker->itemData(index);
        setCategory(value.isValid() ? std::optional<int64_t>(value.toLongLong()) : std::nullopt);
    });

    // Notices: one line kept whether or not one shows, so nothing below moves.
    auto* notices = new QWidget(this);
    auto* noticeRow = new QHBoxLayout(notices);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    m_categoryNotice = secondaryLine(QString(), notices);
    ZeltoAccessibility::identify(m_categoryNotice, kInventoryViewPrefix + QStringLiteral("category-notice"));
    m_notice = secondaryLine(QString(), notices);
    m_notice->setTextFormat(Qt::PlainText);
    ZeltoAccessibility::identify(m_notice, kInventoryViewPrefix + QStringLiteral("notice"));
    noticeRow->addWidget(m_categoryNotice);
    noticeRow->addWidget(m_notice, 1);
    // At least a line high while empty; as tall as its text once one shows
    // (its font is settled only once the window is styled, so a height
    // fixed here cut it).
    notices->setMinimumHeight(std::max(m_notice->fontMetrics().height(), m_categoryNotice->fontMetrics().height()));
    notices->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(notices);

    // Content.
    m_content = new QStackedWidget(this);
    m_failurePage = new QWidget(m_content);
    new QVBoxLayout(m_failurePage);
    m_failurePage->layout()->setContentsMargins(0, 0, 0, 0);
    m_content->addWidget(m_failurePage);
    m_loadingPage = new ZeltoCenteredLoading(QStringLiteral("Consultando inventario…"), m_content);
    m_content->addWidget(m_loadingPage);
    // The callbacks read the view's members at the moment a cell is painted. New quick numbers or
    // tax names therefore need no new rows, only refreshQuickNumbers() or refreshTaxNames().
    m_model = new Model([this](int64_t cents) { return price(cents); },
                        [this](const QString& id) -> std::optional<int64_t> {
                            if (!m_inputs.quickNumbers)
                                return std::nullopt;
                            return m_inputs.quickNumbers->number(id, ZeltoQuickNumberScope::connected(m_inputs.scope));
                        },
                        this,
                        [this](const QString& code) -> std::optional<QString> {
                            const auto found = m_taxNames.find(code);
                            return found == m_taxNames.end() ? std::nullopt : std::optional(found->second);
                        });
    m_table = ZeltoInventoryTable::make(m_model, Model::article, kInventoryViewPrefix + QStringLiteral("table"), m_content);
    // The other columns are as wide as their headings and the cells in
    // sight with a hundred rows about them (a filtered inventory holds tens
    // of thousands of rows, never measured whole); the article takes the
    // rest, a long name on the two lines a row holds.
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setResizeContentsPrecision(100);
    for (const int column : {Model::sku, Model::quickNumber, Model::kind, Model::stock, Model::price, Model::tax})
        columns->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_table->setWordWrap(true);
    auto* quickCell = new ZeltoQuickNumberInventoryCell(m_table);
    m_table->setItemDelegateForColumn(Model::quickNumber, quickCell);
    m_table->setItemDelegateForColumn(Model::stock, new ZeltoStockCellDelegate(m_table));
    m_content->addWidget(m_table);
    m_emptyPage = emptyState(QStringLiteral("Sin productos ni servicios"),
                             QStringLiteral("Cambia la búsqueda o los filtros de existencias."), nullptr, m_content);
    ZeltoAccessibility::identify(m_emptyPage, kInventoryViewPrefix + QStringLiteral("empty"));
    m_content->addWidget(m_emptyPage);
    column->addWidget(m_content, 1);

    // Pager or count, in one place.
    auto* foot = new QStackedWidget(this);
    // Blank page, pager and count share one stack of fixed height, so the list keeps its size
    // whichever shows. render() goes back to this blank page by index 0, so it must stay the first
    // one added.
    foot->addWidget(new QWidget(foot));
    m_pagination = new ZeltoConnectedDirectoryPagination([this](int64_t page) { lookup(page); }, foot);
    ZeltoAccessibility::identify(m_pagination, kInventoryViewPrefix + QStringLiteral("pages"));
    foot->addWidget(m_pagination);
    m_count = secondaryLine(QString(), foot);
    ZeltoAccessibility::identify(m_count, kInventoryViewPrefix + QStringLiteral("count"));
    foot->addWidget(m_count);
    foot->setFixedHeight(m_pagination->sizeHint().height());
    column->addWidget(foot);

    // The selection is kept as article ids rather than rows, so it can be matched again after the
    // rows change. Changes the view makes itself are skipped through m_syncingSelection; without
    // that, clearing the table would overwrite m_state.selection. Only the header depends on the
    // selection, so a full render() is not needed.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncingSelection)
            return;
        m_state.selection.clear();
        for (const QModelIndex& row : m_table->selectionModel()->selectedRows())
            m_state.selection.insert(m_model->product(row.row()).documentID);
        renderHeader();
    });
    // The row is checked against the current count because the index comes from the cell delegate.
    // The article is copied into the route, so the editor does not depend on the model's rows.
    connect(quickCell, &ZeltoQuickNumberInventoryCell::editRequested, this, [this](const QModelIndex& index) {
        if (index.row() < m_model->rowCount() && m_inputs.administration
            && m_inputs.administration->canManageInventory())
            setRoute(Route{Route::Kind::quickNumber, {}, m_model->product(index.row()), {}});
    });
    // The model is the receiver, so the connection ends with the model.
    if (m_inputs.quickNumbers)
        connect(m_inputs.quickNumbers, &ZeltoQuickNumbers::changed, m_model, &Model::refreshQuickNumbers);
    render();
}

// Cancels the three reads. An export or a deletion under way has no token here; it runs on and
// finds its QPointer empty when it resumes.
View::~ZeltoConnectedInventoryView()
{
    m_listCancel.cancel();
    m_summaryCancel.cancel();
    m_categoryCancel.cancel();
}

// Reading starts once, on the first show; later shows return early and keep what is there. The
// service request is tried here and again after the categories arrive, because it is not taken
// while there are none.
void View::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    setRequest(m_state.request);
    reloadSummary();
    reloadCategories();
    takeServiceRequest();
}

void View::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the section lowers a raised onboarding request, so that it is
    // not acted on later; the workspace hears it once this event is over.
    if (m_inputs.serviceRequest && m_inputs.serviceRequest->value && m_inputs.serviceRequest->value())
        QTimer::singleShot(0, [set = m_inputs.serviceRequest->set] {
            if (set)
                set(false);
        });
}

QDialog* View::sheet() const
{
    return m_sheet;
}

QMessageBox* View::removalConfirmation() const
{
    return m_removalBox;
}

// The filtered rows win over the page when both could apply. The pointers lead into
// m_state.catalog or m_state.page and are valid only while one of those, or another holder such as
// the model, keeps the read alive. Before the first answer the list is empty.
std::vector<const ZeltoConnectedProduct*> View::products() const
{
    if (m_state.filtered)
        return *m_state.filtered;
    std::vector<const ZeltoConnectedProduct*> rows;
    if (m_state.page) {
        rows.reserve(m_state.page->products.size());
        for (const ZeltoConnectedProduct& product : m_state.page->products)
            rows.push_back(&product);
    }
    return rows;
}

// Gives an article only when exactly one id is selected and the model still has a row for it; none
// and several both give nothing. The result is a copy, so it outlives the next read.
std::optional<ZeltoConnectedProduct> View::selected() const
{
    if (m_state.selection.size() != 1)
        return std::nullopt;
    for (const ZeltoConnectedProduct* product : m_model->rows())
        if (product->documentID == *m_state.selection.begin())
            return *product;
    return std::nullopt;
}

// The key of a summary read: loadSummary() drops its answer when the scope, the catalog revision
// or the refresh id has changed since it started.
View::SummaryRequest View::summaryRequest() const
{
    return {m_inputs.scope, m_inputs.catalogRevision, m_state.summaryRefresh};
}

QString View::price(int64_t cents) const
{
    return ZeltoMoney::formatted(cents, m_inputs.currency, m_inputs.locale);
}

// A new search starts at page 1, since the old page number belonged to another result. lookup()
// keeps the query and changes the page; both give the request a fresh id.
void View::search(const QString& query)
{
    m_state.query = query;
    setRequest({query, 1, QUuid::createUuid()});
}

void View::lookup(int64_t page)
{
    setRequest({m_state.request.query, page, QUuid::createUuid()});
}

void View::reloadFromFirst()
{
    lookup(1);
}

// An unchanged choice reads nothing. The new value is stored before reloadFromFirst(), because
// load() takes the filters from m_state. The two setters below follow the same order.
void View::setKind(Kind kind)
{
    if (m_state.kind == kind)
        return;
    m_state.kind = kind;
    reloadFromFirst();
}

void View::setAvailability(Availability availability)
{
    if (m_state.availability == availability)
        return;
    m_state.availability = availability;
    reloadFromFirst();
}

void View::setCategory(std::optional<int64_t> categoryID)
{
    if (m_state.categoryID == categoryID)
        return;
    m_state.categoryID = categoryID;
    reloadFromFirst();
}

// Before the first show the revision is only stored, and showEvent() reads with it later. After
// that the current page and the summary are read again, but not the categories.
void View::setCatalogRevision(int64_t revision)
{
    if (m_inputs.catalogRevision == revision)
        return;
    m_inputs.catalogRevision = revision;
    if (!m_started)
        return;
    lookup(m_state.request.page);
    reloadSummary();
}

// Keeps the page the operator is on. The new refresh id must be set before reloadSummary(), which
// builds its request from it.
void View::refreshAll()
{
    lookup(m_state.request.page);
    m_state.summaryRefresh = QUuid::createUuid();
    reloadSummary();
    reloadCategories();
}

// The order matters: load() compares its request with m_state.request as soon as it starts, so the
// request is stored first. The old read is cancelled and the token replaced, since a read started
// with the cancelled one would have its answer dropped.
void View::setRequest(ZeltoConnectedDirectoryRequest request)
{
    m_state.request = std::move(request);
    m_listCancel.cancel();
    m_listCancel = ZeltoCancelToken();
    load(this, m_state.request, m_listCancel);
}

// Reads one list request and shows it. The request and token are held by value in the coroutine,
// and `current` is asked again after each wait: it is false once the view is gone, the token is
// cancelled or another request has taken over.
QCoro::Task<> View::load(QPointer<View> self, ZeltoConnectedDirectoryRequest r, ZeltoCancelToken cancel)
{
    if (!self || !(r == self->m_state.request))
        co_return;
    const auto current = [&] { return self && !cancel.isCancelled() && r == self->m_state.request; };
    self->m_state.selection.clear();
    // clearSelection() emits selectionChanged; the flag keeps the handler out, as the selection in
    // m_state has been emptied already.
    self->m_syncingSelection = true;
    self->m_table->clearSelection();
    self->m_syncingSelection = false;
    self->m_state.loading = true;
    self->m_state.failure.reset();
    self->render();
    // The filters, the client and the scope are copied before the wait. Afterwards the view may be
    // gone, or its pickers may stand on other values than the ones this read was made for.
    const Kind kind = self->m_state.kind;
    const Availability availability = self->m_state.availability;
    const std::optional<int64_t> categoryID = self->m_state.categoryID;
    const ZeltoConnectedCatalogClient client = self->m_client;
    const ZeltoConnectedScope scope = self->m_inputs.scope;
    try {
        // Without a kind or stock filter the service pages the list. Those two filters are applied
        // here by byFilters(), so they need all articles of the query and category; filtering a
        // single page would leave pages of uneven length and a wrong count.
        if (kind == Kind::all && availability == Availability::all) {
            auto reading = client.products(scope, r.query, r.page, kPageSize, categoryID, std::nullopt, cancel);
            ZeltoConnectedProductPage page = co_await reading;
            if (current()) {
                const auto& paging = page.pagination;
                // If page 3 is asked for, comes back empty and only 2 pages are left, page 2 is
                // looked up instead; with 0 pages left it is page 1. Page 1 itself is excluded, so
                // an empty inventory does not send the view round in a loop.
                if (r.page >= 2 && page.products.empty() && paging && paging->pageCount < r.page) {
                    // Past the last page (deletions emptied it): the last one.
                    self->lookup(std::max<int64_t>(1, paging->pageCount));
                    co_return;
                }
                // One source at a time: a page clears the filtered rows and their catalog. The
                // model holds its own share of the old read, so its row pointers stay valid until
                // showRows() replaces them.
                self->m_state.page = std::make_shared<const ZeltoConnectedProductPage>(std::move(page));
                self->m_state.filtered.reset();
                self->m_state.catalog.reset();
                self->showRows();
            }
        } else {
            auto reading = client.allProducts(scope, r.query, categoryID, false, cancel);
            std::vector<ZeltoConnectedProduct> all = co_await reading;
            if (current()) {
                self->m_state.page.reset();
                self->showFiltered(std::make_shared<const std::vector<ZeltoConnectedProduct>>(std::move(all)), kind,
                                   availability);
            }
        }
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        // A failed read empties the list, so articles of an earlier request are not shown under
        // the new one.
        if (current()) {
            self->m_state.page.reset();
            self->m_state.filtered.reset();
            self->m_state.catalog.reset();
            self->m_state.failure = ZeltoDescribedError::shown(error);
            self->showRows();
        }
    }
    // A read that was replaced leaves `loading` alone, as the flag then belongs to its successor.
    if (current()) {
        self->m_state.loading = false;
        self->render();
    }
}

void View::showFiltered(std::shared_ptr<const std::vector<ZeltoConnectedProduct>> read, Kind kind,
                        Availability availability)
{
    std::vector<const ZeltoConnectedProduct*> rows;
    for (const ZeltoConnectedProduct& product : *read)
        if (byFilters(product, kind, availability))
            rows.push_back(&product);
    m_state.catalog = std::move(read);
    m_state.filtered = std::move(rows);
    showRows();
}

// Hands the model the rows with the read that owns them. The flag covers selection changes caused
// by the new rows, and syncSelection() then marks the selected ids again.
void View::showRows()
{
    const bool editable = m_inputs.administration && m_inputs.administration->canManageInventory();
    m_syncingSelection = true;
    if (m_state.filtered)
        m_model->setRows(m_state.catalog, *m_state.filtered, editable);
    else
        m_model->setRows(m_state.page, products(), editable);
    m_syncingSelection = false;
    syncSelection();
}

// Rebuilds the table's highlight from the ids in m_state.selection. Each match selects columns 0
// to 6 of its row, and all of them are applied in one ClearAndSelect, with the handler held off so
// the ids are not rewritten.
void View::syncSelection()
{
    QItemSelection rows;
    const int last = Model::kColumns - 1;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_state.selection.contains(m_model->product(row).documentID))
            rows.select(m_model->index(row, 0), m_model->index(row, last));
    m_syncingSelection = true;
    m_table->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    m_syncingSelection = false;
}

// Same steps as setRequest(): cancel, take a new token, then start with the key of this moment.
void View::reloadSummary()
{
    m_summaryCancel.cancel();
    m_summaryCancel = ZeltoCancelToken();
    loadSummary(this, summaryRequest(), m_summaryCancel);
}

// The old figures are dropped first, so the loading row shows while the answer is awaited. A
// failure stays within the strip as summaryUnavailable and does not touch m_state.failure, which
// would replace the list.
QCoro::Task<> View::loadSummary(QPointer<View> self, SummaryRequest request, ZeltoCancelToken cancel)
{
    if (!self || !(self->summaryRequest() == request))
        co_return;
    const auto current = [&] { return self && !cancel.isCancelled() && self->summaryRequest() == request; };
    self->m_state.summary.reset();
    self->m_state.summaryUnavailable = false;
    self->render();
    const ZeltoConnectedCatalogClient client = self->m_client;
    try {
        auto reading = client.inventorySummary(request.scope, cancel);
        const ZeltoInventorySummary summary = co_await reading;
        if (current())
            self->m_state.summary = summary;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception&) {
        // Only said as "not confirmed"; the list is untouched.
        if (current())
            self->m_state.summaryUnavailable = true;
    }
    if (current())
        self->render();
}

void View::reloadCategories()
{
    m_categoryCancel.cancel();
    m_categoryCancel = ZeltoCancelToken();
    loadCategories(this, m_categoryCancel);
}

// Reads the categories and after them the names of the tax treatments. A failed category read
// keeps the earlier categories, sets a notice and still goes on to the second part; a cancelled
// one ends here.
QCoro::Task<> View::loadCategories(QPointer<View> self, ZeltoCancelToken cancel)
{
    if (!self)
        co_return;
    const ZeltoConnectedCatalogClient client = self->m_client;
    const ZeltoConnectedScope scope = self->m_inputs.scope;
    try {
        auto reading = client.categories(scope, cancel);
        std::vector<ZeltoConnectedCatalogCategory> categories = co_await reading;
        if (!self || cancel.isCancelled())
            co_return;
        self->m_state.categories = std::move(categories);
        self->m_state.categoryNotice.reset();
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception&) {
        if (!self || cancel.isCancelled())
            co_return;
        self->m_state.categoryNotice = QStringLiteral("No se pudieron consultar las categorías de la sucursal.");
    }
    // Runs after success and failure alike. The service request comes last, because it may open a
    // sheet that is given the categories just stored.
    self->checkPendingMovement();
    self->render();
    self->takeServiceRequest();
    // The tax column names each treatment; without this read it keeps the
    // codes the articles carry.
    if (const std::optional<ZeltoConnectedDirectoryAdministration> administration = self->m_inputs.administration) {
        try {
            auto reading = administration->taxTreatments(cancel);
            const std::vector<ZeltoConnectedDirectoryAdministration::TaxTreatment> treatments = co_await reading;
            if (!self || cancel.isCancelled())
                co_return;
            // Cleared only once the new names are in hand, so a failed read leaves the earlier
            // names in the column.
            self->m_taxNames.clear();
            for (const auto& treatment : treatments)
                self->m_taxNames.emplace(treatment.code, treatment.name);
            self->m_model->refreshTaxNames();
        } catch (const std::exception&) {
            // Refused or cancelled: the column keeps the codes.
        }
    }
}

// If the stored state can't be read, the flag keeps its last value and a notice is set. The caller
// has to render afterwards.
void View::checkPendingMovement()
{
    if (!m_inputs.administration) {
        m_state.pendingMovement = false;
        return;
    }
    try {
        m_state.pendingMovement = m_inputs.administration->pendingMovement().has_value();
    } catch (const std::exception&) {
        m_state.notice = QStringLiteral("No se pudo consultar el estado de los movimientos guardados.");
    }
}

// Called by the sheets and after a deletion. It tells the owner of the view and checks the pending
// movement, but starts no list read itself; setCatalogRevision() and refreshAll() do that.
void View::changed()
{
    if (m_inputs.onChange)
        m_inputs.onChange();
    checkPendingMovement();
    render();
}

// Opens the sheet for a new service when the request is raised, the role allows it, no sheet is
// open, categories are loaded and the view is visible. If one of these fails the request is left
// raised for a later call.
void View::takeServiceRequest()
{
    const std::optional<ServiceRequest>& request = m_inputs.serviceRequest;
    if (!request || !request->value || !request->value() || !m_inputs.administration
        || !m_inputs.administration->canManageInventory() || m_state.route || m_state.categories.empty()
        || !isVisible())
        return;
    // Lowered before the sheet opens, so one request opens one sheet.
    request->set(false);
    setRoute(Route{Route::Kind::createService, {}, {}, {}});
}

// Replaces the open sheet by the one of the new route, or closes it when there is none. A route
// with the id of the current one changes nothing, so what was typed in the open sheet is kept.
void View::setRoute(std::optional<Route> route)
{
    const bool same = route && m_state.route && route->id() == m_state.route->id();
    if (same)
        return;
    if (m_sheet) {
        QDialog* old = m_sheet;
        // Cleared before the old dialog is hidden: its `finished` handler compares against m_sheet
        // and so can't wipe the route set below.
        m_sheet = nullptr;
        old->hide();
        old->deleteLater();
    }
    const bool closed = m_state.route && !route;
    m_state.route = std::move(route);
    if (closed)
        checkPendingMovement();
    if (m_state.route && m_inputs.administration) {
        QDialog* dialog = makeSheet(*m_state.route);
        m_sheet = dialog;
        // The normal way a sheet ends, by its own accept or reject. The route is cleared here
        // directly instead of through setRoute(), which would try to hide the dialog again.
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            if (m_sheet == dialog) {
                m_sheet = nullptr;
                m_state.route.reset();
                checkPendingMovement();
                render();
            }
            dialog->deleteLater();
        });
        // open() returns at once, so render() below already runs with the sheet on screen.
        dialog->open();
    }
    render();
}

// Needs m_inputs.administration to be set, which setRoute() checks, and a quick number route must
// carry its article. Editor routes without an id create an article; the kind passed along is then
// the one it starts with.
QDialog* View::makeSheet(const Route& route)
{
    const ZeltoConnectedDirectoryAdministration& administration = *m_inputs.administration;
    // A sheet's coroutine can report a change after the view is gone, so the callback holds a
    // QPointer instead of `this`.
    const QPointer<View> self(this);
    const auto onChange = [self] {
        if (self)
            self->changed();
    };
    using Kind = ZeltoConnectedProduct::Kind;
    switch (route.kind) {
    case Route::Kind::edit:
        return new ZeltoConnectedProductEditor(administration, route.productID, m_state.categories, Kind::product,
                                               onChange, m_inputs.chooser, this);
    case Route::Kind::create:
        return new ZeltoConnectedProductEditor(administration, std::nullopt, m_state.categories, Kind::product,
                                               onChange, m_inputs.chooser, this);
    case Route::Kind::createService:
        return new ZeltoConnectedProductEditor(administration, std::nullopt, m_state.categories, Kind::service,
                                               onChange, m_inputs.chooser, this);
    case Route::Kind::movement:
        return new ZeltoConnectedStockMovementSheet(administration, route.product, onChange, this);
    case Route::Kind::tax:
        return new ZeltoConnectedInventoryTaxSheet(administration, route.ids, onChange, this);
    case Route::Kind::quickNumber:
        break;
    }
    // Copied because the lambda below keeps the article for as long as the editor lives, whatever
    // becomes of the route.
    const ZeltoConnectedProduct product = *route.product;
    std::optional<int64_t> assigned;
    if (m_inputs.quickNumbers)
        assigned = m_inputs.quickNumbers->number(product.documentID, ZeltoQuickNumberScope::connected(m_inputs.scope));
    return new ZeltoQuickNumberEditor(
        product.name, assigned, [this, product](const QString& text) { saveQuickNumber(product, text); }, this);
}

// Throws to the editor when the number can't be saved. The permission is checked again at this
// moment, not only when the sheet opened: the role in the account's current context must still
// equal the role the administration was made with.
void View::saveQuickNumber(const ZeltoConnectedProduct& product, const QString& text)
{
    const ZeltoError refused = ZeltoError::invalid(QStringLiteral("Se requiere permiso para gestionar el inventario."));
    const std::optional<ZeltoConnectedDirectoryAdministration>& administration = m_inputs.administration;
    if (!administration || !administration->account)
        throw refused;
    // The acting operator first: its own refusal is the one shown.
    administration->account->cashOperator(m_inputs.scope);
    const std::optional<ZeltoConnectedContext>& context = administration->account->state().context;
    if (!administration->canManageInventory() || !context || context->user.role != administration->role)
        throw refused;
    if (!m_inputs.quickNumbers)
        throw ZeltoError::storage(QString::fromUtf8(ZeltoQuickNumbers::kUnreadable));
    m_inputs.quickNumbers->save(text, product.documentID, product.name, ZeltoQuickNumberScope::connected(m_inputs.scope));
}

// The article is kept in m_state.removal until the box has finished. Asking again while a box is
// open discards that box, and its handler then finds another box in m_removalBox and does nothing.
void View::requestRemoval(const ZeltoConnectedProduct& product)
{
    m_state.removal = product;
    if (m_removalBox)
        m_removalBox->deleteLater();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Eliminar este artículo?"),
                                QStringLiteral("Quembino comprobará si ") + product.name
                                    + QStringLiteral(" está asociado a ventas u otros registros."),
                                QMessageBox::Cancel, this);
    // The text contains the article's name, which must not be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setObjectName(kInventoryViewPrefix + QStringLiteral("delete-confirmation"));
    QPushButton* remove = box->addButton(QStringLiteral("Eliminar"), QMessageBox::DestructiveRole);
    remove->setObjectName(kInventoryViewPrefix + QStringLiteral("delete-confirm"));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
    m_removalBox = box;
    // The box closes itself before a handler of its button runs: its
    // outcome is read once it has finished.
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // deleteLater() only takes effect back in the event loop, so clickedButton() can still be
        // read below.
        box->deleteLater();
        if (m_removalBox != box)
            return;
        m_removalBox = nullptr;
        // Taking the article out of the state in the same step leaves nothing behind for a later
        // box, also when the answer was to cancel.
        const std::optional<ZeltoConnectedProduct> product = std::exchange(m_state.removal, std::nullopt);
        if (box->clickedButton() == remove && product)
            deleteProduct(this, *product);
    });
    box->open();
}

// Deletes one article, then frees its quick number. `working` keeps a second deletion from
// starting, and the role is checked again because the box may have been open for a while. The
// administration is copied so that the call does not depend on the view.
QCoro::Task<> View::deleteProduct(QPointer<View> self, ZeltoConnectedProduct product)
{
    if (!self || self->m_state.working || !self->m_inputs.administration
        || !self->m_inputs.administration->isAdministrator())
        co_return;
    const ZeltoConnectedDirectoryAdministration administration = *self->m_inputs.administration;
    self->m_state.working = true;
    self->m_state.notice.reset();
    self->render();
    try {
        auto deleting = administration.deleteProduct(product.documentID);
        co_await deleting;
        if (!self)
            co_return;
        const ZeltoQuickNumberScope scope = ZeltoQuickNumberScope::connected(self->m_inputs.scope);
        // Saving an empty text frees the number. It is done only after the deletion succeeded, and
        // a failure here is kept apart so that the article is still reported as deleted.
        if (self->m_inputs.quickNumbers && self->m_inputs.quickNumbers->number(product.documentID, scope)) {
            try {
                self->m_inputs.quickNumbers->save(QString(), product.documentID, product.name, scope);
            } catch (const std::exception&) {
                // The number stays with an article that is gone; it can be
                // given to another article once freed by hand.
            }
        }
        self->m_state.notice = QStringLiteral("Eliminación confirmada.");
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        if (self)
            self->m_state.notice = ZeltoDescribedError::shown(error);
    }
    if (!self)
        co_return;
    // Reset before changed(), whose render() would otherwise still show the ring and keep the
    // buttons off.
    self->m_state.working = false;
    // The catalog is read again whatever the outcome.
    self->changed();
}

// The flag keeps a second export from starting while the articles are read; render() also turns
// the export button off through it.
void View::exportInventory()
{
    if (m_state.preparingExport)
        return;
    m_state.preparingExport = true;
    m_state.notice.reset();
    render();
    prepareExport(this);
}

// Reads all articles of the current query and category, not just the page on screen, and hands the
// result to saveExport(). The first lines use `self` unchecked because the task starts at once,
// within the call from exportInventory().
QCoro::Task<> View::prepareExport(QPointer<View> self)
{
    const ZeltoConnectedDirectoryRequest request = self->m_state.request;
    const Kind kind = self->m_state.kind;
    const Availability availability = self->m_state.availability;
    const std::optional<int64_t> categoryID = self->m_state.categoryID;
    const ZeltoConnectedCatalogClient client = self->m_client;
    try {
        auto reading = client.allProducts(self->m_inputs.scope, request.query, categoryID, false);
        std::vector<ZeltoConnectedProduct> all = co_await reading;
        if (!self)
            co_return;
        self->m_state.preparingExport = false;
        // If a search, another page, a filter or a refresh replaced the request during the read,
        // the result is dropped, so the file never differs from the list the operator now sees.
        if (request == self->m_state.request) {
            // The same filter as on screen, with the values copied before the wait. With both
            // filters on "all" nothing is removed.
            std::erase_if(all, [&](const ZeltoConnectedProduct& p) { return !byFilters(p, kind, availability); });
            // The file's bytes are complete before the operator is asked for a place, so writing
            // them needs no further read.
            self->m_state.exportDocument.emplace(all, self->m_state.categories);
            self->m_state.exporting = true;
            self->render();
            self->saveExport();
        }
    } catch (const ZeltoCancelled&) {
        if (self)
            self->m_state.preparingExport = false;
    } catch (const std::exception& error) {
        if (self) {
            self->m_state.notice = ZeltoDescribedError::shown(error);
            self->m_state.preparingExport = false;
        }
    }
    if (self)
        self->render();
}

// Expects m_state.exportDocument to be filled. No chooser and no chosen path both mean nothing is
// written and nothing is reported; in each case the document is dropped at the end to give its
// memory back.
void View::saveExport()
{
    const std::optional<QString> path = m_inputs.chooser.exportPath
                                            ? m_inputs.chooser.exportPath(this, QString::fromLatin1(ZeltoConnectedInventoryCSV::kFileName))
                                            : std::nullopt;
    if (path) {
        try {
            m_state.exportDocument->write(*path);
        } catch (const ZeltoFileError& error) {
            m_state.notice = ZeltoFileFailure::sentence(QStringLiteral("No se pudo guardar el archivo"), error);
        } catch (const std::exception& error) {
            m_state.notice = ZeltoDescribedError::shown(error);
        }
    }
    m_state.exportDocument.reset();
    m_state.exporting = false;
    render();
}

// Separate from render() because a changed selection affects only these controls. It returns early
// when the role has no article actions, since the remaining pointers are not set then.
void View::renderHeader()
{
    const State& s = m_state;
    m_progress->setVisible(s.working || s.preparingExport);
    m_export->setEnabled(!s.loading && !s.preparingExport);
    m_refresh->setEnabled(!s.loading && !s.working);
    if (!m_new)
        return;
    // Empty for no selection and for several, so editing, a new movement and deletion need exactly
    // one article, while the tax action takes from 1 up to kLargestTaxSelection.
    const std::optional<ZeltoConnectedProduct> one = selected();
    m_new->setEnabled(!s.categories.empty() && !s.working);
    m_actions->setEnabled(!s.working);
    m_editAction->setEnabled(one && !s.categories.empty());
    m_movementAction->setText(s.pendingMovement ? QStringLiteral("Revisar movimiento pendiente")
                                                : QStringLiteral("Registrar movimiento"));
    // A pending movement keeps the action on without a selection, as it can then be reviewed.
    m_movementAction->setEnabled(s.pendingMovement || (one && one->trackStock));
    m_pendingButton->setVisible(s.pendingMovement);
    if (m_taxAction) {
        m_taxAction->setEnabled(!s.selection.empty() && s.selection.size() <= kLargestTaxSelection);
        m_deleteAction->setEnabled(one.has_value());
    }
}

// Sets the whole screen from m_state and can be called at any time after construction. It starts
// no read, so the coroutines can call it freely after changing the state.
void View::render()
{
    const State& s = m_state;
    renderHeader();
    if (s.summary) {
        m_summary->setSummary(*s.summary);
        m_summaryStrip->setCurrentIndex(0);
    } else {
        m_summaryStrip->setCurrentIndex(s.summaryUnavailable ? 1 : 2);
    }
    {
        // The list is rebuilt on each call, which moves the current index about; the blocker keeps
        // those steps silent.
        const QSignalBlocker quiet(m_categoryPicker);
        m_categoryPicker->clear();
        m_categoryPicker->addItem(QStringLiteral("Todas las categorías"));
        for (const ZeltoConnectedCatalogCategory& category : s.categories)
            m_categoryPicker->addItem(category.name, qlonglong(category.id));
        // findData() gives -1 for an id that is not listed, which would leave the picker blank;
        // max turns it into 0, the first entry.
        m_categoryPicker->setCurrentIndex(s.categoryID ? std::max(0, m_categoryPicker->findData(qlonglong(*s.categoryID))) : 0);
        m_categoryPicker->setVisible(!s.categories.empty());
    }
    m_kindPicker->setCurrentIndex(m_kindPicker->findData(int(s.kind)));
    m_availabilityPicker->setCurrentIndex(m_availabilityPicker->findData(int(s.availability)));
    m_categoryNotice->setText(s.categoryNotice.value_or(QString()));
    m_notice->setText(s.notice.value_or(QString()));

    // The order sets what wins: a failure, then loading, then the rows, then the empty page.
    // load() clears the failure as it starts, so a retry shows the loading page again.
    if (s.failure) {
        QLayout* holder = m_failurePage->layout();
        // takeAt() hands over the layout item but deleting it does not delete its widget, so the
        // old panel is discarded on its own. Without this loop each render would add another
        // panel.
        while (QLayoutItem* item = holder->takeAt(0)) {
            discard(item->widget());
            delete item;
        }
        auto* panel = new ZeltoConnectedDirectoryFailure(QStringLiteral("No se pudo consultar el inventario"), *s.failure,
                                                         [this] { lookup(m_state.request.page); }, m_failurePage);
        ZeltoAccessibility::identify(panel, kInventoryViewPrefix + QStringLiteral("failure"));
        holder->addWidget(panel);
        m_content->setCurrentWidget(m_failurePage);
    } else if (s.loading) {
        m_content->setCurrentWidget(m_loadingPage);
    } else if (m_model->rowCount() > 0) {
        m_content->setCurrentWidget(m_table);
    } else {
        m_content->setCurrentWidget(m_emptyPage);
    }

    // The pager was added to the stack built in the constructor, so its parent is that stack and
    // the cast holds.
    auto* foot = static_cast<QStackedWidget*>(m_pagination->parentWidget());
    // A single page needs no pager. The old page stays in m_state while the next one loads, so the
    // pager remains visible and is told about the loading; the count of a filtered list is hidden
    // until its read is done.
    if (s.page && !s.filtered && s.page->pagination && s.page->pagination->pageCount >= 2) {
        m_pagination->show(s.request.page, s.page->pagination->pageCount, s.loading);
        foot->setCurrentWidget(m_pagination);
    } else if (s.filtered && !s.loading) {
        m_count->setText(displayLocale().toString(qlonglong(s.filtered->size())) + QStringLiteral(" artículos"));
        foot->setCurrentWidget(m_count);
    } else {
        foot->setCurrentIndex(0);
    }
}
