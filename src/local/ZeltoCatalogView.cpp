#include "local/ZeltoCatalogView.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <QCollator>
#include <QEvent>
#include <QHideEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "entry/ZeltoCameraScanner.h"
#include "entry/ZeltoScanQuantityControl.h"
#include "local/engine/ZeltoLocalText.h"
#include "platform/ZeltoText.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoCatalogLayoutPicker.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"

namespace {

using ZeltoOperationWidgets::discard;
using ZeltoOperationWidgets::failureText;
using ZeltoOperationWidgets::styled;

const QString kNoMatch = QStringLiteral("El código no coincide con un producto ni con un pedido.");

// Side by side the two fields need the search's 205 pt, the gap and the code
// field's ideal 176 pt, plus the pane's side insets.
constexpr int kSideInset = 20;
constexpr int kSideBySideWidth = 205 + 8 + 176 + 2 * kSideInset;

// File-browser order: case ignored, runs of digits compared by value.
// Without a language of its own (the "C" locale) the collator would compare
// code units, so the business's locale orders instead.
const QCollator& naturalOrder()
{
    static const QCollator collator = [] {
        const QLocale system;
        QCollator made{system.language() == QLocale::C ? ZeltoMoney::locale() : system};
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

bool naturallyBefore(const QString& a, const QString& b)
{
    return naturalOrder().compare(a, b) < 0;
}

ZeltoCatalogItem itemOf(const ZeltoProduct& product, bool allowsOutOfStock)
{
    ZeltoCatalogItem item;
    item.allowsOutOfStock = allowsOutOfStock;
    item.id = product.id;
    item.name = product.name;
    item.sku = product.sku;
    item.price = ZeltoMoney::formatted(product.priceCents);
    item.isService = product.kind() == ZeltoInventoryProductKind::service;
    item.stock = item.isService ? std::nullopt : product.stock;
    if (product.image)
        item.image = ZeltoCatalogImageSource::local(*product.image);
    return item;
}

bool sameSearchKeys(const ZeltoProduct& a, const ZeltoProduct& b)
{
    return a.id == b.id && a.name == b.name && a.sku == b.sku && a.barcode == b.barcode;
}

QFrame* fieldFrame(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFixedHeight(36);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    return frame;
}

QToolButton* borderless(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLineEdit* plainField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    return field;
}

}  // namespace

ZeltoCatalogView::ZeltoCatalogView(std::vector<ZeltoProduct> products, std::vector<ZeltoOrderLine> orderLines,
                                   OnAdd onAdd, OnScannedProduct onScannedProduct, OnScannedOrder onScannedOrder,
                                   Action onQuickProduct, Action onQuickNumber, bool allowsOutOfStock,
                                   ZeltoSettingsStore& settings, bool uiTesting, QWidget* parent)
    : QWidget(parent),
      m_products(std::move(products)),
      m_orderLines(std::move(orderLines)),
      m_onAdd(std::move(onAdd)),
      m_onScannedProduct(std::move(onScannedProduct)),
      m_onScannedOrder(std::move(onScannedOrder)),
      m_onQuickProduct(std::move(onQuickProduct)),
      m_onQuickNumber(std::move(onQuickNumber)),
      m_allowsOutOfStock(allowsOutOfStock)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSideInset, 17, kSideInset, 14);
    column->setSpacing(13);

    auto* title = new QLabel(QStringLiteral("Catálogo"), this);
    title->setFont(styled(font(), 2.0, QFont::Bold));
    column->addWidget(title);

