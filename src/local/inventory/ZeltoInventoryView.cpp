/*
 * Shows the local inventory as two sections, a filtered catalog table and a searchable movement
 * history, and opens the dialogs that create, edit, move, tax or delete articles. A new section,
 * query, filter or register state ends in refresh(), which rebuilds the section on show and then
 * the header that depends on its results. The chosen articles live in m_selection as a set of ids,
 * apart from the table: syncTableSelection() pushes them into it, selectInTable() reads the user's
 * changes back, and m_syncingSelection keeps one from triggering the other. The visible rows are
 * pointers into the prepared catalog, so list, catalog and model are replaced together. Sheets
 * pass through setSheet(), while deletion has its own confirmation.
 */
#include "local/inventory/ZeltoInventoryView.h"

#include <algorithm>

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "domain/ZeltoFileFailure.h"
#include "domain/ZeltoInventorySummary.h"
#include "domain/ZeltoMoney.h"
#include "entry/ZeltoQuickNumberEditor.h"
#include "entry/ZeltoQuickNumberInventoryCell.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "local/ZeltoLocalOperationSearch.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoLocalText.h"
#include "local/inventory/ZeltoInventoryMovementSheet.h"
#include "local/inventory/ZeltoInventoryProductSheet.h"
#include "local/inventory/ZeltoLocalInventoryTaxSheet.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoText.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoInventorySummaryView.h"
#include "ui/ZeltoInventoryTable.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoStockCellDelegate.h"
#include "ui/ZeltoTable.h"

using namespace ZeltoOperationWidgets;

namespace {

// The enumerators are the model's column numbers, so their order is the order on screen and must
// match the titles in headerData(). kColumns comes last and therefore equals their count, 8; a new
// column goes before it.
enum Column { article, sku, quickNumber, kindColumn, category, stockColumn, price, tax, kColumns };

constexpr int kBadgeRole = ZeltoStockCellDelegate::kBadgeRole;
// data() answers this role before it looks at the column, so any cell of a row yields the
// article's id. The value must stay distinct from the roles the stock delegate asks for.
constexpr int kProductIDRole = Qt::UserRole + 2;

QString groupedView(int64_t number)
{
    return displayLocale().toString(qlonglong(number));
}

// Joins only the parts that have text, so no separator is left dangling: "Bebidas" with "Café"
// gives "Bebidas / Café", and "Bebidas" alone stays as it is. With neither, the result is empty,
// which the table shows as a dash while the tooltip stays empty.
QString categoryText(const ZeltoProduct& product)
{
    QStringList parts;
    if (!product.category.isEmpty())
        parts << product.category;
    if (!product.subcategory().isEmpty())
        parts << product.subcategory();
    return parts.join(QStringLiteral(" / "));
}

// The badge of a followed stock: empty below 1, else to replenish when
// the details' thresholds say so (never without details).
QString stockBadge(const ZeltoProduct& product)
{
    if (!product.stock)
        return {};
    // Tested before the thresholds, so an article at 0 with a minimum of 5 reads as out of stock
    // and not as one to replenish. Comparing with 1 rather than with 0 puts a negative stock in
    // the same group.
    if (*product.stock < 1)
        return QStringLiteral("Sin existencias");
    const std::optional<ZeltoProductInventoryDetails>& details = product.inventoryDetails;
    if (details && ZeltoInventorySummary::needsReplenishment(*product.stock, details->minimumStock,
                                                             details->reorderPoint))
        return QStringLiteral("Por reponer");
    return {};
}

QString directionTitle(ZeltoInventoryDirection direction)
{
    return direction == ZeltoInventoryDirection::incoming ? QStringLiteral("Entrada") : QStringLiteral("Salida");
}

}  // namespace

// The articles of the catalog section as rows, in display order. When a new
// state keeps the same rows, only their cells are announced as changed, so
// the table keeps its scroll position, current row and selection.
class ZeltoInventoryTableModel final : public QAbstractTableModel {
public:
    ZeltoInventoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

    // `products` are places in `catalog`, which the model keeps alive for
    // as long as it shows them.
    void setRows(std::shared_ptr<const ZeltoLocalInventoryFilter::Prepared> catalog,
                 const std::vector<const ZeltoProduct*>& products, ZeltoQuickNumbers* quickNumbers,
                 const ZeltoQuickNumberScope& scope, bool editable)
    {
        // The quick numbers are looked up once per update and kept in the same order as the
        // products, so painting a cell reads a vector and not the store. Without a store each
        // entry is empty.
        std::vector<std::optional<int64_t>> numbers;
        numbers.reserve(products.size());
        for (const ZeltoProduct* product : products)
            numbers.push_back(quickNumbers ? quickNumbers->number(product->id, scope) : std::nullopt);
        // The rows count as the same only with equal ids in equal order: A, B turning into B, A
        // takes the reset below. The comparison still reads the old products, which is possible
        // because the model's own hold on the previous catalog is released only afterwards.
        const bool sameRows = products.size() == m_products.size()
                              && std::equal(products.begin(), products.end(), m_products.begin(),
                                            [](const auto* a, const auto* b) { return a->id == b->id; });
        if (sameRows) {
            m_catalog = std::move(catalog);
            m_products = products;
            m_numbers = std::move(numbers);
            m_editable = editable;
            // With no rows the last index would be row -1, which is not a valid index, so an empty
            // table announces nothing.
            if (!m_products.empty())
                Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
            return;
        }
        // The members must change between the begin and end calls, since attached views drop what
        // they know of the old rows there. That includes selection and current row, which is why
        // refreshCatalog() applies the selection again after calling this method.
        beginResetModel();
        m_catalog = std::move(catalog);
        m_products = products;
        m_numbers = std::move(numbers);
        m_editable = editable;
        endResetModel();
    }

