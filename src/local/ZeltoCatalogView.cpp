/*
 * Builds the catalog pane and keeps it in step with its inputs. The catalog and order lines go
 * into m_contents, which answers with the positions of the items matching the search text,
 * category and subcategory; refreshContent shows those or an empty state. Return in either field,
 * the arrow button and a camera reading lead to scan, which tries a product first and a stored
 * order second through the callbacks. A failed scan leaves a notice tied to the text that caused
 * it. Selections are checked against new inputs before the tabs are drawn, and the constructor's
 * first refreshAll needs the widgets and tab strips already built.
 */
#include "local/ZeltoCatalogView.h"

#include <algorithm>
#include <utility>

#include <QDialog>
#include <QEvent>
#include <QHideEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "entry/ZeltoCameraSystem.h"
#include "entry/ZeltoScanQuantityControl.h"
#include "local/ZeltoCatalogTabStrip.h"
#include "local/engine/ZeltoLocalText.h"
#include "platform/ZeltoText.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoCatalogLayoutPicker.h"
#include "ui/ZeltoKeyNames.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"

namespace {

using ZeltoOperationWidgets::failureText;
using ZeltoOperationWidgets::styled;

const QString kNoMatch = QStringLiteral("El código no coincide con un producto ni con un pedido.");

// Side by side the two fields need the search's 205 pt, the gap and the code
// field's ideal 176 pt, plus the pane's side insets; more when a field's
// prompt and buttons need more.
constexpr int kSideInset = 20;
constexpr int kSearchWidth = 205;
// Used only in the test that places the fields side by side. The frame's own minimum starts at
// 160, and a minimum above 176 takes this value's place in that test.
constexpr int kCodeIdealWidth = 176;
// The same limit buildBarcodeField sets at first. It holds only while the fields share a row;
// layoutSearchControls lifts it when they are stacked.
constexpr int kCodeWidestSideBySide = 220;

// Both field builders cast this frame's layout back to QHBoxLayout with static_cast, so the layout
// created here must stay of that type.
QFrame* fieldFrame(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFixedHeight(36);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    return frame;
}

// Without a focus policy the button leaves the keyboard where it was when clicked, so a reader can
// go on typing into the field beside it.
QToolButton* borderless(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The line edit draws neither border nor background of its own: the surrounding frame supplies
// both, and refreshFieldChrome changes them with the focus.
QLineEdit* plainField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    ZeltoOperationWidgets::keepPlaceholderWhole(field);
    return field;
}

}  // namespace

// The callbacks may be empty, and each is tested before it is called. The order of the body
// matters at its end: refreshAll reaches the tab strips, the notice, the stacked pages and both
// field frames, and layoutSearchControls reads the minimum widths fixed once the fields have their
// contents.
ZeltoCatalogView::ZeltoCatalogView(const std::vector<ZeltoProduct>& products, std::vector<ZeltoOrderLine> orderLines,
                                   OnAdd onAdd, OnScannedProduct onScannedProduct, OnScannedOrder onScannedOrder,
                                   Action onQuickProduct, Action onQuickNumber, bool allowsOutOfStock,
                                   ZeltoSettingsStore& settings, bool uiTesting, QWidget* parent)
    : QWidget(parent),
      m_onAdd(std::move(onAdd)),
      m_onScannedProduct(std::move(onScannedProduct)),
      m_onScannedOrder(std::move(onScannedOrder)),
      m_onQuickProduct(std::move(onQuickProduct)),
      m_onQuickNumber(std::move(onQuickNumber))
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
    // The tooltip reads the shortcut back from the button, so the shortcut has to be set first.
    quickNumber->setToolTip(ZeltoKeyNames::withKeys(QStringLiteral("Agregar por número"), quickNumber->shortcut()));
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

    // A plain QBoxLayout, because layoutSearchControls turns it from a row into a column when the
    // pane is narrow.
    m_searchControls = new QBoxLayout(QBoxLayout::LeftToRight);
    m_searchControls->setSpacing(8);
    m_searchControls->addWidget(buildSearchField(), 1);
    m_searchControls->addWidget(buildBarcodeField(), 0);
    // Neither field narrower than its prompt and buttons.
    m_searchFrame->setMinimumWidth(std::max(kSearchWidth, m_searchFrame->minimumSizeHint().width()));
    // Measured only now, when the frame holds its icon, field and buttons. The larger value wins:
    // a hint of 190 raises the minimum from 160 to 190, while a hint of 140 leaves it at 160.
    m_barcodeFrame->setMinimumWidth(std::max(m_barcodeFrame->minimumWidth(), m_barcodeFrame->minimumSizeHint().width()));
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
    // Stands in for the category tabs when there are none. It takes the same stretch, so the
    // result count and layout picker stay at the right end of the row.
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

    // A child of the pane that is in no layout: placeNotice gives it its geometry, and has to run
    // again whenever the pane's size changes.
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

    // The order in which the pages are added is their index: 0 is the empty state and 1 the tiles.
    // refreshContent switches by these numbers.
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
            // The store's answer replaces the tile this refers to.
            const QString id = item.id;
            if (m_onAdd)
                m_onAdd(id);
        },
        settings, uiTesting, m_content);
    m_content->addWidget(empty);
    m_content->addWidget(m_items);
    column->addWidget(m_content, 1);

    m_categoryStrip = new ZeltoCatalogTabStrip(m_categoryTabs, QStringLiteral("Todos"),
                                               [this](const std::optional<QString>& name) { chooseCategory(name); });
    m_subcategoryStrip = new ZeltoCatalogTabStrip(
        m_subcategoryTabs, QStringLiteral("Todas"),
        [this](const std::optional<QString>& name) { chooseSubcategory(name); });
    m_contents.take(products, allowsOutOfStock);
    m_contents.takeOrder(orderLines);
    refreshAll();
    layoutSearchControls();
}