    auto* shortcuts = new QHBoxLayout;
    shortcuts->setSpacing(8);
    auto* quickProduct = new QPushButton(QStringLiteral("Producto rápido"), this);
    ZeltoAccessibility::identify(quickProduct, QStringLiteral("zelto-local-quick-product"),
                                 QStringLiteral("Producto rápido"));
    quickProduct->setAutoDefault(false);
    connect(quickProduct, &QPushButton::clicked, this, [this] {
        if (m_onQuickProduct)
            m_onQuickProduct();
    });
    auto* quickNumber = new QPushButton(QStringLiteral("Agregar por número"), this);
    ZeltoAccessibility::identify(quickNumber, QStringLiteral("zelto-quick-number-open"),
                                 QStringLiteral("Agregar por número"));
    quickNumber->setAutoDefault(false);
    quickNumber->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    quickNumber->setToolTip(QStringLiteral("Agregar por número (Ctrl+K)"));
    connect(quickNumber, &QPushButton::clicked, this, [this] {
        if (m_onQuickNumber)
            m_onQuickNumber();
    });
    for (QPushButton* button : {quickProduct, quickNumber})
        button->setFont(styled(font(), 0.95, QFont::Medium));
    shortcuts->addWidget(quickProduct);
    shortcuts->addWidget(quickNumber);
    shortcuts->addStretch(1);
    column->addLayout(shortcuts);

    m_searchControls = new QBoxLayout(QBoxLayout::LeftToRight);
    m_searchControls->setSpacing(8);
    m_searchControls->addWidget(buildSearchField(), 1);
    m_searchControls->addWidget(buildBarcodeField(), 0);
    column->addLayout(m_searchControls);

    // Catalog controls: tabs, result count, layout picker; subcategory tabs.
    auto* controls = new QVBoxLayout;
    controls->setSpacing(8);
    m_categoryRow = new QWidget(this);
    auto* firstRow = new QHBoxLayout(m_categoryRow);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(10);
    m_categoryTabs = new QScrollArea(m_categoryRow);
    ZeltoAccessibility::identify(m_categoryTabs, QStringLiteral("catalog-category"));
    m_categorySpacer = new QWidget(m_categoryRow);
    m_categorySpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_resultCount = new QLabel(m_categoryRow);
    m_resultCount->setObjectName(QStringLiteral("catalog-result-count"));
    m_resultCount->setForegroundRole(QPalette::PlaceholderText);
    m_resultCount->setFont(styled(font(), 0.95, QFont::Medium));
    m_layoutPicker = new ZeltoCatalogLayoutPicker(settings, uiTesting, m_categoryRow);
    connect(m_layoutPicker, &ZeltoCatalogLayoutPicker::useGridChanged, this, [this] { refreshContent(); });
    firstRow->addWidget(m_categoryTabs, 1);
    firstRow->addWidget(m_categorySpacer, 1);
    firstRow->addWidget(m_resultCount);
    firstRow->addWidget(m_layoutPicker);
    controls->addWidget(m_categoryRow);
    m_subcategoryTabs = new QScrollArea(this);
    ZeltoAccessibility::identify(m_subcategoryTabs, QStringLiteral("catalog-subcategory"));
    controls->addWidget(m_subcategoryTabs);
    for (QScrollArea* tabs : {m_categoryTabs, m_subcategoryTabs}) {
        tabs->setFrameShape(QFrame::NoFrame);
        tabs->setWidgetResizable(true);
        tabs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tabs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tabs->setFixedHeight(33);
    }
    column->addLayout(controls);

    m_notice = new QLabel(this);
    ZeltoAccessibility::identify(m_notice, QStringLiteral("zelto-local-scan-notice"));
    m_notice->setWordWrap(true);
    m_notice->setForegroundRole(QPalette::PlaceholderText);
    m_notice->setContentsMargins(9, 9, 9, 9);
    // Laid over the top of the products rather than above them, so that the
    // tiles stay where they are while it shows. Opaque, to be read there.
    m_notice->setAutoFillBackground(true);
    m_notice->setStyleSheet(QStringLiteral("QLabel { background: palette(window); border: 1px solid "
                                           "rgba(128, 128, 128, 90); border-radius: 8px; }"));
    m_notice->hide();