    // Does no range check: the row must lie between 0 and rowCount() - 1. The reference holds only
    // until the next setRows(), which may release the catalog behind it.
    const ZeltoProduct& product(int row) const { return *m_products[size_t(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent is a cell, and cells of a flat table have no children, so the answer
        // there is 0. columnCount() follows the same rule.
        return parent.isValid() ? 0 : int(m_products.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // Listed in the order of Column. The array takes its size from kColumns, so a column added
        // without a title would leave a null entry at the end.
        static const std::array<const char16_t*, kColumns> titles{
            u"Artículo", u"SKU", u"Número rápido", u"Tipo", u"Categoría", u"Existencia", u"Precio", u"Impuesto"};
        return QString::fromUtf16(titles[size_t(section)]);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Refuses an index whose row lies past the current list, since both vectors below are read
        // without a check of their own.
        if (!index.isValid() || size_t(index.row()) >= m_products.size())
            return {};
        const ZeltoProduct& product = *m_products[size_t(index.row())];
        if (role == kProductIDRole)
            return product.id;
        const bool service = product.kind() == ZeltoInventoryProductKind::service;
        switch (Column(index.column())) {
        case article:
            return ZeltoInventoryTable::article(product.name, role);
        case sku:
            return ZeltoInventoryTable::sku(product.sku, role);
        case quickNumber:
            return ZeltoQuickNumberInventoryCell::data(m_numbers[size_t(index.row())], product.name, m_editable, role);
        case kindColumn:
            if (role == Qt::DisplayRole)
                return title(product.kind());
            if (role == Qt::ForegroundRole)
                return QApplication::palette().brush(QPalette::PlaceholderText);
            break;
        case category:
            if (role == Qt::DisplayRole) {
                const QString text = categoryText(product);
                return text.isEmpty() ? QStringLiteral("—") : text;
            }
            if (role == Qt::ToolTipRole)
                return categoryText(product);
            break;
        case stockColumn:
            if (role == Qt::DisplayRole) {
                // A missing stock differs from a stock of 0. Missing shows a dash for a service
                // and "Sin seguimiento" for a product; a tracked 0 shows the number and gets the
                // badge for no stock.
                if (!product.stock)
                    return service ? QStringLiteral("—") : QStringLiteral("Sin seguimiento");
                return groupedView(*product.stock);
            }
            if (role == kBadgeRole)
                return stockBadge(product);
            // Compares with the literal text that stockBadge() returns, so the two must be changed
            // together. If they differ, the badge still appears but is no longer muted.
            if (role == ZeltoStockCellDelegate::kBadgeMutedRole)
                return stockBadge(product) == QLatin1String("Sin existencias");
            if (role == Qt::ForegroundRole && !product.stock)
                return QApplication::palette().brush(QPalette::PlaceholderText);
            if (role == Qt::FontRole)
                return digitFont(QApplication::font());
            break;
        case price:
            if (role == Qt::DisplayRole)
                return ZeltoMoney::formatted(product.priceCents);
            if (role == Qt::FontRole) {
                QFont font = digitFont(QApplication::font());
                font.setWeight(QFont::Medium);
                return font;
            }
            break;
        case tax:
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                return ZeltoLocalTaxTreatment::of(product).title();
            if (role == Qt::ForegroundRole)
                return QApplication::palette().brush(QPalette::PlaceholderText);
            break;
        // Not a real column; it is listed so that the switch names each enumerator of Column. Like
        // the cases that end in break, it falls through to the empty value below, which lets the
        // view use its defaults.
        case kColumns:
            break;
        }
        return {};
    }

private:
    // Keeps alive the products that m_products points to. The two are replaced in the same step,
    // because a pointer kept past its catalog would dangle.
    std::shared_ptr<const ZeltoLocalInventoryFilter::Prepared> m_catalog;
    std::vector<const ZeltoProduct*> m_products;
    // Runs parallel to m_products: entry i is the quick number of row i, empty when it has none.
    std::vector<std::optional<int64_t>> m_numbers;
    bool m_editable = false;
};

// Builds the key by which setSheet() tells whether a request is for the sheet already open.
// Editing article 7 gives "edit-7" and moving it gives "movement-7", so these are two sheets. The
// create and tax sheets carry no id, so two requests of either kind compare as equal. An empty
// product list yields an empty id instead of reading a front element that isn't there.
QString ZeltoInventoryView::Sheet::identity() const
{
    const QString id = products.empty() ? QString() : products.front().id;
    switch (kind) {
    case Kind::edit:
        return QStringLiteral("edit-") + id;
    case Kind::quickNumber:
        return QStringLiteral("quick-number-") + id;
    case Kind::movement:
        return QStringLiteral("movement-") + id;
    case Kind::tax:
        return QStringLiteral("tax");
    case Kind::create:
        break;
    }
    return QStringLiteral("create");
}

// Builds both sections in full before connecting signals, because refresh() and the methods it
// calls touch widgets of either one. The starting values that reactToState() compares against are
// taken from the register last, just before the first refresh().
ZeltoInventoryView::ZeltoInventoryView(ZeltoDemoRegister& store, ZeltoQuickNumbers* quickNumbers,
                                       ZeltoLocalFileChooser chooser, QWidget* parent)
    : QWidget(parent), m_register(store), m_quickNumbers(quickNumbers), m_chooser(std::move(chooser))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-local-inventory"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    // Header.
    auto* header = new QHBoxLayout;
    header->addWidget(heading(QStringLiteral("Inventario"), TextSize::largeTitle, this));
    header->addStretch(1);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_catalogSegment = new QPushButton(QStringLiteral("Catálogo"), this);
    m_historySegment = new QPushButton(QStringLiteral("Movimientos"), this);
    // A button group is exclusive by default, so checking one segment unchecks the other, both on
    // a click and when setSection() does it from code.
    auto* segmentGroup = new QButtonGroup(this);
    for (QPushButton* segment : {m_catalogSegment, m_historySegment}) {
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segmentGroup->addButton(segment);
        segments->addWidget(segment);
    }
    // Each segment says its own view; what they choose between is their
    // description.
    for (QPushButton* segment : {m_catalogSegment, m_historySegment})
        segment->setAccessibleDescription(QStringLiteral("Vista de inventario"));
    ZeltoAccessibility::identify(m_catalogSegment, QStringLiteral("zelto-local-inventory-catalog"));
    ZeltoAccessibility::identify(m_historySegment, QStringLiteral("zelto-local-inventory-history"));
    m_catalogSegment->setChecked(true);
    header->addLayout(segments);
    m_newButton = prominentButton(QStringLiteral("Nuevo artículo"), this);
    m_newButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    ZeltoAccessibility::identify(m_newButton, QStringLiteral("zelto-local-inventory-new"));
    header->addWidget(m_newButton);
    m_actionsButton = new QToolButton(this);
    m_actionsButton->setText(QStringLiteral("…"));
    m_actionsButton->setPopupMode(QToolButton::InstantPopup);
    ZeltoAccessibility::identify(m_actionsButton, QStringLiteral("zelto-local-inventory-actions"),
                                 QStringLiteral("Acciones de inventario"));
    auto* actions = new QMenu(m_actionsButton);
    m_editAction = actions->addAction(QStringLiteral("Editar artículo"));
    m_movementAction = actions->addAction(QStringLiteral("Registrar movimiento"));
    m_deleteAction = actions->addAction(QStringLiteral("Eliminar artículo"));
    m_actionsButton->setMenu(actions);
    header->addWidget(m_actionsButton);
    m_exportButton = new QPushButton(QStringLiteral("Exportar CSV"), this);
    m_exportButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_exportButton->setToolTip(QStringLiteral("Exportar los resultados del inventario a CSV"));
    m_exportButton->setAutoDefault(false);
    ZeltoAccessibility::identify(m_exportButton, QStringLiteral("zelto-local-inventory-export"));
    header->addWidget(m_exportButton);
    column->addLayout(header);

    m_summary = new ZeltoInventorySummaryView({}, this);
    column->addWidget(m_summary);
    m_search = new ZeltoLocalOperationSearch(m_query, QStringLiteral("Buscar producto, SKU o código"),
                                             QStringLiteral("zelto-local-inventory-search"), this);
    column->addWidget(m_search);

    m_sections = new QStackedWidget(this);
    column->addWidget(m_sections, 1);

    // Catalog section.
    auto* catalog = new QWidget(m_sections);
    auto* catalogColumn = new QVBoxLayout(catalog);
    catalogColumn->setContentsMargins(0, 0, 0, 0);
    catalogColumn->setSpacing(10);
    auto* filters = new QHBoxLayout;
    filters->setSpacing(10);
    m_categoryPicker = new QComboBox(catalog);
    ZeltoAccessibility::identify(m_categoryPicker, QStringLiteral("zelto-local-inventory-category"),
                                 QStringLiteral("Categoría"));
    m_kindPicker = new QComboBox(catalog);
    ZeltoAccessibility::identify(m_kindPicker, QStringLiteral("zelto-local-inventory-kind"),
                                 QStringLiteral("Tipo de artículo"));
    // Added without data on purpose: the handler below reads an invalid value as "no filter". The
    // positions matter too, since refreshCatalog() selects 0 for no filter, 1 for products and 2
    // for services by number.
    m_kindPicker->addItem(QStringLiteral("Productos y servicios"));
    m_kindPicker->addItem(QStringLiteral("Productos"), QString::fromLatin1(rawValue(ZeltoInventoryProductKind::product)));
    m_kindPicker->addItem(QStringLiteral("Servicios"), QString::fromLatin1(rawValue(ZeltoInventoryProductKind::service)));
    m_stockPicker = new QComboBox(catalog);
    ZeltoAccessibility::identify(m_stockPicker, QStringLiteral("zelto-local-inventory-stock"),
                                 QStringLiteral("Existencias"));
    // Each entry carries its enumerator as data, and refreshCatalog() finds the current one
    // through that data. The order of the list can therefore change without touching the rest.
    for (const ZeltoLocalInventoryFilter::Stock stock : ZeltoLocalInventoryFilter::kStockCases)
        m_stockPicker->addItem(title(stock), int(stock));
    for (QComboBox* picker : {m_categoryPicker, m_kindPicker, m_stockPicker})
        filters->addWidget(picker);
    filters->addStretch(1);
    catalogColumn->addLayout(filters);

    auto* firstRow = new QHBoxLayout;
    firstRow->setSpacing(10);
    m_resultCount = secondaryLine(QString(), catalog);
    ZeltoAccessibility::identify(m_resultCount, QStringLiteral("zelto-local-inventory-result-count"));
    firstRow->addWidget(m_resultCount);
    firstRow->addStretch(1);
    m_selectResults = new QPushButton(QStringLiteral("Seleccionar resultados"), catalog);
    m_selectResults->setAutoDefault(false);
    ZeltoAccessibility::identify(m_selectResults, QStringLiteral("zelto-local-inventory-select-results"));
    firstRow->addWidget(m_selectResults);
    catalogColumn->addLayout(firstRow);
    m_selectionRow = new QWidget(catalog);
    auto* secondRow = new QHBoxLayout(m_selectionRow);
    secondRow->setContentsMargins(0, 0, 0, 0);
    secondRow->setSpacing(10);
    m_selectedCount = label(QString(), TextSize::callout, true, m_selectionRow);
    secondRow->addWidget(m_selectedCount);
    QPushButton* assign = prominentButton(QStringLiteral("Asignar tratamiento fiscal"), m_selectionRow);
    ZeltoAccessibility::identify(assign, QStringLiteral("zelto-local-inventory-assign-tax"));
    secondRow->addWidget(assign);
    auto* clear = new QPushButton(QStringLiteral("Limpiar selección"), m_selectionRow);
    clear->setAutoDefault(false);
    ZeltoAccessibility::identify(clear, QStringLiteral("zelto-local-inventory-clear-selection"));
    secondRow->addWidget(clear);
    secondRow->addStretch(1);
    catalogColumn->addWidget(m_selectionRow);
    m_selectionFailureLabel = failureLabel(catalog);
    ZeltoAccessibility::identify(m_selectionFailureLabel, QStringLiteral("zelto-local-inventory-selection-failure"));
    catalogColumn->addWidget(m_selectionFailureLabel);
    m_noticeLabel = secondaryLine(QString(), catalog);
    ZeltoAccessibility::identify(m_noticeLabel, QStringLiteral("zelto-local-inventory-notice"));
    catalogColumn->addWidget(m_noticeLabel);

    m_catalogContent = new QStackedWidget(catalog);
    QLabel* emptyTitle = nullptr;
    QWidget* catalogEmpty = emptyState(QStringLiteral("Sin productos ni servicios"), QStringLiteral(" "), nullptr,
                                       m_catalogContent, &emptyTitle);
    // emptyState() hands out only the title label, so the text below it is taken as the second
    // label found inside. value(1) gives null when there are fewer than two, hence the null tests
    // wherever this label is used.
    m_catalogEmptyText = catalogEmpty->findChildren<QLabel*>().value(1);
    ZeltoAccessibility::identify(catalogEmpty, QStringLiteral("zelto-local-inventory-empty"));
    // Pages are switched by number, so the order of insertion counts: the empty state must be page
    // 0 and the table page 1. The history stack follows the same order, and m_sections holds the
    // catalog at 0 and the history at 1.
    m_catalogContent->addWidget(catalogEmpty);
    m_model = new ZeltoInventoryTableModel(this);
    m_table = ZeltoInventoryTable::make(m_model, article, QStringLiteral("zelto-local-inventory-table"), m_catalogContent);
    // The filter sits on the viewport and not on the table, because fitColumns() divides the
    // viewport's width. That width also changes when a vertical scroll bar appears while the table
    // itself keeps its size.
    m_table->viewport()->installEventFilter(this);
    auto* quickCell = new ZeltoQuickNumberInventoryCell(m_table);
    m_table->setItemDelegateForColumn(quickNumber, quickCell);
    m_table->setItemDelegateForColumn(stockColumn, new ZeltoStockCellDelegate(m_table));
    m_catalogContent->addWidget(m_table);
    catalogColumn->addWidget(m_catalogContent, 1);
    m_sections->addWidget(catalog);

    // History section.
    m_historyContent = new QStackedWidget(m_sections);
    QWidget* historyEmpty = emptyState(QStringLiteral("Aún no hay movimientos"),
                                       QStringLiteral("Las entradas y salidas registradas aparecerán aquí."), nullptr,
                                       m_historyContent, &m_historyEmptyTitle);
    m_historyEmptyText = historyEmpty->findChildren<QLabel*>().value(1);
    ZeltoAccessibility::identify(historyEmpty, QStringLiteral("zelto-local-inventory-history-empty"));
    m_historyContent->addWidget(historyEmpty);
    m_history = zeltoTable<QTableWidget>(0, 6, m_historyContent);
    ZeltoAccessibility::identify(m_history, QStringLiteral("zelto-local-inventory-history-table"), QStringLiteral("Movimientos"));
    m_history->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Producto"),
                                          QStringLiteral("Movimiento"), QStringLiteral("Existencia"),
                                          QStringLiteral("Motivo"), QStringLiteral("Costo de entrada")});
    m_history->verticalHeader()->hide();
    m_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_history->setSelectionMode(QAbstractItemView::NoSelection);
    m_history->setWordWrap(false);
    // Product and reason hold free text and share the remaining width; the other columns keep the
    // fixed widths set below.
    m_history->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_history->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    m_history->setColumnWidth(0, 150);
    m_history->setColumnWidth(2, 120);
    m_history->setColumnWidth(3, 110);
    m_history->setColumnWidth(5, 130);
    m_historyContent->addWidget(m_history);
    m_sections->addWidget(m_historyContent);

