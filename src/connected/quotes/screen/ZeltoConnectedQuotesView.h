#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedQuoteItem.h"
#include "connected/quotes/ZeltoConnectedQuotesModel.h"
#include "connected/quotes/screen/ZeltoConnectedQuoteCustomerPicker.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolButton;
class ZeltoClock;
class ZeltoConnectedDocumentCheck;

// The quotes tab of the sales section: the branch's quotes by page, searched
// by text and narrowed to a day, the selected quote's detail with the
// actions its status allows, and a banner for a creation of this register
// whose outcome is still unconfirmed. One quotes model does every read and
// write. Each listing is identified by its search key and each detail read
// by the selected id; a reply for anything no longer current is dropped.
class ZeltoConnectedQuotesView final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ZeltoConnectedQuotesTransport* transport = nullptr;
        ZeltoConnectedScope scope;
        std::optional<QString> currency;
        std::optional<QString> locale;
        std::optional<QString> timeZone;
        // The register's order as quote lines, and its identity while it can
        // become a quote.
        std::vector<ZeltoConnectedQuoteItem> cart;
        std::optional<QString> customerID;
        std::optional<QUuid> cartID;
        ZeltoConnectedQuoteCustomerPicker::Search searchCustomers;
        QString initialNotes;
        bool composeOnEntry = false;
        std::function<QCoro::Task<int64_t>()> validityDays;
        std::function<void(const QString& orderID)> onOpenOrder;
        // The service's PDFs are opened here only after this check.
        std::shared_ptr<ZeltoConnectedDocumentCheck> documents;
        ZeltoClock* clock = nullptr;
        // The quote journal; the one in the data folder when absent.
        std::function<ZeltoConnectedQuoteJournal()> journal;
        bool uiTesting = false;
    };

    enum class Decision { convert, reject, remove, recover, discard };

    static constexpr std::chrono::milliseconds kDebounce{170};

    explicit ZeltoConnectedQuotesView(Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoConnectedQuotesView() override;

    ZeltoConnectedQuotesModel* model() const { return m_model.get(); }
    bool listing() const { return m_listing; }
    bool reading() const { return m_reading; }
    bool busy() const { return m_busy; }
    int64_t page() const { return m_page; }
    int64_t pageCount() const { return m_answer ? m_answer->pages() : 1; }
    const std::optional<ZeltoConnectedQuotePage>& answer() const { return m_answer; }
    const std::optional<QString>& selectedID() const { return m_selected; }
    const std::optional<QString>& listError() const { return m_listError; }
    const std::optional<QString>& operationError() const { return m_operationError; }
    // The sheet or confirmation open over the tab, if any.
    QDialog* sheet() const { return m_sheet; }
    QMessageBox* confirmation() const { return m_confirmation; }
    // The selected quote once its detail was read: what the panel shows.
    std::optional<ZeltoConnectedQuoteRecord> active() const;

    // "Actualizar" and "Reintentar": the page and the detail read again.
    void refresh();
    // Selects a quote of the page (none: no selection).
    void select(const std::optional<QString>& id);
    // Asks for confirmation of a decision, as its control does.
    void ask(Decision decision);
    // Carries out a confirmed decision.
    void perform(Decision decision);
    // The amount as the screen shows it in `currency` (the screen's else).
    QString money(std::optional<int64_t> cents, const std::optional<QString>& currency = std::nullopt) const;

private:
    using Operation = std::function<QCoro::Task<>()>;
    static QCoro::Task<> listingRun(QPointer<ZeltoConnectedQuotesView> view, int generation);
    static QCoro::Task<> detailRun(QPointer<ZeltoConnectedQuotesView> view, int generation, QString id);
    static QCoro::Task<> running(QPointer<ZeltoConnectedQuotesView> view, Operation operation);
    void reload();
    void resetPageAndReload();
    void readDetail();
    void run(Operation operation);
    void present(QDialog* sheet);
    void openCreation();
    void openUpdate(const ZeltoConnectedQuoteRecord& quote);
    void openDelivery(const ZeltoConnectedQuoteRecord& quote);
    void openDocument();
    void updateControls();
    void rebuildDetail();
    QWidget* detailContent(const ZeltoConnectedQuoteRecord& quote);
    std::optional<QString> selectedAfterModel() const;

    Inputs m_inputs;
    std::unique_ptr<ZeltoConnectedQuotesModel> m_model;
    bool m_startedCompose = false;
    QString m_query;
    QDate m_day;
    bool m_limitDay = false;
    int64_t m_page = 1;
    // The search key and the selection as generations: a task compares its
    // own with the current one after every wait.
    int m_listGeneration = 0;
    int m_detailGeneration = 0;
    std::optional<ZeltoConnectedQuotePage> m_answer;
    bool m_listing = true;
    bool m_busy = false;
    bool m_reading = false;
    std::optional<QString> m_selected;
    std::optional<QString> m_listError;
    std::optional<QString> m_operationError;
    QPointer<QDialog> m_sheet;
    QPointer<QMessageBox> m_confirmation;
    // What the detail panel was last built from.
    std::optional<ZeltoConnectedQuoteRecord> m_shownDetail;
    bool m_shownBusy = false;
    bool m_shownReading = false;

    class Rows;
    Rows* m_rows = nullptr;
    QPushButton* m_create = nullptr;
    QToolButton* m_refresh = nullptr;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_dayFilter = nullptr;
    QDateEdit* m_dayPicker = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QPushButton* m_recover = nullptr;
    QPushButton* m_discard = nullptr;
    QLabel* m_operationLine = nullptr;
    QLabel* m_messageLine = nullptr;
    QStackedWidget* m_listPanel = nullptr;
    QLabel* m_listErrorText = nullptr;
    QTableView* m_table = nullptr;
    QStackedWidget* m_detailPanel = nullptr;
    QScrollArea* m_detail = nullptr;
    QLabel* m_pageText = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
};