    m_content = new QStackedWidget(this);
    auto* empty = new QWidget(m_content);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setObjectName(QStringLiteral("catalog-empty-state"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setFont(styled(font(), 1.3, QFont::DemiBold));
    m_emptyDetail = new QLabel(empty);
    m_emptyDetail->setAlignment(Qt::AlignCenter);
    m_emptyDetail->setForegroundRole(QPalette::PlaceholderText);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptyDetail);
    emptyColumn->addStretch(1);
    m_items = new ZeltoCatalogItemsView(
        [this](const ZeltoCatalogItem& item) {
            const auto product = std::find_if(m_products.begin(), m_products.end(),
                                              [&](const ZeltoProduct& candidate) { return candidate.id == item.id; });
            if (product == m_products.end() || !m_onAdd)
                return;
            const ZeltoProduct chosen = *product;
            m_onAdd(chosen);
        },
        settings, uiTesting, m_content);
    m_content->addWidget(empty);
    m_content->addWidget(m_items);
    column->addWidget(m_content, 1);

    m_categoryStrip.area = m_categoryTabs;
    m_subcategoryStrip.area = m_subcategoryTabs;
    takeAllProducts();
    takeOrder(false);
    refreshAll();
    layoutSearchControls();
}

QWidget* ZeltoCatalogView::buildSearchField()
{
    m_searchFrame = fieldFrame(this);
    m_searchFrame->setObjectName(QStringLiteral("catalog-search-field"));
    m_searchFrame->setMinimumWidth(205);
    auto* row = static_cast<QHBoxLayout*>(m_searchFrame->layout());
    auto* icon = new QLabel(QStringLiteral("⌕"), m_searchFrame);
    icon->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(icon);
    m_search = plainField(QStringLiteral("Buscar producto por nombre o SKU"), m_searchFrame);
    ZeltoAccessibility::identify(m_search, QStringLiteral("catalog-search"),
                                 QStringLiteral("Buscar producto por nombre o SKU"));
    m_search->installEventFilter(this);
    row->addWidget(m_search, 1);
    m_clearSearch = borderless(QStringLiteral("✕"), m_searchFrame);
    m_clearSearch->setObjectName(QStringLiteral("catalog-search-clear"));
    ZeltoAccessibility::label(m_clearSearch, QStringLiteral("Borrar búsqueda"));
    m_clearSearch->setToolTip(QStringLiteral("Borrar búsqueda"));
    m_clearSearch->hide();
    row->addWidget(m_clearSearch);
    auto* focusSearch = borderless(QStringLiteral("Ctrl+F"), m_searchFrame);
    ZeltoAccessibility::label(focusSearch, QStringLiteral("Buscar productos"));
    focusSearch->setToolTip(QStringLiteral("Buscar productos (Ctrl+F)"));
    focusSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    row->addWidget(focusSearch);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clearSearch->setVisible(!text.isEmpty());
        refreshContent();
        refreshNotice();
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { scan(Field::search); });
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_search->setFocus();
    });
    connect(focusSearch, &QToolButton::clicked, this, [this] { m_search->setFocus(); });
    return m_searchFrame;
}