    connect(m_catalogSegment, &QPushButton::clicked, this, [this] { setSection(Section::catalog); });
    connect(m_historySegment, &QPushButton::clicked, this, [this] { setSection(Section::history); });
    connect(m_newButton, &QPushButton::clicked, this, [this] { setSheet(Sheet{Sheet::Kind::create, {}}); });
    connect(m_editAction, &QAction::triggered, this, [this] {
        if (const std::optional<ZeltoProduct> product = selectedProduct())
            setSheet(Sheet{Sheet::Kind::edit, {*product}});
    });
    connect(m_movementAction, &QAction::triggered, this, [this] {
        // The article is looked up when the action fires, not when the menu was built. The stock
        // test repeats the rule by which refreshHeader() enables the action: an article whose
        // stock isn't tracked has nothing to move.
        if (const std::optional<ZeltoProduct> product = selectedProduct(); product && product->stock)
            setSheet(Sheet{Sheet::Kind::movement, {*product}});
    });
    connect(m_deleteAction, &QAction::triggered, this, [this] {
        if (const std::optional<ZeltoProduct> product = selectedProduct())
            requestRemoval(*product);
    });
    connect(m_exportButton, &QPushButton::clicked, this, &ZeltoInventoryView::exportCSV);
    connect(m_search, &ZeltoLocalOperationSearch::queryChanged, this, [this](const QString& query) {
        m_query = query;
        refresh();
    });
    // activated is emitted for a choice by the user and not for an index set from code. That lets
    // refreshCatalog() put the pickers in line with the filter without coming back through these
    // handlers, which would refresh again.
    connect(m_categoryPicker, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_categoryPicker->itemData(index);
        setCategory(value.isValid() ? std::optional(value.toString()) : std::nullopt);
    });
    connect(m_kindPicker, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_kindPicker->itemData(index);
        setKind(value.isValid() ? fromRaw<ZeltoInventoryProductKind>(value.toString().toStdString()) : std::nullopt);
    });
    connect(m_stockPicker, &QComboBox::activated, this, [this](int index) {
        setStock(ZeltoLocalInventoryFilter::Stock(m_stockPicker->itemData(index).toInt()));
    });
    connect(m_selectResults, &QPushButton::clicked, this, &ZeltoInventoryView::toggleResults);
    connect(assign, &QPushButton::clicked, this, &ZeltoInventoryView::assignTax);
    connect(clear, &QPushButton::clicked, this, [this] { updateSelection({}); });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Changes made by the view itself, through new rows or syncTableSelection(), are not
        // choices of the user. Without this test they would be read back into m_selection and
        // start another round.
        if (m_syncingSelection)
            return;
        std::set<QString> shown;
        for (const QModelIndex& row : m_table->selectionModel()->selectedRows())
            shown.insert(m_model->product(row.row()).id);
        selectInTable(shown);
    });
    connect(quickCell, &ZeltoQuickNumberInventoryCell::editRequested, this, [this](const QModelIndex& index) {
        // product() checks no range, so a row beyond the current list is turned away here before
        // the article is copied into the sheet.
        if (index.row() < m_model->rowCount())
            setSheet(Sheet{Sheet::Kind::quickNumber, {m_model->product(index.row())}});
    });
    connect(&m_register, &ZeltoDemoRegister::stateChanged, this, &ZeltoInventoryView::reactToState);
    if (m_quickNumbers)
        connect(m_quickNumbers, &ZeltoQuickNumbers::changed, this, &ZeltoInventoryView::refreshCatalog);

    // Numbers whose article left the catalog while their removal failed
    // (or in another copy of the program) are freed here, in one write.
    if (m_quickNumbers) {
        std::set<QString> ids;
        for (const ZeltoProduct& product : m_register.state().catalog)
            ids.insert(product.id);
        try {
            m_quickNumbers->removeAbsent(ids, m_register.quickNumberScope());
        } catch (const std::exception&) {
            // An unreadable store stays as it is; its numbers show as none.
        }
    }

    // reactToState() works by comparing with these three remembered values. They must be filled
    // before the first refresh() as well, because the category picker takes its entries from
    // m_categories.
    for (const ZeltoProduct& product : m_register.state().catalog)
        m_catalogIDs.push_back(product.id);
    m_categories = ZeltoLocalInventoryFilter::categories(m_register.state().catalog);
    m_couldAssignTax = m_register.canAssignInventoryTax();
    refresh();
}

