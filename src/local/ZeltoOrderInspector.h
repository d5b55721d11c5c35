#pragma once

#include <functional>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "domain/ZeltoOrder.h"
#include "domain/ZeltoPayment.h"
#include "domain/ZeltoTotals.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ZeltoDemoRegister;

// The order panel beside the catalog: the current order's heading, customer
// and lines, the sale functions, the amounts with their tax breakdown and the
// payment buttons. It keeps no copy of the order: it redraws from the store
// whenever the store publishes, and changes the order only through `perform`
// or by asking the window (which opens a sheet or runs the operation).
class ZeltoOrderInspector final : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void()>;
    using OnEditLine = std::function<void(const ZeltoOrderLine& line)>;
    using OnPayment = std::function<void(ZeltoPayment::Method method)>;
    // Runs a store operation that may throw and reports its failure.
    using Perform = std::function<void(const std::function<void()>& operation)>;

    ZeltoOrderInspector(ZeltoDemoRegister& store, Action onCustomer, OnEditLine onEditLine, Action onOrderDetails,
                        Action onOpenQuotes, Action onDiscountApprovals, Action onClear, Action onHold, Action onHeld,
                        OnPayment onPayment, Action onOpenShift, Perform perform, QWidget* parent = nullptr);
    ~ZeltoOrderInspector() override;

    bool showsFunctions() const { return m_showFunctions; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class PaymentMode { quoting, noShift, charge };
    class LineRow;
    class LinesArea;

    void buildHeading(QVBoxLayout* column);
    void buildFunctions(QVBoxLayout* column);
    void buildAmounts(QVBoxLayout* column);

    void refresh();
    void refreshHeading(const ZeltoOrder& order, bool quoting);
    void refreshFunctions(const ZeltoOrder& order, bool quoting);
    // Keeps one row per line: a row whose line is unchanged stays as it is,
    // a changed line is shown in its row, and only added lines take rows,
    // ones set aside before or, when none is, new ones.
    void refreshLines(const ZeltoOrder& order);
    // A row whose line left the order is kept aside, out of the panel, for
    // a later line: making a row is most of what a scan of a new product
    // costs the panel.
    void setAside(LineRow* row);
    LineRow* takeSpare(bool wide);
    void discardRow(LineRow* row);
    void discardRows();
    void refreshAmounts(const ZeltoOrder& order, const ZeltoTotals& totals);
    void refreshPayment(const ZeltoOrder& order, const ZeltoTotals& totals, bool quoting);
    void orderTabStops();
    // Marks a discount the charge would refuse, with the way to settle it;
    // true while it is marked.
    bool refreshDiscountMark(const ZeltoOrder& order, bool quoting);
    // The quick tender buttons, made again only when the tenders change.
    void makeTenders(const std::vector<ZeltoTender>& tenders);
    // Whether the line fits one row in `room`, the panel's width inside its
    // margins.
    bool fitsOneRow(const ZeltoOrderLine& line, int room) const;
    void hold();
    void primaryAction();

    ZeltoDemoRegister& m_store;
    Action m_onCustomer;
    OnEditLine m_onEditLine;
    Action m_onOrderDetails;
    Action m_onOpenQuotes;
    Action m_onDiscountApprovals;
    Action m_onClear;
    Action m_onHold;
    Action m_onHeld;
    OnPayment m_onPayment;
    Action m_onOpenShift;
    Perform m_perform;

    bool m_showFunctions = false;
    // The order the panel shows: the functions fold for the next one.
    QUuid m_shownOrder;
    bool m_breakdownExpanded = false;
    // The rows shown, in the order's line order.
    std::vector<LineRow*> m_rows;
    // Rows set aside, not shown and owned by the panel.
    std::vector<LineRow*> m_spareRows;
    // The room the rows were measured for.
    int m_rowsRoom = -1;
    // Whether the rows, shown and spare, were made in dark colours.
    bool m_rowsDark = false;
    PaymentMode m_paymentMode = PaymentMode::charge;
    // The titles of the amount rows shown (the order's, then the tax by
    // rate), how many are the order's, and their value labels.
    QStringList m_amountTitles;
    size_t m_amountOrderRows = 0;
    std::vector<QLabel*> m_amountValues;
    // The quick tenders shown; none while quoting.
    std::vector<ZeltoTender> m_shownTenders;

    QLabel* m_title = nullptr;
    QLabel* m_folio = nullptr;
    QLabel* m_units = nullptr;
    QPushButton* m_customer = nullptr;
    QPushButton* m_functionsToggle = nullptr;
    QWidget* m_functions = nullptr;
    QPushButton* m_quotes = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_held = nullptr;
    QPushButton* m_details = nullptr;
    QPushButton* m_quoteMode = nullptr;
    QPushButton* m_approvals = nullptr;
    QLabel* m_approvalWarning = nullptr;
    QPushButton* m_clear = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_lastSale = nullptr;
    // Rows, amount rows or tenders were made or moved since Tab was last put
    // in order over the column.
    bool m_tabOrderStale = true;
    // Rows added after the rows that stayed since then (a scan's new line):
    // only they are put in order, after the rows above them.
    std::vector<LineRow*> m_untabbedRows;
    LinesArea* m_lines = nullptr;
    QWidget* m_amounts = nullptr;
    QLabel* m_total = nullptr;
    QWidget* m_discountMark = nullptr;
    QLabel* m_discountMarkText = nullptr;
    QPushButton* m_discountMarkAction = nullptr;
    // What the mark's button opens: the approvals, or the order's discount.
    bool m_discountMarkOpensDetails = false;
    QPushButton* m_primary = nullptr;
    QWidget* m_tenders = nullptr;
    QVBoxLayout* m_paymentColumn = nullptr;
};
