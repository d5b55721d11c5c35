#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "local/ZeltoLocalFileChooser.h"
#include "local/engine/ZeltoSalesCSV.h"
#include "local/engine/ZeltoSalesFilter.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QStackedWidget;
class ZeltoLocalOperationSearch;
class ZeltoLocalSaleCancellationPanel;
class ZeltoSalesTable;
class ZeltoSalesTableModel;

// The sales section of the local register window: the store's sales in a
// table, narrowed by a search, a payment method, a status and a business
// day, with a summary of what is listed, the receipt of a sale, its
// cancellation through a confirmation sheet and the CSV export of the list.
//
// The pane keeps no business data: the window hands it the store's sales
// and actions and calls setSales() / setCanCancel() whenever the store
// publishes a new document. The pane's own state (search, filters,
// selection, an open cancellation sheet) survives those updates, so the
// window must update this pane rather than build a new one while the sales
// section stays selected. A year of sales is listed without copying it, and
// the table lays out only the rows in sight: its dates, states and totals
// take the width the widest of them could need, known without reading every
// row.
class ZeltoSalesView final : public QWidget {
    Q_OBJECT

public:
    // Opens the receipt of a sale (the window presents its receipt sheet).
    using OnReceipt = std::function<void(const ZeltoSale& sale)>;
    // Cancels a sale through the store; throws the store's error to refuse.
    using OnCancel = std::function<void(const QUuid& saleID, const QString& reason)>;
    // Asks where to save the export, suggesting a file name; nothing when the
    // user gave up. The standard save dialog unless replaced.
    using ChooseExportPath = ZeltoLocalFileChooser::ChooseExportPath;

    // Suggested in both local modes.
    static constexpr const char* kExportFileName = "quembino-ventas-demo.csv";

    // `sales` in the store's order, newest first; the pane never re-sorts.
    // It reads them where they are until it is handed another list, so they
    // must stay there until then: the window hands it the store's own.
    // The day filter starts on the day of `clock`'s now.
    ZeltoSalesView(const std::deque<ZeltoSale>& sales, OnReceipt onReceipt, OnCancel onCancel, bool canCancel,
                   QWidget* parent = nullptr, const ZeltoClock& clock = ZeltoClock::system());
    ZeltoSalesView(std::deque<ZeltoSale>&& sales, OnReceipt onReceipt, OnCancel onCancel, bool canCancel,
                   QWidget* parent = nullptr, const ZeltoClock& clock = ZeltoClock::system()) = delete;
    ~ZeltoSalesView() override;

    // Read where they are, as above.
    void setSales(const std::deque<ZeltoSale>& sales);
    void setSales(std::deque<ZeltoSale>&& sales) = delete;
    void setCanCancel(bool canCancel);
    void setExportPathChooser(ChooseExportPath choose);

    // The sales the table lists now, in the store's order (copies).
    std::vector<ZeltoSale> visibleSales() const;
    // The last exported document, kept until the next export.
    const std::optional<ZeltoSalesCSV>& report() const { return m_report; }
    // The message of the export error alert while it is shown.
    const std::optional<QString>& exportError() const { return m_exportError; }
    // The sale of the selected row when it is listed.
    std::optional<ZeltoSale> selectedSale() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ZeltoSalesFilter filter() const;
    void refresh();
    void restoreSelection();
    void selectionChangedByUser();
    void presentCancellation();
    void exportCSV();
    void showExportError(const QString& message);
    // Shows where the last export went in the room its line has.
    void showExportNotice();

    // What the filter and the summary read of each sale, noted once for
    // each list handed over.
    std::vector<ZeltoSalesFilter::Noted> m_noted;
    std::vector<const ZeltoSalesFilter::Noted*> m_visible;
    // The filter `m_visible` was made with, for the list it was made from:
    // a search typed on looks only among what it kept.
    std::optional<ZeltoSalesFilter> m_visibleFilter;
    OnReceipt m_onReceipt;
    OnCancel m_onCancel;
    bool m_canCancel;
    ChooseExportPath m_choosePath;

    // Screen state.
    std::optional<QUuid> m_selection;
    QString m_query;
    std::optional<ZeltoPayment::Method> m_method;
    std::optional<bool> m_canceled;
    bool m_filterByDay = false;
    ZeltoDate m_day;
    std::optional<ZeltoSalesCSV> m_report;
    std::optional<QString> m_exportError;
    QString m_exportNotice;
    QPointer<ZeltoLocalSaleCancellationPanel> m_cancellation;
    bool m_restoringSelection = false;

    QPushButton* m_receiptButton;
    QPushButton* m_cancelButton;
    QLabel* m_exportDone = nullptr;
    QPushButton* m_exportButton;
    ZeltoLocalOperationSearch* m_search;
    QComboBox* m_methodPicker;
    QComboBox* m_statusPicker;
    QCheckBox* m_dayToggle;
    QDateEdit* m_dayPicker;
    QStackedWidget* m_content;
    QLabel* m_emptyTitle;
    ZeltoSalesTable* m_table;
    ZeltoSalesTableModel* m_model;
    QLabel* m_activeCount;
    QLabel* m_canceledCount;
    QLabel* m_totalLabel;
    QLabel* m_paidLabel;
};