QWidget* ZeltoCatalogView::buildBarcodeField()
{
    m_barcodeFrame = fieldFrame(this);
    m_barcodeFrame->setObjectName(QStringLiteral("catalog-scan-field"));
    m_barcodeFrame->setMinimumWidth(160);
    m_barcodeFrame->setMaximumWidth(220);
    auto* row = static_cast<QHBoxLayout*>(m_barcodeFrame->layout());
    // Five parts share at most 220 points: tighter than the search field.
    row->setSpacing(4);
    auto* icon = new QLabel(QStringLiteral("▥"), m_barcodeFrame);
    icon->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(icon);
    m_barcode = plainField(QStringLiteral("Escanear código"), m_barcodeFrame);
    ZeltoAccessibility::identify(m_barcode, QStringLiteral("zelto-local-scan"), QStringLiteral("Escanear código"));
    m_barcode->installEventFilter(this);
    row->addWidget(m_barcode, 1);
    m_consult = borderless(QStringLiteral("→"), m_barcodeFrame);
    m_consult->setObjectName(QStringLiteral("catalog-scan-consult"));
    ZeltoAccessibility::label(m_consult, QStringLiteral("Consultar código"));
    m_consult->setToolTip(QStringLiteral("Consultar código escaneado"));
    m_consult->setEnabled(false);
    row->addWidget(m_consult);
    m_quantityControl = new ZeltoScanQuantityControl(m_scanQuantity, QStringLiteral("zelto-local-scan-quantity"),
                                                     [this] { m_barcode->setFocus(); }, m_barcodeFrame);
    connect(m_quantityControl, &ZeltoScanQuantityControl::quantityChanged, this,
            [this](int64_t quantity) { m_scanQuantity = quantity; });
    row->addWidget(m_quantityControl);
    auto* camera = borderless(QStringLiteral("◎"), m_barcodeFrame);
    ZeltoAccessibility::identify(camera, QStringLiteral("zelto-local-camera-scan"),
                                 QStringLiteral("Escanear con cámara"));
    camera->setToolTip(QStringLiteral("Escanear con cámara"));
    connect(camera, &QToolButton::clicked, this, &ZeltoCatalogView::openCameraScanner);
    row->addWidget(camera);

    connect(m_barcode, &QLineEdit::textChanged, this, [this] {
        m_consult->setEnabled(!currentCode(Field::barcode).isEmpty());
        refreshNotice();
    });
    connect(m_barcode, &QLineEdit::returnPressed, this, [this] { scan(Field::barcode); });
    connect(m_consult, &QToolButton::clicked, this, [this] { scan(Field::barcode); });
    return m_barcodeFrame;
}

void ZeltoCatalogView::setInputs(const std::vector<ZeltoProduct>& products, std::vector<ZeltoOrderLine> orderLines,
                                 bool allowsOutOfStock)
{
    const bool outOfStockChanged = allowsOutOfStock != m_allowsOutOfStock;
    m_allowsOutOfStock = allowsOutOfStock;
    takeProducts(products);
    m_orderLines = std::move(orderLines);
    takeOrder(outOfStockChanged);
    keepSelectionsValid();
    refreshAll();
}

const QStringList& ZeltoCatalogView::categories() const
{
    return m_categories.names();
}

const QStringList& ZeltoCatalogView::subcategories() const
{
    return shownSubcategories().names();
}

const ZeltoCatalogView::NameTally& ZeltoCatalogView::shownSubcategories() const
{
    static const NameTally none;
    if (!m_category)
        return m_allSubcategories;
    const auto found = m_subcategoriesByCategory.constFind(*m_category);
    return found == m_subcategoriesByCategory.cend() ? none : *found;
}

std::vector<ZeltoProduct> ZeltoCatalogView::visibleProducts() const
{
    std::vector<ZeltoProduct> visible;
    for (const uint32_t position : visiblePositions())
        visible.push_back(m_products[position]);
    return visible;
}

std::vector<uint32_t> ZeltoCatalogView::visiblePositions() const
{
    if (!m_category && !m_subcategory)
        return m_index.matches(currentCode(Field::search));
    return m_index.matches(currentCode(Field::search), [this](uint32_t position) {
        const ZeltoProduct& product = m_products[position];
        return (!m_category || product.category == *m_category) &&
               (!m_subcategory || product.subcategory() == *m_subcategory);
    });
}

void ZeltoCatalogView::NameTally::assign(const std::vector<QString>& names)
{
    m_counts.clear();
    m_names.clear();
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        int64_t& count = m_counts[name];
        if (count++ == 0)
            m_names.append(name);
    }
    std::stable_sort(m_names.begin(), m_names.end(), naturallyBefore);
}

void ZeltoCatalogView::NameTally::add(const QString& name)
{
    if (name.isEmpty())
        return;
    int64_t& count = m_counts[name];
    if (count++ == 0)
        m_names.insert(std::upper_bound(m_names.cbegin(), m_names.cend(), name, naturallyBefore) - m_names.cbegin(),
                       name);
}

