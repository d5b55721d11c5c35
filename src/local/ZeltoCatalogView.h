#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "domain/ZeltoOrderLine.h"
#include "domain/ZeltoProduct.h"
#include "entry/ZeltoCameraDevices.h"
#include "local/ZeltoCatalogPaneContents.h"
#include "ui/ZeltoCatalogItem.h"

class QBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class ZeltoCatalogItemsView;
class ZeltoCatalogTabStrip;
class ZeltoCatalogLayoutPicker;
class ZeltoScanQuantityControl;
class ZeltoSettingsStore;

// The product browser of the local register's selling section: category
// tabs, a product search, a code field that a USB barcode reader types into
// (Return confirms the reading) and the tiles that add to the order. It keeps
// no business data: the window gives it the catalog and the order lines and
// carries out what the pane asks through the store, naming products by id.
class ZeltoCatalogView final : public QWidget {
    Q_OBJECT

public:
    using OnAdd = std::function<void(const QString& productID)>;
    // Adds a scanned product; throws (a ZeltoError) when the store refuses.
    using OnScannedProduct = std::function<void(const QString& productID, int64_t quantity)>;
    // Opens the stored sale whose folio the text is; false when there is none.
    using OnScannedOrder = std::function<bool(const QString& text)>;
    using Action = std::function<void()>;

    // `settings` and `uiTesting` give the stored catalog layout; the other
    // inputs are the register window's (catalog, current order lines, actions,
    // whether the current order may exceed stock). The pane keeps no copy of
    // the catalog, only what its tiles, tabs and search need.
    ZeltoCatalogView(const std::vector<ZeltoProduct>& products, std::vector<ZeltoOrderLine> orderLines, OnAdd onAdd,
                     OnScannedProduct onScannedProduct, OnScannedOrder onScannedOrder, Action onQuickProduct,
                     Action onQuickNumber, bool allowsOutOfStock, ZeltoSettingsStore& settings, bool uiTesting,
                     QWidget* parent = nullptr);

    // The window calls this each time the store publishes a new document; the
    // pane keeps its search, code, tabs and per-scan quantity. What the
    // document left as it was costs a comparison, nothing more.
    void setInputs(const std::vector<ZeltoProduct>& products, std::vector<ZeltoOrderLine> orderLines,
                   bool allowsOutOfStock);

    // The keyboard to the code field, where a USB reader types: the window
    // sends it there whenever a sale starts.
    void focusCode();

    // What the camera scanner sheet is made with (the system's unless set).
    void setCameraDevices(ZeltoCameraDevices devices) { m_cameraDevices = std::move(devices); }

    // Derived lists, as shown: the products as their tiles show them.
    const QStringList& categories() const;
    const QStringList& subcategories() const;
    std::vector<ZeltoCatalogItem> visibleProducts() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Field { search, barcode };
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
    std::vector<uint32_t> visiblePositions() const;

    void refreshAll();
    void refreshTabs();
    void refreshContent();
    void refreshNotice();
    void placeNotice();
    void refreshFieldChrome();
    void layoutSearchControls();

    OnAdd m_onAdd;
    OnScannedProduct m_onScannedProduct;
    OnScannedOrder m_onScannedOrder;
    Action m_onQuickProduct;
    Action m_onQuickNumber;
    // The tiles in it are changed in place: the grid binds its tiles again
    // on every setItems.
    ZeltoCatalogPaneContents m_contents;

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
    ZeltoCatalogTabStrip* m_categoryStrip = nullptr;
    QWidget* m_categorySpacer = nullptr;
    QScrollArea* m_subcategoryTabs = nullptr;
    ZeltoCatalogTabStrip* m_subcategoryStrip = nullptr;
    QLabel* m_resultCount = nullptr;
    ZeltoCatalogLayoutPicker* m_layoutPicker = nullptr;
    QLabel* m_notice = nullptr;
    QStackedWidget* m_content = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyDetail = nullptr;
    ZeltoCatalogItemsView* m_items = nullptr;
};