// Each change of the text filters the tiles at once, while Return hands the same text to scan. The
// search field can therefore also take a code or a stored order's folio.
QWidget* ZeltoCatalogView::buildSearchField()
{
    m_searchFrame = fieldFrame(this);
    m_searchFrame->setObjectName(QStringLiteral("catalog-search-field"));
    m_searchFrame->setMinimumWidth(kSearchWidth);
    auto* row = static_cast<QHBoxLayout*>(m_searchFrame->layout());
    auto* icon = new QLabel(QStringLiteral("⌕"), m_searchFrame);
    icon->setForegroundRole(QPalette::PlaceholderText);
    ZeltoAccessibility::hide(icon);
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
    const QKeySequence searchKeys(Qt::CTRL | Qt::Key_F);
    auto* focusSearch = borderless(ZeltoKeyNames::of(searchKeys), m_searchFrame);
    ZeltoAccessibility::label(focusSearch, ZeltoKeyNames::withKeys(QStringLiteral("Buscar productos"), searchKeys));
    focusSearch->setToolTip(focusSearch->accessibleName());
    // Set after the button has its text, because setting a Qt button's text replaces or clears its
    // shortcut. The shortcut acts as a click, which moves the focus to the search.
    focusSearch->setShortcut(searchKeys);
    row->addWidget(focusSearch);

    // This also runs when the code clears the field, as scan does after a hit: the full list of
    // the chosen category comes back without a separate call.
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

// Return and the arrow button do the same thing here: both scan the text of this field. The camera
// fills the field through completeCameraScan and then takes that path as well.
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
    ZeltoAccessibility::hide(icon);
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
    // The control starts from m_scanQuantity and reports changes back into it. The quantity also
    // applies to a product scanned from the search field, since scan reads the same member for
    // both.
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
        // Judged on the trimmed text, so a field holding only spaces keeps the button disabled,
        // just as scan ignores such a text.
        m_consult->setEnabled(!currentCode(Field::barcode).isEmpty());
        refreshNotice();
    });
    connect(m_barcode, &QLineEdit::returnPressed, this, [this] { scan(Field::barcode); });
    connect(m_consult, &QToolButton::clicked, this, [this] { scan(Field::barcode); });
    return m_barcodeFrame;
}

void ZeltoCatalogView::focusCode()
{
    m_barcode->setFocus(Qt::OtherFocusReason);
}

// Validating the selections has to come after m_contents has the new lists and before refreshAll,
// which passes the selections to the tab strips and the filter.
void ZeltoCatalogView::setInputs(const std::vector<ZeltoProduct>& products, std::vector<ZeltoOrderLine> orderLines,
                                 bool allowsOutOfStock)
{
    m_contents.take(products, allowsOutOfStock);
    m_contents.takeOrder(orderLines);
    keepSelectionsValid();
    refreshAll();
}

const QStringList& ZeltoCatalogView::categories() const
{
    return m_contents.categories();
}

const QStringList& ZeltoCatalogView::subcategories() const
{
    return m_contents.subcategories(m_category);
}