ZeltoInventoryView::~ZeltoInventoryView() = default;

// Checks the segment too, so a call from code shows the same state as a click. The query and the
// selection are left alone: one query serves both sections, and the chosen articles are still
// chosen on the way back from the history.
void ZeltoInventoryView::setSection(Section section)
{
    m_section = section;
    (section == Section::catalog ? m_catalogSegment : m_historySegment)->setChecked(true);
    refresh();
}

// Stores the query and refreshes by itself, so the result doesn't depend on whether the search
// field signals a text set from code.
void ZeltoInventoryView::setQuery(const QString& query)
{
    m_query = query;
    m_search->setQuery(query);
    refresh();
}

void ZeltoInventoryView::setCategory(const std::optional<QString>& category)
{
    m_filter.category = category;
    refresh();
}

void ZeltoInventoryView::setKind(const std::optional<ZeltoInventoryProductKind>& kind)
{
    m_filter.kind = kind;
    refresh();
}

void ZeltoInventoryView::setStock(ZeltoLocalInventoryFilter::Stock stock)
{
    m_filter.stock = stock;
    refresh();
}

// Accepts or refuses the set as a whole. Exactly kSelectionLimit ids pass; one more leaves the
// earlier selection as it was and sets the failure text. The table may already show the refused
// rows at that moment, so syncTableSelection() runs in both cases and brings it back to
// m_selection.
void ZeltoInventoryView::updateSelection(const std::set<QString>& ids)
{
    if (ids.size() > size_t(kSelectionLimit)) {
        m_selectionFailure = QStringLiteral("Selecciona hasta %1 productos o servicios por operación.")
                                 .arg(kSelectionLimit);
    } else {
        m_selection = ids;
        m_selectionFailure.reset();
    }
    refreshStatus();
    syncTableSelection();
    refreshHeader();
}

