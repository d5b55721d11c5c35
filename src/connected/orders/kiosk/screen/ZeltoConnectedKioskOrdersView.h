#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/orders/ZeltoConnectedKioskCheckout.h"
#include "connected/orders/kiosk/ZeltoConnectedKioskClaimJournal.h"
#include "connected/orders/wire/ZeltoConnectedKioskPage.h"
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoConnectedOwner.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QStackedWidget;

// "Pedidos de Zuzud": the kiosk orders waiting for this register, page by
// page or found by folio, the chosen one in full, and from there its
// reservation and hand-off to the register's sale, or its sale opened
// read-only. Every read is tagged with what it asked for and applied only
// while that is still what the window shows; the window keeps nothing once
// it closes.
class ZeltoConnectedKioskOrdersView final : public QDialog {
    Q_OBJECT
public:
    using Order = ZeltoConnectedKioskOrder;
    using Selection = ZeltoConnectedKioskWire::Selection;

    static constexpr const char* kListPath = "/api/mobile/pos/kiosk/list";
    static constexpr const char* kReadPath = "/api/mobile/pos/kiosk/read";

    struct Inputs {
        ZeltoConnectedScope scope;
        QString operatorID;
        std::optional<QString> currency;
        std::optional<QString> locale;
        // One kiosk read of this register: path and body to reply bytes.
        std::function<QCoro::Task<QByteArray>(QString, QByteArray)> request;
        // The branch's whole catalog: product names and the reservation.
        std::function<QCoro::Task<std::vector<ZeltoConnectedProduct>>()> lookupProducts;
        std::optional<QString> timeZone;
        // Absent while the register cannot take a kiosk order.
        std::function<QCoro::Task<ZeltoConnectedOwner>()> authorizeClaim;
        std::function<QCoro::Task<QByteArray>(QByteArray)> claim;
        // Hands a reserved order to the register; may throw.
        std::function<void(const ZeltoConnectedKioskCheckout&)> onCheckout;
        // Opens a sale read-only by its order id.
        std::function<void(const QString&)> onViewOrder;
        // Opened as soon as the window is first shown.
        std::optional<QString> resumeFolio;
        // Empty: the reservation's own default journal.
        std::function<ZeltoConnectedKioskClaimJournal()> journal;
    };

    // A read the inbox shows: a page or a folio, under an identity of its
    // own so that two reads of one query are told apart.
    struct ReadRequest {
        enum class Kind { page, folio };
        Kind kind = Kind::page;
        int64_t page = 1;
        QString folio;
        QUuid identifier;
        bool operator==(const ReadRequest&) const = default;
    };

    struct State {
        bool didResume = false;
        QString folio;
        ReadRequest browse;
        std::vector<Order> rows;
        std::optional<ZeltoConnectedKioskPage::Pagination> pagination;
        bool loading = true;
        std::optional<QString> notice;
        bool invalidFolio = false;
        std::optional<QString> selection;
        std::optional<Order> detail;
        std::optional<QString> detailError;
        QHash<QString, QString> productNames;
        bool productNamesLoaded = false;
        bool reserving = false;
        std::optional<QString> reservationError;
        std::optional<Order> confirmation;
    };

    explicit ZeltoConnectedKioskOrdersView(Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoConnectedKioskOrdersView() override;

    const State& state() const { return m_state; }
    // The window's money format.
    QString amount(int64_t cents) const;
    QString formattedDate(const QDateTime& moment) const;
    // Whether this window may reserve or reopen the order.
    bool canOpenCheckout(const Order& order) const;

    // Refused while a reservation runs.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void start(ReadRequest::Kind kind, int64_t page, const QString& folio);
    QCoro::Task<> load(ReadRequest request);
    QCoro::Task<std::optional<Order>> read(Selection selection);
    void search();
    void select(const std::optional<QString>& documentID);
    QCoro::Task<> loadSelection(QString documentID);
    QCoro::Task<> loadProductNames();
    void pressCheckout(const Order& order);
    QCoro::Task<> reserve(Order order);
    QCoro::Task<> openLinkedOrder(Order order);
    void replaceRow(const Order& order);

    void render();
    void renderRows();
    void renderInspector();
    QWidget* detailView(const Order& order);

    Inputs m_inputs;
    State m_state;
    // Moves on whenever `rows` change, so the list is rebuilt only then.
    uint64_t m_rowsRevision = 0;
    uint64_t m_shownRows = ~uint64_t(0);
    bool m_namesLoading = false;

    QPushButton* m_close = nullptr;
    QWidget* m_inbox = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_invalidFolio = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_noticeView = nullptr;
    QLabel* m_noticeText = nullptr;
    QListWidget* m_list = nullptr;
    QWidget* m_emptyView = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QWidget* m_paging = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_pageText = nullptr;
    QStackedWidget* m_inspector = nullptr;
    QLabel* m_detailErrorText = nullptr;
    QWidget* m_detailErrorView = nullptr;
    QWidget* m_detailLoading = nullptr;
    QWidget* m_noSelection = nullptr;
    QPointer<QScrollArea> m_detail;
    QPointer<QMessageBox> m_confirmationBox;
};
