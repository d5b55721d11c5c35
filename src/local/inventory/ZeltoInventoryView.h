#pragma once

#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "domain/ZeltoInventoryMovement.h"
#include "domain/ZeltoProduct.h"
#include "local/ZeltoLocalFileChooser.h"
#include "local/engine/settings/ZeltoLocalInventoryCSV.h"
#include "local/engine/settings/ZeltoLocalInventoryFilter.h"

class QAction;
class QComboBox;
class QDialog;
class QItemSelection;
class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class ZeltoDemoRegister;
class ZeltoInventorySummaryView;
class ZeltoLocalOperationSearch;
class ZeltoQuickNumbers;
class ZeltoInventoryTableModel;

// The "Inventario" section of the local register window: the catalog with
// its summary, search, filters, a selection of up to 200 articles kept across
// filters, and the stock movement history. Every change goes through the
// register store or the sheets this screen opens (article, movement, quick
// number, bulk tax); the screen keeps only view state, which starts afresh
// each time it is made.
class ZeltoInventoryView final : public QWidget {
    Q_OBJECT

public:
    enum class Section { catalog, history };

    // The sheet on screen; its identity decides when another replaces it.
    struct Sheet {
        enum class Kind { edit, quickNumber, movement, tax, create };
        Kind kind = Kind::create;
        // edit, quickNumber, movement: the article; tax: the articles.
        std::vector<ZeltoProduct> products;

        // "edit-<id>", "quick-number-<id>", "movement-<id>", "tax", "create".
        QString identity() const;
    };

    static constexpr int kSelectionLimit = 200;

    // `quickNumbers` is the program's quick-number store; without one no
    // number shows and none can be given.
    ZeltoInventoryView(ZeltoDemoRegister& store, ZeltoQuickNumbers* quickNumbers,
                       ZeltoLocalFileChooser chooser = ZeltoLocalFileChooser::system(), QWidget* parent = nullptr);
    ~ZeltoInventoryView() override;

    Section section() const { return m_section; }
    void setSection(Section section);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const ZeltoLocalInventoryFilter& filter() const { return m_filter; }
    void setCategory(const std::optional<QString>& category);
    void setKind(const std::optional<ZeltoInventoryProductKind>& kind);
    void setStock(ZeltoLocalInventoryFilter::Stock stock);

    const std::set<QString>& selection() const { return m_selection; }
    // The guarded change of the selection: more than 200 ids are refused
    // with a message and the selection stays.
    void updateSelection(const std::set<QString>& ids);
    // What the table asks for when its own selection becomes `shown`: the
    // selected articles the filters hide stay selected.
    void selectInTable(const std::set<QString>& shown);
    // "Seleccionar resultados" / "Desmarcar resultados".
    void toggleResults();
    // "Asignar tratamiento fiscal".
    void assignTax();

    // Places in the catalog as last prepared, valid until the next change.
    const std::vector<const ZeltoProduct*>& visibleProducts() const { return m_visible; }
    std::optional<ZeltoProduct> selectedProduct() const;
    std::vector<ZeltoInventoryMovement> visibleMovements() const;
    const std::optional<QString>& selectionFailure() const { return m_selectionFailure; }
    const std::optional<QString>& notice() const { return m_notice; }

    const std::optional<Sheet>& sheet() const { return m_sheet; }
    void setSheet(std::optional<Sheet> sheet);
    QDialog* presentedSheet() const { return m_sheetDialog; }

    // Asks to delete the article: the confirmation opens.
    void requestRemoval(const ZeltoProduct& product);
    // "Eliminar" of the confirmation.
    void confirmRemoval();
    const std::optional<ZeltoProduct>& removal() const { return m_removal; }
    const std::optional<QString>& removalError() const { return m_removalError; }
    // "Exportar CSV".
    void exportCSV();
    const std::optional<QString>& exportFailure() const { return m_exportFailure; }

    QTableView* table() const { return m_table; }
    // Where exports are written and photos read from.
    void setFileChooser(ZeltoLocalFileChooser chooser) { m_chooser = std::move(chooser); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshCatalog();
    // Gives the article table's columns their widths for the room there is.
    void fitColumns();
    void refreshHeader();
    void refreshStatus();
    void refreshHistory();
    void syncTableSelection();
    void reactToState();
    void presentSheet();
    QDialog* makeSheet(const Sheet& sheet);
    void showRemovalError(const QString& message);

    ZeltoDemoRegister& m_register;
    QPointer<ZeltoQuickNumbers> m_quickNumbers;
    ZeltoLocalFileChooser m_chooser;

    // View state.
    Section m_section = Section::catalog;
    QString m_query;
    ZeltoLocalInventoryFilter m_filter;
    std::set<QString> m_selection;
    std::optional<Sheet> m_sheet;
    std::optional<ZeltoProduct> m_removal;
    std::optional<QString> m_removalError;
    std::optional<QString> m_selectionFailure;
    std::optional<QString> m_notice;
    std::optional<ZeltoLocalInventoryCSV> m_export;
    std::optional<QString> m_exportFailure;

    // What the last state showed, for the reactions to its changes.
    std::vector<QString> m_categories;
    std::vector<QString> m_catalogIDs;
    bool m_couldAssignTax = false;
    // The catalog made ready for the filter, shared with the table model
    // that shows places in it, and the places listed.
    std::shared_ptr<const ZeltoLocalInventoryFilter::Prepared> m_prepared;
    std::vector<const ZeltoProduct*> m_visible;
    bool m_syncingSelection = false;

    QPushButton* m_catalogSegment;
    QPushButton* m_historySegment;
    QPushButton* m_newButton;
    QToolButton* m_actionsButton;
    QAction* m_editAction;
    QAction* m_movementAction;
    QAction* m_deleteAction;
    QPushButton* m_exportButton;
    ZeltoInventorySummaryView* m_summary;
    ZeltoLocalOperationSearch* m_search;
    QStackedWidget* m_sections;
    QComboBox* m_categoryPicker;
    QComboBox* m_kindPicker;
    QComboBox* m_stockPicker;
    QLabel* m_resultCount;
    QPushButton* m_selectResults;
    QWidget* m_selectionRow;
    QLabel* m_selectedCount;
    QLabel* m_selectionFailureLabel;
    QLabel* m_noticeLabel;
    QStackedWidget* m_catalogContent;
    QLabel* m_catalogEmptyText;
    ZeltoInventoryTableModel* m_model;
    QTableView* m_table;
    QStackedWidget* m_historyContent;
    QLabel* m_historyEmptyTitle;
    QLabel* m_historyEmptyText;
    QTableWidget* m_history;
    QPointer<QDialog> m_sheetDialog;
    QPointer<QMessageBox> m_removalDialog;
    QPointer<QMessageBox> m_removalErrorAlert;
    QPointer<QMessageBox> m_exportFailureAlert;
};