// The table knows only the rows that pass the filters, so its selection can't simply replace
// m_selection. Chosen ids that are hidden are kept, and the visible ones follow the table. With A
// and B chosen, B and C visible and the user picking only C, the result is A and C: A survives
// because it is hidden, B goes because it was deselected.
void ZeltoInventoryView::selectInTable(const std::set<QString>& shown)
{
    std::set<QString> next;
    std::set<QString> visible;
    for (const ZeltoProduct* product : m_visible)
        visible.insert(product->id);
    for (const QString& id : m_selection)
        if (!visible.contains(id))
            next.insert(id);
    for (const QString& id : shown)
        if (visible.contains(id))
            next.insert(id);
    updateSelection(next);
}

// Adds all results unless they are all chosen already, in which case it removes them. With A and B
// visible and A and X chosen, the first press gives A, B, X and the second leaves X, which the
// filters hide. The result passes through updateSelection(), so the limit applies here too.
void ZeltoInventoryView::toggleResults()
{
    bool allSelected = true;
    for (const ZeltoProduct* product : m_visible)
        allSelected = allSelected && m_selection.contains(product->id);
    std::set<QString> next = m_selection;
    for (const ZeltoProduct* product : m_visible) {
        if (allSelected)
            next.erase(product->id);
        else
            next.insert(product->id);
    }
    updateSelection(next);
}

// Collects the articles from the whole catalog and not from the visible rows, because the
// selection may include some that the filters hide. They reach the sheet in catalog order.
void ZeltoInventoryView::assignTax()
{
    std::vector<ZeltoProduct> products;
    for (const ZeltoProduct& product : m_register.state().catalog)
        if (m_selection.contains(product.id))
            products.push_back(product);
    // Fewer articles than chosen ids means that some id is no longer in the catalog: 3 chosen and
    // 2 found opens no sheet. The comparison of sizes relies on an id appearing once in the
    // catalog.
    if (products.size() != m_selection.size()) {
        m_selectionFailure = QStringLiteral("Algunos artículos de la selección ya no están en el catálogo.");
        refreshStatus();
        return;
    }
    m_notice.reset();
    refreshStatus();
    setSheet(Sheet{Sheet::Kind::tax, std::move(products)});
}

// Gives an article only when exactly one is chosen and it is among the visible rows; a single
// choice hidden by a filter gives none, which disables the article actions. It returns a copy, so
// the caller can keep it after m_visible has been rebuilt.
std::optional<ZeltoProduct> ZeltoInventoryView::selectedProduct() const
{
    if (m_selection.size() != 1)
        return std::nullopt;
    for (const ZeltoProduct* product : m_visible)
        if (product->id == *m_selection.begin())
            return *product;
    return std::nullopt;
}

// Walks the stored list backwards, so the movement stored last comes first. An empty query matches
// all of them; otherwise the product name or the reason must contain the trimmed text. A state
// without a movement list gives the same empty result as an empty list.
std::vector<ZeltoInventoryMovement> ZeltoInventoryView::visibleMovements() const
{
    std::vector<ZeltoInventoryMovement> shown;
    const QString trimmed = ZeltoLocalText::trimmed(m_query);
    const std::optional<std::vector<ZeltoInventoryMovement>>& movements = m_register.state().inventoryMovements;
    if (!movements)
        return shown;
    for (auto movement = movements->rbegin(); movement != movements->rend(); ++movement)
        if (trimmed.isEmpty() || ZeltoText::contains(movement->productName, trimmed)
            || ZeltoText::contains(movement->input.reason, trimmed))
            shown.push_back(*movement);
    return shown;
}

void ZeltoInventoryView::reactToState()
{
    const ZeltoDemoState& state = m_register.state();
    std::vector<QString> categories = ZeltoLocalInventoryFilter::categories(state.catalog);
    if (categories != m_categories) {
        m_categories = std::move(categories);
        // A filter on a category that no longer exists has to go. The picker would fall back to
        // its first entry, "Todas las categorías", while the filter went on narrowing the table by
        // the old name.
        if (m_filter.category && std::find(m_categories.begin(), m_categories.end(), *m_filter.category)
                                     == m_categories.end())
            m_filter.category.reset();
    }
    std::vector<QString> ids;
    ids.reserve(state.catalog.size());
    for (const ZeltoProduct& product : state.catalog)
        ids.push_back(product.id);
    if (ids != m_catalogIDs) {
        m_catalogIDs = std::move(ids);
        const std::set<QString> present(m_catalogIDs.begin(), m_catalogIDs.end());
        // Ids that have left the catalog are dropped from the selection before refresh() reads it.
        // If they stayed, they would add to the count shown and make assignTax() refuse the whole
        // selection.
        std::erase_if(m_selection, [&](const QString& id) { return !present.contains(id); });
    }
    refresh();
    const bool canAssign = m_register.canAssignInventoryTax();
    // A change of this right in either direction empties the selection. It runs after refresh()
    // because updateSelection() puts the ids into the table by the positions in m_visible, which
    // must be current by then.
    if (canAssign != m_couldAssignTax) {
        m_couldAssignTax = canAssign;
        updateSelection({});
    }
}

// refreshHeader() comes last, since the export button and the article actions depend on the
// m_visible that refreshCatalog() has just built. While the history is on show, m_visible keeps
// the rows of the last catalog refresh.
void ZeltoInventoryView::refresh()
{
    const bool catalog = m_section == Section::catalog;
    m_sections->setCurrentIndex(catalog ? 0 : 1);
    m_summary->setVisible(catalog);
    m_search->field()->setPlaceholderText(catalog ? QStringLiteral("Buscar producto, SKU o código")
                                                  : QStringLiteral("Buscar producto o motivo"));
    if (catalog)
        refreshCatalog();
    else
        refreshHistory();
    refreshHeader();
}