// Copies the items out, in the order of the matching positions. The tiles themselves are not fed
// from here: refreshContent passes positions to the items view.
std::vector<ZeltoCatalogItem> ZeltoCatalogView::visibleProducts() const
{
    std::vector<ZeltoCatalogItem> visible;
    for (const uint32_t position : visiblePositions())
        visible.push_back((*m_contents.items())[position]);
    return visible;
}

// The result holds indexes into m_contents.items(), not ids, so it describes the items as they are
// now and should not be kept across setInputs.
std::vector<uint32_t> ZeltoCatalogView::visiblePositions() const
{
    return m_contents.matches(currentCode(Field::search), m_category, m_subcategory);
}

// Only a change of the lists resets a selection that left them; the first
// drawing keeps whatever the pane starts with.
void ZeltoCatalogView::keepSelectionsValid()
{
    if (m_category && !m_contents.hasCategory(*m_category)) {
        m_category.reset();
        // The subcategories are listed per category, so one chosen under a category that is gone
        // goes with it, even if another category has the same name.
        m_subcategory.reset();
    }
    // Checked after the category, because subcategories() depends on the category that is left.
    if (m_subcategory && !subcategories().contains(*m_subcategory))
        m_subcategory.reset();
}

// The trimmed text serves the filter, the scan and the notice alike. They must agree on it:
// refreshNotice compares it with the code that scan stored.
QString ZeltoCatalogView::currentCode(Field field) const
{
    return ZeltoLocalText::trimmed(lineEdit(field)->text());
}

QLineEdit* ZeltoCatalogView::lineEdit(Field field) const
{
    return field == Field::search ? m_search : m_barcode;
}

// The reading is only stored while the sheet is open; the scan waits for the sheet's finished
// signal. The sheet deletes itself once closed, so no pointer to it is kept.
void ZeltoCatalogView::openCameraScanner()
{
    QDialog* sheet = ZeltoCameraSystem::scannerSheet([this](const QString& code) { m_cameraCode = code; },
                                                     m_cameraDevices, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, &ZeltoCatalogView::completeCameraScan);
    sheet->open();
}

void ZeltoCatalogView::completeCameraScan()
{
    // The finished signal also comes when the sheet is closed without a reading, and then there is
    // nothing to scan.
    if (!m_cameraCode)
        return;
    // Taking the reading out empties the member, so a later sheet that is cancelled does not scan
    // the earlier code again. The text goes into the field first because scan reads it from there.
    m_barcode->setText(*std::exchange(m_cameraCode, std::nullopt));
    scan(Field::barcode);
}

// A product match is final: whether the callback adds it or refuses it, the orders are not tried.
// Only a code that matches no product goes to the order callback. The field is cleared on success
// and keeps its text on failure, so that it can be corrected or sent again.
void ZeltoCatalogView::scan(Field field)
{
    const QString code = currentCode(field);
    if (code.isEmpty())
        return;
    if (const std::optional<uint32_t> found = m_contents.scanned(code)) {
        // The store's answer replaces the tile this refers to.
        const QString id = (*m_contents.items())[*found].id;
        try {
            if (m_onScannedProduct)
                m_onScannedProduct(id, m_scanQuantity);
        } catch (const std::exception& error) {
            // The quantity and the text stay as they were, so pressing Return again repeats the
            // same request.
            m_scanNotice = ScanNotice{field, code, failureText(error)};
            refreshNotice();
            return;
        }
        // A quantity counts for one successful scan. Had it been 5, the next product scanned would
        // be added once unless the cashier chooses a quantity again.
        m_scanQuantity = 1;
        m_quantityControl->setQuantity(1);
        m_scanNotice.reset();
        lineEdit(field)->clear();
        refreshNotice();
        return;
    }

    // An empty callback counts as no order found, and so leads to the same notice as an unknown
    // code.
    const bool opened = m_onScannedOrder && m_onScannedOrder(code);
    if (opened) {
        m_scanNotice.reset();
        lineEdit(field)->clear();
    } else if (field == Field::barcode || code.startsWith(u'#')) {
        // A search text without a leading '#' gets no notice, since pressing Return after typing a
        // name is ordinary use: an unmatched "café" stays as a filter, while "#12" says that
        // nothing matched.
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
    // One style for each row, the chosen tab told by its checked state: a
    // style sheet per tab made thousands of tabs slow to build.
    const bool dark = ZeltoRegisterStyle::isDark(this);
    const QColor accent = ZeltoRegisterStyle::accent(dark);
    QColor selectedFill = accent;
    selectedFill.setAlphaF(0.12f);
    const QString style =
        QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 7px; padding: 0 10px; "
                       "font-weight: 500; } QPushButton:checked { color: %1; background: %2; font-weight: 600; }")
            .arg(ZeltoRegisterStyle::css(accent), ZeltoRegisterStyle::css(selectedFill));
    for (ZeltoCatalogTabStrip* strip : {m_categoryStrip, m_subcategoryStrip})
        if (strip->styleSheet() != style)
            strip->setStyleSheet(style);

    const QStringList& categoryList = categories();
    const bool hasCategories = !categoryList.isEmpty();
    m_categoryTabs->setVisible(hasCategories);
    m_categorySpacer->setVisible(!hasCategories);
    // With no categories the strip is left as it is, hidden, and is filled again when a list
    // arrives.
    if (hasCategories)
        m_categoryStrip->setTabs(categoryList, m_category);
    const QStringList& subcategoryList = subcategories();
    m_subcategoryTabs->setVisible(!subcategoryList.isEmpty());
    if (!subcategoryList.isEmpty())
        m_subcategoryStrip->setTabs(subcategoryList, m_subcategory);
}