void ZeltoCatalogView::NameTally::remove(const QString& name)
{
    const auto found = m_counts.find(name);
    if (found == m_counts.end() || --*found > 0)
        return;
    m_counts.erase(found);
    // Names the collator cannot tell apart ("Pan" and "pan") sit together.
    const auto [first, last] = std::equal_range(m_names.cbegin(), m_names.cend(), name, naturallyBefore);
    const auto exact = std::find(first, last, name);
    if (exact != last)
        m_names.removeAt(exact - m_names.cbegin());
}

void ZeltoCatalogView::takeProducts(const std::vector<ZeltoProduct>& products)
{
    // A scan or a sale changes the order and a few stock figures: the walk
    // below compares and moves on, and only what differs is made again.
    struct Classification {
        QString category;
        QString subcategory;
    };
    std::vector<Classification> gone;
    std::vector<Classification> come;
    const auto classification = [](const ZeltoProduct& product) {
        return Classification{product.category, product.subcategory()};
    };
    std::vector<ZeltoCatalogItem>& items = *m_allItems;
    if (m_products.empty() && items.empty()) {
        m_products = products;
        takeAllProducts();
        return;
    }
    bool keysChanged = products.size() != m_products.size();
    const size_t common = std::min(products.size(), m_products.size());
    for (size_t position = 0; position < common; ++position) {
        const ZeltoProduct& now = products[position];
        ZeltoProduct& before = m_products[position];
        if (now == before)
            continue;
        if (now.category != before.category || now.subcategory() != before.subcategory()) {
            gone.push_back(classification(before));
            come.push_back(classification(now));
        }
        keysChanged = keysChanged || !sameSearchKeys(now, before);
        before = now;
        items[position] = itemOf(now, m_allowsOutOfStock);
    }
    for (size_t position = common; position < m_products.size(); ++position)
        gone.push_back(classification(m_products[position]));
    m_products.resize(common);
    items.resize(common);
    m_products.reserve(products.size());
    items.reserve(products.size());
    for (size_t position = common; position < products.size(); ++position) {
        m_products.push_back(products[position]);
        items.push_back(itemOf(products[position], m_allowsOutOfStock));
        come.push_back(classification(products[position]));
    }

    // Additions first: a name that only moves between products never leaves
    // the tabs on the way.
    for (const Classification& added : come) {
        m_categories.add(added.category);
        m_allSubcategories.add(added.subcategory);
        if (!added.category.isEmpty())
            m_subcategoriesByCategory[added.category].add(added.subcategory);
    }
    for (const Classification& removed : gone) {
        m_categories.remove(removed.category);
        m_allSubcategories.remove(removed.subcategory);
        const auto tally = m_subcategoriesByCategory.find(removed.category);
        if (tally == m_subcategoriesByCategory.end())
            continue;
        tally->remove(removed.subcategory);
        if (!m_categories.contains(removed.category))
            m_subcategoriesByCategory.erase(tally);
    }
    if (keysChanged)
        reindex();
}

void ZeltoCatalogView::takeAllProducts()
{
    std::vector<ZeltoCatalogItem>& items = *m_allItems;
    items.clear();
    items.reserve(m_products.size());
    for (const ZeltoProduct& product : m_products)
        items.push_back(itemOf(product, m_allowsOutOfStock));
    std::vector<QString> categories;
    std::vector<QString> subcategories;
    categories.reserve(m_products.size());
    subcategories.reserve(m_products.size());
    QHash<QString, std::vector<QString>> byCategory;
    for (const ZeltoProduct& product : m_products) {
        categories.push_back(product.category);
        subcategories.push_back(product.subcategory());
        if (!product.category.isEmpty())
            byCategory[product.category].push_back(subcategories.back());
    }
    m_categories.assign(categories);
    m_allSubcategories.assign(subcategories);
    m_subcategoriesByCategory.clear();
    for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it)
        m_subcategoriesByCategory[it.key()].assign(it.value());
    reindex();
}