void ZeltoInventoryView::refreshCatalog()
{
    // The quick number store signals straight to this method, even while the history is on show.
    // Nothing is lost by leaving here, because returning to the catalog goes through setSection()
    // and refreshes it.
    if (m_section != Section::catalog)
        return;
    const ZeltoDemoState& state = m_register.state();
    m_summary->setSummary(ZeltoInventorySummary::of(state.catalog));
    // The prepared catalog is reused while it still belongs to the register's current one, so
    // typing a query or changing a filter doesn't prepare it again. m_visible points into it and
    // is filled again just below, before anything reads the list.
    if (!m_prepared || !m_prepared->isOf(state.catalog))
        m_prepared = std::make_shared<const ZeltoLocalInventoryFilter::Prepared>(state.catalog);
    ZeltoLocalInventoryFilter filter = m_filter;
    filter.query = m_query;
    m_visible = filter.apply(*m_prepared);

    {
        // Clearing and refilling moves the current index several times, so the picker's signals
        // are held back until it is done. The braces end the block right after the final index is
        // set.
        const QSignalBlocker block(m_categoryPicker);
        m_categoryPicker->clear();
        m_categoryPicker->addItem(QStringLiteral("Todas las categorías"));
        for (const QString& name : m_categories)
            m_categoryPicker->addItem(name, name);
        // findData() gives -1 for a name that isn't listed; the lower bound of 0 turns that into
        // the entry for all categories.
        m_categoryPicker->setCurrentIndex(m_filter.category ? std::max(0, m_categoryPicker->findData(*m_filter.category))
                                                            : 0);
    }
    m_kindPicker->setCurrentIndex(!m_filter.kind ? 0 : (*m_filter.kind == ZeltoInventoryProductKind::product ? 1 : 2));
    m_stockPicker->setCurrentIndex(m_stockPicker->findData(int(m_filter.stock)));

    // New rows can disturb the table's selection. The flag keeps that from being taken for the
    // user's choice; the real selection is applied again at the end, once the rows are in place.
    m_syncingSelection = true;
    m_model->setRows(m_prepared, m_visible, m_quickNumbers, m_register.quickNumberScope(), m_register.canManageInventory());
    m_syncingSelection = false;
    // Comes after setRows(), because the widths are measured on the new headings and cells.
    fitColumns();
    m_catalogContent->setCurrentIndex(m_visible.empty() ? 0 : 1);
    if (m_catalogEmptyText)
        m_catalogEmptyText->setText(state.catalog.empty()
                                        ? QStringLiteral("Los artículos registrados aparecen aquí.")
                                        : QStringLiteral("Cambia la búsqueda o los filtros de inventario."));
    refreshStatus();
    syncTableSelection();
}

bool ZeltoInventoryView::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport already has its new width when the resize event arrives, so the columns can be
    // fitted at once. The event is then passed on, and the table still handles it itself.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

void ZeltoInventoryView::fitColumns()
{
    // The columns of a width of their own: their ideal width while there is
    // room, and never less than their minimum or than what their heading and
    // cells show; the article and the category take the rest.
    struct Width {
        Column column;
        int minimum;
        int ideal;
    };
    static constexpr std::array<Width, 6> kWidths{{{sku, 76, 110},
                                                    {quickNumber, 94, 108},
                                                    {kindColumn, 68, 85},
                                                    {stockColumn, 89, 110},
                                                    {price, 82, 104},
                                                    {tax, 85, 113}}};
    // Below this the article's name is cut to a word or two.
    constexpr int kArticleRoom = 160;
    const QHeaderView* header = m_table->horizontalHeader();
    // sizeHintForColumn() is public in QAbstractItemView but protected in QTableView, so it is
    // called through the base type. The call is virtual and still runs the table's own
    // measurement.
    const auto* view = static_cast<const QAbstractItemView*>(m_table);
    const auto needs = [&](Column column) {
        return std::max(header->sectionSizeHint(column), view->sizeHintForColumn(column));
    };

    const int room = m_table->viewport()->width();
    std::array<int, kWidths.size()> needed{};
    int ideal = 0;
    for (size_t index = 0; index < kWidths.size(); ++index) {
        // What a column needs wins over both listed widths. If a SKU needs 130, the column counts
        // as 130 in needed and in the ideal sum, although its ideal is 110; if it needs 60, the
        // minimum of 76 applies.
        needed[index] = std::max(kWidths[index].minimum, needs(kWidths[index].column));
        ideal += std::max(kWidths[index].ideal, needed[index]);
    }
    // With room for both, the two share what is left evenly; short of it,
    // each other column gives up what its heading and cells do not use, and
    // the category keeps only what it shows.
    const bool roomy = room - ideal >= 2 * kArticleRoom;
    int used = 0;
    for (size_t index = 0; index < kWidths.size(); ++index) {
        const int chosen = roomy ? std::max(kWidths[index].ideal, needed[index]) : needed[index];
        m_table->setColumnWidth(kWidths[index].column, chosen);
        used += chosen;
    }
    // If no column needs more than its listed widths, the ideals add up to 630 and the minimums to
    // 494. A room of 1000 leaves 370, enough for two shares of 160, so the category gets 185 and
    // the article the rest. A room of 800 leaves only 170, so the minimums apply, 306 remain and
    // the category gets what it needs up to 153. The lower bound covers a viewport narrower than
    // the fixed columns.
    const int rest = std::max(0, room - used);
    m_table->setColumnWidth(category, roomy ? rest / 2 : std::min(needs(category), rest / 2));
}

void ZeltoInventoryView::refreshStatus()
{
    m_resultCount->setText(count(int64_t(m_visible.size()), QStringLiteral("resultado"),
                                 QStringLiteral("resultados")));
    const bool canAssign = m_register.canAssignInventoryTax();
    bool allSelected = true;
    for (const ZeltoProduct* product : m_visible)
        allSelected = allSelected && m_selection.contains(product->id);
    m_selectResults->setVisible(canAssign);
    // With no results the loop above leaves allSelected true, so the second test is what keeps the
    // button from offering to deselect nothing.
    m_selectResults->setText(allSelected && !m_visible.empty() ? QStringLiteral("Desmarcar resultados")
                                                               : QStringLiteral("Seleccionar resultados"));
    m_selectResults->setEnabled(!m_visible.empty());
    // The row depends on the whole selection, not on the results, so it stays visible with its
    // count when the filters hide the chosen articles.
    m_selectionRow->setVisible(canAssign && !m_selection.empty());
    m_selectedCount->setText(count(int64_t(m_selection.size()), QStringLiteral("seleccionado"),
                                   QStringLiteral("seleccionados")));
    showFailure(m_selectionFailureLabel, m_selectionFailure.value_or(QString()));
    m_noticeLabel->setText(m_notice.value_or(QString()));
    m_noticeLabel->setVisible(m_notice.has_value());
}

