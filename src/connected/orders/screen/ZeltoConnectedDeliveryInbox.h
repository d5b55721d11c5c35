#pragma once

#include <optional>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimeZone>

#include "connected/orders/ZeltoConnectedDeliveryModel.h"

class QLabel;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

// The delivery inbox, a sheet over the register: the branch's delivery
// orders in a list, the chosen one's detail and the answers its status
// offers, each confirmed before the model sends it. It shows the model and
// calls its operations; it keeps only the choice and the decision on screen.
class ZeltoConnectedDeliveryInbox final : public QDialog {
    Q_OBJECT

public:
    using Model = ZeltoConnectedDeliveryModel;
    using Order = ZeltoConnectedDeliveryOrder;
    using Action = ZeltoConnectedDeliveryAction;

    // The action waiting for confirmation, with the order as it was when
    // its button was pressed.
    struct Decision {
        Order order;
        Action action;
    };

    // Reads the listing once on opening.
    ZeltoConnectedDeliveryInbox(Model& model, const QString& branchName, const std::optional<QString>& timeZone,
                                QWidget* parent = nullptr);
    ~ZeltoConnectedDeliveryInbox() override;

    // The chosen order; the first one when the choice left the list.
    std::optional<Order> selected() const;
    const std::optional<Decision>& decision() const { return m_decision; }
    // "14 mar 2026, 1:00 p.m." in the tenant's zone when it names a known
    // one, else this computer's.
    QString format(const QDateTime& moment) const;

    // Refused while an action is being saved.
    void reject() override;
    // Closes whatever runs: the register section was left or delivery ended.
    void closeNow();

private:
    class OrderList;
    // What the detail shows of the chosen order: it is made again only
    // when this changes, not on every change of the model.
    struct Detail {
        Order order;
        bool verifying = false;
        std::vector<bool> offered;
        bool operator==(const Detail&) const = default;
    };

    void render();
    void renderList();
    void renderDetail();
    void choose(const Order& order, Action action);

    Model& m_model;
    QTimeZone m_zone;
    std::optional<QString> m_selection;
    std::optional<Decision> m_decision;
    std::optional<Detail> m_shown;
    // The shown order's action buttons, in the order of Detail::offered.
    std::vector<QPointer<QPushButton>> m_actions;
    QPointer<QMessageBox> m_confirmation;

    QPushButton* m_refresh = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_notice = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_split = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_empty = nullptr;
    QListView* m_list = nullptr;
    OrderList* m_items = nullptr;
    QVBoxLayout* m_detailHost = nullptr;
    QWidget* m_detail = nullptr;
};