void ZeltoCatalogView::reindex()
{
    std::vector<ZeltoCatalogSearchIndex::Key> keys;
    keys.reserve(m_products.size());
    for (const ZeltoProduct& product : m_products)
        keys.push_back({product.id, product.name, product.sku, product.barcode});
    m_index.update(std::move(keys));
    rebuildIdentities();
}

void ZeltoCatalogView::rebuildIdentities()
{
    m_positions.clear();
    m_positions.reserve(qsizetype(m_products.size()));
    for (uint32_t position = 0; position < uint32_t(m_products.size()); ++position)
        m_positions.insert(m_products[position].id, position);
    // Every tile was made again or moved: all of them take the order anew.
    m_inOrder.clear();
    for (ZeltoCatalogItem& item : *m_allItems)
        item.quantityInOrder = 0;
}

void ZeltoCatalogView::takeOrder(bool outOfStockChanged)
{
    std::vector<ZeltoCatalogItem>& items = *m_allItems;
    for (const uint32_t position : m_inOrder)
        if (position < items.size())
            items[position].quantityInOrder = 0;
    m_inOrder.clear();
    for (const ZeltoOrderLine& line : m_orderLines) {
        const auto [first, last] = m_positions.equal_range(line.id());
        for (auto it = first; it != last; ++it) {
            items[*it].quantityInOrder += line.quantity;
            m_inOrder.push_back(*it);
        }
    }
    // The same for every tile; it changes with the order, not with a scan.
    if (outOfStockChanged)
        for (ZeltoCatalogItem& item : items)
            item.allowsOutOfStock = m_allowsOutOfStock;
}

// Only a change of the lists resets a selection that left them; the first
// drawing keeps whatever the pane starts with.
void ZeltoCatalogView::keepSelectionsValid()
{
    if (m_category && !m_categories.contains(*m_category)) {
        m_category.reset();
        m_subcategory.reset();
    }
    if (m_subcategory && !shownSubcategories().contains(*m_subcategory))
        m_subcategory.reset();
}

QString ZeltoCatalogView::currentCode(Field field) const
{
    return ZeltoLocalText::trimmed(lineEdit(field)->text());
}

QLineEdit* ZeltoCatalogView::lineEdit(Field field) const
{
    return field == Field::search ? m_search : m_barcode;
}

void ZeltoCatalogView::openCameraScanner()
{
    auto* sheet = new ZeltoCameraScanner([this](const QString& code) { m_cameraCode = code; }, m_cameraDevices, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, &ZeltoCatalogView::completeCameraScan);
    sheet->open();
}

void ZeltoCatalogView::completeCameraScan()
{
    if (!m_cameraCode)
        return;
    m_barcode->setText(*std::exchange(m_cameraCode, std::nullopt));
    scan(Field::barcode);
}

void ZeltoCatalogView::scan(Field field)
{
    const QString code = currentCode(field);
    if (code.isEmpty())
        return;
    // A barcode anywhere in the catalog wins over any SKU.
    auto found = std::find_if(m_products.begin(), m_products.end(),
                              [&](const ZeltoProduct& product) { return product.barcode == code; });
    if (found == m_products.end())
        found = std::find_if(m_products.begin(), m_products.end(), [&](const ZeltoProduct& product) {
            return product.sku.compare(code, Qt::CaseInsensitive) == 0;
        });

    if (found != m_products.end()) {
        // The store's answer may replace the catalog this points into.
        const ZeltoProduct product = *found;
        try {
            if (m_onScannedProduct)
                m_onScannedProduct(product, m_scanQuantity);
        } catch (const std::exception& error) {
            m_scanNotice = ScanNotice{field, code, failureText(error)};
            refreshNotice();
            return;
        }
        m_scanQuantity = 1;
        m_quantityControl->setQuantity(1);
        m_scanNotice.reset();
        lineEdit(field)->clear();
        refreshNotice();
        return;
    }

    const bool opened = m_onScannedOrder && m_onScannedOrder(code);
    if (opened) {
        m_scanNotice.reset();
        lineEdit(field)->clear();
    } else if (field == Field::barcode || code.startsWith(u'#')) {
        m_scanNotice = ScanNotice{field, code, kNoMatch};
    }
    refreshNotice();
}