// A missing right hides a control, while a missing article only disables it. Deletion has a right
// of its own inside the menu, so a user who can manage the inventory may see the menu without that
// entry.
void ZeltoInventoryView::refreshHeader()
{
    const bool catalog = m_section == Section::catalog;
    const bool canManage = m_register.canManageInventory();
    m_newButton->setVisible(catalog && canManage);
    m_actionsButton->setVisible(catalog && canManage);
    m_exportButton->setVisible(catalog);
    m_exportButton->setEnabled(!m_visible.empty());
    const std::optional<ZeltoProduct> selected = selectedProduct();
    m_editAction->setEnabled(selected.has_value());
    // Tests that a stock exists, not its amount: an article tracked at 0 can still receive a
    // movement.
    m_movementAction->setEnabled(selected && selected->stock);
    m_deleteAction->setVisible(m_register.canDeleteInventory());
    m_deleteAction->setEnabled(selected.has_value());
}

void ZeltoInventoryView::syncTableSelection()
{
    // Outside the catalog section the model may lag behind the register, so its rows are not
    // touched. The next refreshCatalog() ends by calling this method again.
    if (m_section != Section::catalog)
        return;
    QItemSelection rows;
    const int last = m_model->columnCount() - 1;
    int start = -1;
    // Gathers neighbouring chosen rows into one range each, and runs one step past the last row so
    // that a range reaching the end is closed too. With five rows and 1, 2 and 4 chosen, row 3
    // closes the range 1 to 2 and the extra step at 5 closes 4 to 4. Rows here are positions in
    // m_visible, which must match those in the model.
    for (int row = 0; row <= int(m_visible.size()); ++row) {
        const bool selected = row < int(m_visible.size()) && m_selection.contains(m_visible[size_t(row)]->id);
        if (selected && start < 0)
            start = row;
        if (!selected && start >= 0) {
            rows.select(m_model->index(start, 0), m_model->index(row - 1, last));
            start = -1;
        }
    }
    // The selection model signals the change before select() returns, so the flag has to be set
    // around the call. updateSelection() can itself be running inside that signal's handler, and
    // the flag is what stops the recursion.
    m_syncingSelection = true;
    m_table->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    m_syncingSelection = false;
}

void ZeltoInventoryView::refreshHistory()
{
    const std::vector<ZeltoInventoryMovement> movements = visibleMovements();
    const QString trimmed = ZeltoLocalText::trimmed(m_query);
    if (movements.empty()) {
        if (trimmed.isEmpty()) {
            m_historyEmptyTitle->setText(QStringLiteral("Aún no hay movimientos"));
            if (m_historyEmptyText)
                m_historyEmptyText->setText(QStringLiteral("Las entradas y salidas registradas aparecerán aquí."));
        } else {
            m_historyEmptyTitle->setText(QStringLiteral("Sin resultados para “%1”").arg(trimmed));
            if (m_historyEmptyText)
                m_historyEmptyText->setText(QStringLiteral("Revisa la ortografía o intenta una nueva búsqueda."));
        }
        m_historyContent->setCurrentIndex(0);
        return;
    }
    m_historyContent->setCurrentIndex(1);
    // Sets the number of rows first, since setItem() only fills cells that exist. The table owns
    // its items, so a shorter list deletes the surplus ones and setItem() deletes the one it
    // replaces.
    m_history->setRowCount(int(movements.size()));
    const QFont digits = digitFont(m_history->font());
    auto cell = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        // Enabled and nothing more: the cell is drawn in normal colours but can be neither
        // selected nor edited.
        item->setFlags(Qt::ItemIsEnabled);
        return item;
    };
    int row = 0;
    for (const ZeltoInventoryMovement& movement : movements) {
        m_history->setItem(row, 0, cell(dayMonthTime(movement.createdAt)));
        m_history->setItem(row, 1, cell(movement.productName));
        m_history->setItem(row, 2, cell(directionTitle(movement.input.direction) + QStringLiteral(" · ")
                                        + groupedView(movement.input.quantity)));
        QTableWidgetItem* stock = cell(groupedView(movement.before) + QStringLiteral(" → ") + groupedView(movement.after));
        stock->setFont(digits);
        m_history->setItem(row, 3, stock);
        QTableWidgetItem* reason = cell(movement.input.reason);
        reason->setToolTip(movement.input.reason);
        m_history->setItem(row, 4, reason);
        QTableWidgetItem* cost = cell(movement.input.unitCostCents
                                          ? ZeltoMoney::formatted(*movement.input.unitCostCents)
                                          : QString());
        cost->setFont(digits);
        m_history->setItem(row, 5, cost);
        ++row;
    }
}

// A request for the sheet already open replaces the stored value but leaves the dialog alone, so
// what has been typed in it stays. Any other request, or none at all, goes on to presentSheet(),
// which closes the current dialog. The comparison must come before the move, while both values are
// still there.
void ZeltoInventoryView::setSheet(std::optional<Sheet> sheet)
{
    const bool same = sheet && m_sheet && sheet->identity() == m_sheet->identity();
    m_sheet = std::move(sheet);
    if (same)
        return;
    presentSheet();
}

void ZeltoInventoryView::presentSheet()
{
    if (m_sheetDialog) {
        QDialog* old = m_sheetDialog;
        // Cleared before the old dialog is hidden: should that dialog still report that it
        // finished, its handler finds another current dialog and leaves the new m_sheet untouched.
        // deleteLater() allows for this method being reached from one of the dialog's own signals.
        m_sheetDialog = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (!m_sheet)
        return;
    QDialog* dialog = makeSheet(*m_sheet);
    m_sheetDialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // Only the current dialog may clear the sheet. One that has been replaced just deletes
        // itself.
        if (m_sheetDialog == dialog) {
            m_sheetDialog = nullptr;
            m_sheet.reset();
        }
        dialog->deleteLater();
    });
    // open() returns at once and the dialog runs modal to its window. Nothing can be read from it
    // here; the outcome arrives through finished.
    dialog->open();
}

