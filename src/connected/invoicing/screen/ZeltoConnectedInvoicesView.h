#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/invoicing/ZeltoConnectedInvoiceService.h"
#include "domain/ZeltoConnectedScope.h"

class QDateEdit;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class ZeltoClock;
class ZeltoConnectedDocumentCheck;
class ZeltoConnectedInvoiceRows;

// The branch's CFDI invoices of a range of days, with the branch's pending
// fiscal operation above them. It sends nothing itself: every step is an
// operation of the invoicing service. Writes are offered only while the
// journal reads cleanly and holds nothing pending, so that an operation
// whose outcome is unknown is settled before another one starts. The
// banner holds the user's own pending operation, or for an administrator
// the branch's whoever started it, so that an operator who never returns
// does not block the branch for good.
class ZeltoConnectedInvoicesView final : public QWidget {
    Q_OBJECT
public:
    struct Row {
        int id = 0;
        ZeltoConnectedInvoiceSummary invoice;
        bool operator==(const Row&) const = default;
    };

    struct State {
        // Calendar days of the branch.
        QDate start;
        QDate end;
        QString search;
        QString appliedSearch;
        std::vector<Row> rows;
        std::optional<int> selectedRow;
        std::optional<ZeltoConnectedInvoiceSettings> config;
        std::optional<ZeltoConnectedInvoiceJournal::Record> pending;
        bool journalAvailable = false;
        bool loading = false;
        bool dealingWithPending = false;
        std::optional<QString> problem;
        std::optional<QString> notice;
        bool operator==(const State&) const = default;
    };

    // `userName` is how the user's pending writes name them to others.
    ZeltoConnectedInvoicesView(ZeltoConnectedScope scope, QString role, QString userID, QString userName,
                               ZeltoConnectedInvoiceTransport& transport, QTimeZone timeZone,
                               ZeltoConnectedInvoiceService::JournalOpener openJournal,
                               std::shared_ptr<ZeltoConnectedDocumentCheck> documents, const ZeltoClock& clock,
                               QWidget* parent = nullptr);
    ~ZeltoConnectedInvoicesView() override;

    const State& state() const { return m_state; }

    bool canAccess() const;
    bool isAdmin() const;
    bool canWrite() const;
    bool hasDates() const;

    void applyFilters();
    // Reads the journal, the configuration and the list; a second start while
    // one runs returns at once.
    void load();
    void refreshJournal();
    void reconcile();
    // "Ver": the row's invoice in the detail sheet, cancellable there only
    // while writing is allowed now.
    void open(const Row& row);
    // Closes the open sheet, shows `message` and loads again.
    void finish(const QString& message);
    // The sheet shown over the list, if any.
    QDialog* sheet() const { return m_sheet; }

    // The invoice's total in its own currency when that is three capitals,
    // else in pesos, always in the money locale.
    static QString money(const ZeltoConnectedInvoiceSummary& invoice);

Q_SIGNALS:
    void changed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ZeltoConnectedInvoiceService service() const;
    template <typename Change>
    void update(Change&& change);
    void render();
    QWidget* buildScreen();
    void present(QDialog* sheet);
    void openIssue();
    void openSettings();
    static QCoro::Task<> loading(QPointer<ZeltoConnectedInvoicesView> view, int generation);
    static QCoro::Task<> reconciling(QPointer<ZeltoConnectedInvoicesView> view);

    ZeltoConnectedScope m_scope;
    QString m_role;
    QString m_userID;
    QString m_userName;
    ZeltoConnectedInvoiceTransport& m_transport;
    QTimeZone m_timeZone;
    ZeltoConnectedInvoiceService::JournalOpener m_openJournal;
    std::shared_ptr<ZeltoConnectedDocumentCheck> m_documents;
    const ZeltoClock& m_clock;
    State m_state;
    // Bumped when the screen goes away: a load of an earlier showing
    // touches nothing but its own flag.
    int m_generation = 0;
    // The requests of the current showing, given up when it ends.
    ZeltoCancelToken m_showing;
    bool m_rendering = false;
    QPointer<QDialog> m_sheet;

    QLabel* m_providerLine = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QPushButton* m_newButton = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QLineEdit* m_searchField = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QLabel* m_rangeProblem = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerDetail = nullptr;
    QPushButton* m_reconcileButton = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_notice = nullptr;
    QStackedWidget* m_result = nullptr;
    QWidget* m_loadingPane = nullptr;
    QWidget* m_emptyPane = nullptr;
    QTableView* m_table = nullptr;
    ZeltoConnectedInvoiceRows* m_rows = nullptr;
};