void ZeltoCatalogView::chooseCategory(const std::optional<QString>& category)
{
    m_category = category;
    m_subcategory.reset();
    refreshTabs();
    refreshContent();
}

void ZeltoCatalogView::chooseSubcategory(const std::optional<QString>& subcategory)
{
    m_subcategory = subcategory;
    refreshTabs();
    refreshContent();
}

void ZeltoCatalogView::refreshAll()
{
    refreshTabs();
    refreshContent();
    refreshNotice();
    refreshFieldChrome();
}

void ZeltoCatalogView::refreshTabs()
{
    const QStringList& categoryList = categories();
    const bool hasCategories = !categoryList.isEmpty();
    m_categoryTabs->setVisible(hasCategories);
    m_categorySpacer->setVisible(!hasCategories);
    if (hasCategories)
        showTabs(m_categoryStrip, QStringLiteral("Todos"), categoryList, m_category,
                 [this](const std::optional<QString>& value) { chooseCategory(value); });
    const QStringList& subcategoryList = subcategories();
    m_subcategoryTabs->setVisible(!subcategoryList.isEmpty());
    if (!subcategoryList.isEmpty())
        showTabs(m_subcategoryStrip, QStringLiteral("Todas"), subcategoryList, m_subcategory,
                 [this](const std::optional<QString>& value) { chooseSubcategory(value); });
}

void ZeltoCatalogView::showTabs(TabStrip& strip, const QString& allTitle, const QStringList& names,
                                const std::optional<QString>& selection,
                                const std::function<void(std::optional<QString>)>& choose)
{
    const auto tabOf = [&](const std::optional<QString>& value) -> QPushButton* {
        return value ? strip.tabs.value(*value) : strip.all;
    };
    const auto mark = [&](QPushButton* tab, bool selected) {
        if (tab)
            tab->setChecked(selected);
    };
    // One style for the whole row, the selected tab told by its checked
    // state: a style sheet per tab made thousands of tabs slow to build.
    const bool dark = ZeltoRegisterStyle::isDark(this);
    const QColor accent = ZeltoRegisterStyle::accent(dark);
    QColor selectedFill = accent;
    selectedFill.setAlphaF(0.12f);
    const QString style =
        QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 7px; padding: 0 10px; "
                       "font-weight: 500; } QPushButton:checked { color: %1; background: %2; font-weight: 600; }")
            .arg(ZeltoRegisterStyle::css(accent), ZeltoRegisterStyle::css(selectedFill));

    // A store change that leaves the names as they were leaves the tabs too;
    // thousands of them would otherwise be made again for every scan.
    if (strip.built && strip.names == names) {
        if (strip.selection != selection)
            mark(tabOf(strip.selection), false);
        // A press on the selected tab unchecked it on its way here.
        mark(tabOf(selection), true);
        strip.selection = selection;
        if (QWidget* row = strip.area->widget(); row && row->styleSheet() != style)
            row->setStyleSheet(style);
        return;
    }
    discard(strip.area->takeWidget());
    strip.tabs.clear();
    auto* row = new QWidget;
    row->setStyleSheet(style);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // The selected tab's title is heavier than the others' and a button
    // sizes itself for the weight it was made with: each tab is given room
    // for its title in the heavier weight, so choosing it cuts nothing off.
    QFont heavier = row->font();
    heavier.setWeight(QFont::DemiBold);
    const QFontMetrics heavierMetrics(heavier);
    const auto addTab = [&](const QString& title, const std::optional<QString>& value) {
        auto* tab = new QPushButton(title, row);
        tab->setCheckable(true);
        tab->setAutoDefault(false);
        tab->setFixedHeight(29);
        tab->setMinimumWidth(heavierMetrics.horizontalAdvance(title) + 2 * 10 + 4);
        mark(tab, selection == value);
        connect(tab, &QPushButton::clicked, this, [choose, value] { choose(value); });
        layout->addWidget(tab);
        return tab;
    };
    strip.all = addTab(allTitle, std::nullopt);
    strip.tabs.reserve(names.size());
    for (const QString& name : names)
        strip.tabs.insert(name, addTab(name, name));
    layout->addStretch(1);
    strip.area->setWidget(row);
    strip.built = true;
    strip.names = names;
    strip.selection = selection;
}