// Runs the filter again, then updates the count and picks the page. The cases go from the widest
// cause to the narrowest: an empty catalog is named as such even when a search text is present,
// and a search without results is blamed on the text before the category.
void ZeltoCatalogView::refreshContent()
{
    std::vector<uint32_t> shown = visiblePositions();
    // Counted before the positions are moved into the items view, after which the vector can no
    // longer be relied on.
    const size_t found = shown.size();

    m_resultCount->setText(
        ZeltoOperationWidgets::count(int64_t(found), QStringLiteral("artículo"), QStringLiteral("artículos")));

    const QString query = currentCode(Field::search);
    if (m_contents.size() == 0) {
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
        m_items->setItems(m_contents.items(), std::move(shown), options);
        m_content->setCurrentIndex(1);
    }
}

// The notice shows only while its field still holds the failed code. After "123" fails, typing a 4
// hides it and deleting the 4 brings it back, because m_scanNotice itself is kept.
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
    // isVisibleTo asks whether the notice would show together with the pane, so it is placed
    // correctly even while the pane itself is still hidden.
    if (!m_notice->isVisibleTo(this))
        return;
    const QRect area = m_content->geometry();
    m_notice->setGeometry(area.x(), area.y(), area.width(), m_notice->heightForWidth(area.width()));
    // The stacked pages were created after the notice and so lie above it among the siblings;
    // without raising it they would cover it.
    m_notice->raise();
}

// Called on each focus change and from refreshAll, so the border follows the focus and the colours
// follow the light or dark look.
void ZeltoCatalogView::refreshFieldChrome()
{
    const bool dark = ZeltoRegisterStyle::isDark(this);
    QColor focused = ZeltoRegisterStyle::accent(dark);
    focused.setAlphaF(0.5f);
    for (const auto& [frame, field] : {std::pair{m_searchFrame, m_search}, std::pair{m_barcodeFrame, m_barcode}}) {
        // The selector names the frame by its object name because QLabel is a QFrame too: without
        // the name, the icon inside would get the border and the fill as well.
        const QString style =
            QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 9px; }")
                .arg(frame->objectName(), ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(dark)),
                     ZeltoRegisterStyle::css(field->hasFocus() ? focused : ZeltoRegisterStyle::border(dark)));
        // Every store change passes here: the same style is not applied again.
        if (frame->styleSheet() != style)
            frame->setStyleSheet(style);
    }
}

// With both minimums at their base values, the fields sit side by side from 205 + 8 + 176 + 40 =
// 429 wide; at 428 they are stacked. If the code field needs 240, the limit becomes 493.
void ZeltoCatalogView::layoutSearchControls()
{
    const int codeWidth = std::max(kCodeIdealWidth, m_barcodeFrame->minimumWidth());
    const bool sideBySide = width() >= m_searchFrame->minimumWidth() + m_searchControls->spacing() + codeWidth + 2 * kSideInset;
    m_searchControls->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The upper limit is never below the code width used above: it is 220 for a width of 176, and
    // 240 for a field that needs 240. Stacked, the field may fill the whole row.
    m_barcodeFrame->setMaximumWidth(sideBySide ? std::max(kCodeWidestSideBySide, codeWidth) : QWIDGETSIZE_MAX);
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

// Installed on both line edits, only to watch. The event goes on to the field, and Qt has already
// moved the focus when it sends it, so hasFocus gives the new state.
bool ZeltoCatalogView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_search || watched == m_barcode)
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refreshFieldChrome();
    return QWidget::eventFilter(watched, event);
}
