#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;
class ZeltoConnectedDeliveryInbox;
class ZeltoConnectedDeliveryModel;

// The delivery platforms' entry at the end of the register's counter
// actions: a button, only while the register section is on screen and the
// branch receives delivery orders, with the count of orders waiting for an
// answer; it opens the delivery inbox, which closes again when either stops.
class ZeltoConnectedDeliveryAccess final : public QWidget {
    Q_OBJECT

public:
    ZeltoConnectedDeliveryAccess(ZeltoConnectedDeliveryModel& model, QString branchName,
                                 std::optional<QString> timeZone, QWidget* parent = nullptr);
    ~ZeltoConnectedDeliveryAccess() override;

    // "Pedidos en línea", or with the pending count "Pedidos en línea (2)".
    static QString title(int pendingCount);

    // Whether the register section is the one on screen.
    void setActive(bool active);
    void setBranchName(const QString& name) { m_branchName = name; }
    // The inbox while it is open.
    ZeltoConnectedDeliveryInbox* inbox() const;

private:
    void render();
    void openInbox();

    ZeltoConnectedDeliveryModel& m_model;
    QString m_branchName;
    std::optional<QString> m_timeZone;
    bool m_active = false;
    bool m_wasEnabled = false;
    QPushButton* m_open = nullptr;
    QPointer<ZeltoConnectedDeliveryInbox> m_inbox;
};