void ZeltoCatalogView::refreshContent()
{
    std::vector<uint32_t> shown = visiblePositions();
    const size_t found = shown.size();

    m_resultCount->setText(
        ZeltoOperationWidgets::count(int64_t(found), QStringLiteral("artículo"), QStringLiteral("artículos")));

    const QString query = currentCode(Field::search);
    if (m_products.empty()) {
        m_emptyTitle->setText(QStringLiteral("Sin productos ni servicios"));
        m_emptyDetail->clear();
        m_content->setCurrentIndex(0);
    } else if (found == 0 && !query.isEmpty()) {
        m_emptyTitle->setText(QStringLiteral("No hay resultados para “%1”").arg(query));
        m_emptyDetail->setText(QStringLiteral("Revisa la ortografía o haz una nueva búsqueda."));
        m_content->setCurrentIndex(0);
    } else if (found == 0) {
        m_emptyTitle->setText(QStringLiteral("Sin artículos en esta clasificación"));
        m_emptyDetail->clear();
        m_content->setCurrentIndex(0);
    } else {
        ZeltoCatalogItemsView::Options options;
        options.useGrid = m_layoutPicker->useGrid();
        options.connectedStyle = true;
        m_items->setItems(m_allItems, std::move(shown), options);
        m_content->setCurrentIndex(1);
    }
}

void ZeltoCatalogView::refreshNotice()
{
    const bool shown = m_scanNotice && m_scanNotice->code == currentCode(m_scanNotice->field);
    if (m_scanNotice)
        m_notice->setText(m_scanNotice->message);
    m_notice->setVisible(shown);
    placeNotice();
}

void ZeltoCatalogView::placeNotice()
{
    if (!m_notice->isVisibleTo(this))
        return;
    const QRect area = m_content->geometry();
    m_notice->setGeometry(area.x(), area.y(), area.width(), m_notice->heightForWidth(area.width()));
    m_notice->raise();
}

void ZeltoCatalogView::refreshFieldChrome()
{
    const bool dark = ZeltoRegisterStyle::isDark(this);
    QColor focused = ZeltoRegisterStyle::accent(dark);
    focused.setAlphaF(0.5f);
    for (const auto& [frame, field] : {std::pair{m_searchFrame, m_search}, std::pair{m_barcodeFrame, m_barcode}}) {
        const QString style =
            QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 9px; }")
                .arg(frame->objectName(), ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(dark)),
                     ZeltoRegisterStyle::css(field->hasFocus() ? focused : ZeltoRegisterStyle::border(dark)));
        // Every store change passes here: the same style is not applied again.
        if (frame->styleSheet() != style)
            frame->setStyleSheet(style);
    }
}

void ZeltoCatalogView::layoutSearchControls()
{
    m_searchControls->setDirection(width() >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_barcodeFrame->setMaximumWidth(width() >= kSideBySideWidth ? 220 : QWIDGETSIZE_MAX);
}

void ZeltoCatalogView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSearchControls();
    placeNotice();
}

void ZeltoCatalogView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the section ends a scan's notice; minimising the window does not.
    if (!event->spontaneous() && m_scanNotice) {
        m_scanNotice.reset();
        refreshNotice();
    }
}

bool ZeltoCatalogView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_search || watched == m_barcode)
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refreshFieldChrome();
    return QWidget::eventFilter(watched, event);
}
