#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QMultiHash>
#include <QStringList>
#include <QWidget>

#include "domain/ZeltoOrderLine.h"
#include "domain/ZeltoProduct.h"
#include "entry/ZeltoCameraDevices.h"
#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoCatalogSearchIndex.h"

class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class ZeltoCatalogItemsView;
class ZeltoCatalogLayoutPicker;
class ZeltoScanQuantityControl;
class ZeltoSettingsStore;

// The product browser of the local register's selling section: category
// tabs, a product search, a code field that a USB barcode reader types into
// (Return confirms the reading) and the tiles that add to the order. It keeps
// no business data: the window gives it the catalog and the order lines and
// carries out what the pane asks through the store.
class ZeltoCatalogView final : public QWidget {
    Q_OBJECT

public:
    using OnAdd = std::function<void(const ZeltoProduct& product)>;
    // Adds a scanned product; throws (a ZeltoError) when the store refuses.
    using OnScannedProduct = std::function<void(const ZeltoProduct& product, int64_t quantity)>;
    // Opens the stored sale whose folio the text is; false when there is none.
    using OnScannedOrder = std::function<bool(const QString& text)>;
    using Action = std::function<void()>;

    // `settings` and `uiTesting` give the stored catalog layout; the other
    // inputs are the register window's (catalog, current order lines, actions,
    // whether the current order may exceed stock).
    ZeltoCatalogView(std::vector<ZeltoProduct> products, std::vector<ZeltoOrderLine> orderLines, OnAdd onAdd,
                     OnScannedProduct onScannedProduct, OnScannedOrder onScannedOrder, Action onQuickProduct,
                     Action onQuickNumber, bool allowsOutOfStock, ZeltoSettingsStore& settings, bool uiTesting,
                     QWidget* parent = nullptr);

    // The window calls this each time the store publishes a new document; the
    // pane keeps its search, code, tabs and per-scan quantity. What the
    // document left as it was costs a comparison, nothing more.
    void setInputs(const std::vector<ZeltoProduct>& products, std::vector<ZeltoOrderLine> orderLines,
                   bool allowsOutOfStock);

    // What the camera scanner sheet is made with (the system's unless set).
    void setCameraDevices(ZeltoCameraDevices devices) { m_cameraDevices = std::move(devices); }

    // Derived lists, as shown.
    const QStringList& categories() const;
    const QStringList& subcategories() const;
    std::vector<ZeltoProduct> visibleProducts() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Field { search, barcode };
    // Distinct names with the number of products that carry each, in the
    // order the tabs show them; kept up to date product by product.
    class NameTally {
    public:
        void assign(const std::vector<QString>& names);
        void add(const QString& name);
        void remove(const QString& name);
        bool contains(const QString& name) const { return m_counts.contains(name); }
        const QStringList& names() const { return m_names; }

    private:
        QHash<QString, int64_t> m_counts;
        QStringList m_names;
    };
    // One row of tabs as built: rebuilt only when its names change, and
    // restyled only where the selection moved.
    struct TabStrip {
        QScrollArea* area = nullptr;
        bool built = false;
        QStringList names;
        std::optional<QString> selection;
        QPushButton* all = nullptr;
        QHash<QString, QPushButton*> tabs;
    };
    struct ScanNotice {
        Field field;
        QString code;
        QString message;
    };

    QWidget* buildSearchField();
    QWidget* buildBarcodeField();
    QString currentCode(Field field) const;
    QLineEdit* lineEdit(Field field) const;
    void scan(Field field);
    void openCameraScanner();
    // The camera sheet went: its reading, if any, is scanned as if typed.
    void completeCameraScan();
    void chooseCategory(const std::optional<QString>& category);
    void chooseSubcategory(const std::optional<QString>& subcategory);
    void keepSelectionsValid();
    // Brings the pane's copy of the catalog, its tiles, search keys and tab
    // tallies to `products`, touching only the products that changed.
    void takeProducts(const std::vector<ZeltoProduct>& products);
    // The same for a catalog taken whole (the first, or after an empty one).
    void takeAllProducts();
    void reindex();
    // The figures of the tiles that follow the order and the checkout.
    void takeOrder(bool outOfStockChanged);
    void rebuildIdentities();
    const NameTally& shownSubcategories() const;
    void showTabs(TabStrip& strip, const QString& allTitle, const QStringList& names,
                  const std::optional<QString>& selection, const std::function<void(std::optional<QString>)>& choose);
    std::vector<uint32_t> visiblePositions() const;

    void refreshAll();
    void refreshTabs();
    void refreshContent();
    void refreshNotice();
    void placeNotice();
    void refreshFieldChrome();
    void layoutSearchControls();

    std::vector<ZeltoProduct> m_products;
    std::vector<ZeltoOrderLine> m_orderLines;
    OnAdd m_onAdd;
    OnScannedProduct m_onScannedProduct;
    OnScannedOrder m_onScannedOrder;
    Action m_onQuickProduct;
    Action m_onQuickNumber;
    bool m_allowsOutOfStock = false;
    ZeltoCatalogSearchIndex m_index;
    // Changed in place: the grid binds its tiles again on every setItems.
    std::shared_ptr<std::vector<ZeltoCatalogItem>> m_allItems = std::make_shared<std::vector<ZeltoCatalogItem>>();
    // Where each product id sits in the catalog, and the tiles that show a
    // quantity in the order.
    QMultiHash<QString, uint32_t> m_positions;
    std::vector<uint32_t> m_inOrder;
    NameTally m_categories;
    NameTally m_allSubcategories;
    QHash<QString, NameTally> m_subcategoriesByCategory;
    TabStrip m_categoryStrip;
    TabStrip m_subcategoryStrip;

    std::optional<QString> m_category;
    std::optional<QString> m_subcategory;
    int64_t m_scanQuantity = 1;
    std::optional<ScanNotice> m_scanNotice;
    ZeltoCameraDevices m_cameraDevices = ZeltoCameraDevices::system();
    // The camera's reading, scanned once its sheet has gone.
    std::optional<QString> m_cameraCode;

    QBoxLayout* m_searchControls = nullptr;
    QFrame* m_searchFrame = nullptr;
    QFrame* m_barcodeFrame = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QLineEdit* m_barcode = nullptr;
    QToolButton* m_consult = nullptr;
    ZeltoScanQuantityControl* m_quantityControl = nullptr;
    QWidget* m_categoryRow = nullptr;
    QScrollArea* m_categoryTabs = nullptr;
    QWidget* m_categorySpacer = nullptr;
    QScrollArea* m_subcategoryTabs = nullptr;
    QLabel* m_resultCount = nullptr;
    ZeltoCatalogLayoutPicker* m_layoutPicker = nullptr;
    QLabel* m_notice = nullptr;
    QStackedWidget* m_content = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyDetail = nullptr;
    ZeltoCatalogItemsView* m_items = nullptr;
};