// Creates the dialog for a sheet without showing it; this view becomes its parent. The edit,
// movement and quick number kinds read the first product, so their list must hold one, as it does
// where setSheet() is called above.
QDialog* ZeltoInventoryView::makeSheet(const Sheet& sheet)
{
    switch (sheet.kind) {
    case Sheet::Kind::create:
        return new ZeltoInventoryProductSheet(m_register, std::nullopt, m_chooser, this);
    case Sheet::Kind::edit:
        return new ZeltoInventoryProductSheet(m_register, sheet.products.front(), m_chooser, this);
    case Sheet::Kind::movement:
        return new ZeltoInventoryMovementSheet(m_register, sheet.products.front(), this);
    case Sheet::Kind::quickNumber: {
        // Copied because the function given to the editor runs later, when m_sheet may have been
        // replaced or cleared.
        const ZeltoProduct product = sheet.products.front();
        const ZeltoQuickNumberScope scope = m_register.quickNumberScope();
        std::optional<int64_t> assigned;
        if (m_quickNumbers)
            assigned = m_quickNumbers->number(product.id, scope);
        return new ZeltoQuickNumberEditor(
            product.name, assigned,
            [this, product](const QString& text) {
                // The register is asked before the store is touched, so a refusal thrown here
                // leaves the numbers as they were. The scope is read again when saving instead of
                // being carried over from the moment the editor opened.
                m_register.authorizeQuickNumberAssignment(product.id);
                if (!m_quickNumbers)
                    throw ZeltoError::storage(QString::fromUtf8(ZeltoQuickNumbers::kUnreadable));
                m_quickNumbers->save(text, product.id, product.name, m_register.quickNumberScope());
            },
            this);
    }
    case Sheet::Kind::tax:
        break;
    }
    // Kept apart from what the register reports: with 5 articles sent and 3 changed by the
    // treatment, the notice counts 5 as reviewed and 3 as updated.
    const size_t sent = sheet.products.size();
    std::set<QString> ids;
    for (const ZeltoProduct& product : sheet.products)
        ids.insert(product.id);
    return new ZeltoLocalInventoryTaxSheet(
        sheet.products,
        [this, ids, sent](const ZeltoLocalTaxTreatment& treatment) {
            // If the register throws here, none of the lines below run: the selection stays as it
            // was and no notice claims a result.
            const int64_t updated = m_register.assignInventoryTax(treatment, ids);
            m_notice = count(int64_t(sent), QStringLiteral("revisado"), QStringLiteral("revisados"))
                       + QStringLiteral(" · ")
                       + count(updated, QStringLiteral("actualizado"), QStringLiteral("actualizados"));
            m_selection.clear();
            m_selectionFailure.reset();
            refreshStatus();
            syncTableSelection();
            refreshHeader();
        },
        this);
}

void ZeltoInventoryView::requestRemoval(const ZeltoProduct& product)
{
    // The article is kept as a copy until the question is answered, since the catalog may change
    // while the box is open.
    m_removal = product;
    if (m_removalDialog)
        m_removalDialog->deleteLater();
    auto* dialog = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Eliminar este artículo?"),
                                   QStringLiteral("Se quitará ") + product.name
                                       + QStringLiteral(" del catálogo. Sus movimientos de inventario se conservarán."),
                                   QMessageBox::Cancel, this);
    dialog->setObjectName(QStringLiteral("zelto-local-inventory-delete-confirmation"));
    QPushButton* remove = dialog->addButton(QStringLiteral("Eliminar"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("zelto-local-inventory-delete-confirm"));
    dialog->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
    m_removalDialog = dialog;
    // The box closes itself before any handler of the button runs: its
    // outcome is read once it has finished.
    connect(dialog, &QMessageBox::finished, this, [this, dialog, remove] {
        dialog->deleteLater();
        // A box replaced by a later request must not decide about m_removal, which by then holds
        // the article of the new box.
        if (m_removalDialog != dialog)
            return;
        m_removalDialog = nullptr;
        // Only the delete button confirms. Any other way of closing the box, Escape included,
        // counts as a cancellation and forgets the article.
        if (dialog->clickedButton() == remove)
            confirmRemoval();
        else
            m_removal.reset();
    });
    dialog->open();
}

void ZeltoInventoryView::confirmRemoval()
{
    if (!m_removal)
        return;
    // Takes the article out of m_removal in the same step, so a second call finds nothing and
    // returns above.
    const ZeltoProduct product = *std::exchange(m_removal, std::nullopt);
    // The handler of the box has already cleared this pointer when it calls here. It is still set
    // when the method is called while the box is open, which then has to be closed.
    if (m_removalDialog) {
        QMessageBox* dialog = std::exchange(m_removalDialog, nullptr);
        dialog->hide();
        dialog->deleteLater();
    }
    // The register goes first. If it refuses, the method ends with the error alert, and both the
    // quick number and the selection are still as they were.
    try {
        m_register.deleteInventoryProduct(product.id);
    } catch (const std::exception& error) {
        showRemovalError(failureText(error));
        return;
    }
    const ZeltoQuickNumberScope scope = m_register.quickNumberScope();
    if (m_quickNumbers && m_quickNumbers->number(product.id, scope)) {
        try {
            // Saving an empty text gives the number up. A failure doesn't undo the deletion, which
            // has already happened; the constructor's removeAbsent() picks up what is left.
            m_quickNumbers->save(QString(), product.id, product.name, scope);
        } catch (const std::exception&) {
            // Freed the next time the screen opens.
        }
    }
    // Erasing an id that isn't there does nothing, so it makes no difference if reactToState() has
    // already dropped it after the register's change.
    m_selection.erase(product.id);
    refresh();
}

void ZeltoInventoryView::showRemovalError(const QString& message)
{
    // Holds the message for as long as the alert is open; the handler below clears it when the
    // alert closes.
    m_removalError = message;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("No se pudo eliminar el artículo"), message,
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("zelto-local-inventory-delete-error"));
    alert->addButton(QStringLiteral("Aceptar"), QMessageBox::RejectRole);
    m_removalErrorAlert = alert;
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        m_removalError.reset();
        alert->deleteLater();
    });
    alert->open();
}

void ZeltoInventoryView::exportCSV()
{
    // exportPath is a replaceable function of the chooser and may be unset. Then, as with an empty
    // result, there is nothing to do.
    if (m_visible.empty() || !m_chooser.exportPath)
        return;
    // What is listed at the moment of the press, in the order shown.
    m_export = ZeltoLocalInventoryCSV(m_visible);
    const std::optional<QString> path =
        m_chooser.exportPath(this, QString::fromLatin1(ZeltoLocalInventoryCSV::kFileName));
    // No path means that the user left the file dialog. The prepared export is then dropped below
    // without any message.
    if (path) {
        try {
            m_export->write(*path);
        } catch (const ZeltoFileError& error) {
            m_exportFailure = ZeltoFileFailure::reason(error);
        } catch (const std::exception& error) {
            m_exportFailure = failureText(error);
        }
    }
    // Reached after a cancelled, a successful and a failed export alike, because both handlers
    // above only note the reason and let the method go on.
    m_export.reset();
    if (!m_exportFailure)
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("No se pudo exportar el inventario"),
                                  *m_exportFailure, QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("zelto-local-inventory-export-error"));
    alert->addButton(QStringLiteral("Aceptar"), QMessageBox::RejectRole);
    m_exportFailureAlert = alert;
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        // The failure text lives as long as its alert. Clearing it here also matters for the next
        // export, which shows an alert whenever a text is present.
        m_exportFailure.reset();
        alert->deleteLater();
    });
    alert->open();
}
