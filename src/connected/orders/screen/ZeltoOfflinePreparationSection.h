#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QGroupBox>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/orders/offline/ZeltoOfflineFiscalRead.h"
#include "connected/orders/offline/ZeltoOfflineFiscalSnapshot.h"
#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedOwner.h"

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ZeltoClock;
class ZeltoConnectedAccount;

// "Preparaciones sin conexión" of the connected data settings: downloads
// the company's tax configuration, shows the estimate of the register's
// active working order while it stands, saves that order as a preparation
// without charging it, and takes a preparation back into the register to
// be re-quoted and charged there, or deletes it. Nothing here charges or
// writes to the service; its only traffic is the download's reads.
class ZeltoOfflinePreparationSection final : public QGroupBox {
    Q_OBJECT
public:
    using Preparation = ZeltoOfflinePreparationStore::Preparation;
    using Estimate = ZeltoOfflinePreparationStore::Estimate;
    // One read of the download, given up when the token is cancelled.
    using Read = std::function<QCoro::Task<QByteArray>(ZeltoOfflineFiscalRead, ZeltoCancelToken)>;

    struct Inputs {
        // The owner check and the busy flag.
        ZeltoConnectedAccount* account = nullptr;
        ZeltoConnectedOwner owner;
        Read read;
        // Whether a preparation may come back into the register now.
        std::function<bool()> canRecover;
        // Tells the register of this scope that its working orders changed.
        std::function<void()> onRecover;
        // Brings the register's sale screen to the front.
        std::function<void()> onOpenRegister;
        ZeltoClock* clock = nullptr;
        // The branch's zone, in which dates are shown.
        QTimeZone timeZone;
        bool uiTesting = false;
    };

    struct State {
        std::vector<Preparation> entries;
        std::optional<Estimate> estimate;
        std::optional<ZeltoOfflineFiscalSnapshot> rules;
        bool downloadingRules = false;
        std::optional<QString> estimateError;
        // Upper-case preparation id -> the working order it came back into.
        std::map<QString, QUuid> knownRecoveries;
        std::set<QUuid> openOrders;
        std::optional<QUuid> deleting;
        std::optional<QString> failure;
        std::optional<QString> notice;
        // The time the windows are judged at, moved every 30 seconds.
        QDateTime now;
    };

    // How often the validity windows are judged again.
    static constexpr int kTickSeconds = 30;

    explicit ZeltoOfflinePreparationSection(Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoOfflinePreparationSection() override;

    const State& state() const { return m_state; }
    // "Actualizar".
    void refresh();

Q_SIGNALS:
    void changed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static QCoro::Task<> tick(QPointer<ZeltoOfflinePreparationSection> self, int64_t generation);
    static QCoro::Task<> downloadRules(QPointer<ZeltoOfflinePreparationSection> self);
    void perform(const std::function<void()>& body);
    ZeltoOfflinePreparationStore store() const;
    void load();
    void save();
    void recover(const QUuid& id);
    void confirmDeletion(const QUuid& id);
    bool canRecover() const;
    QString date(const ZeltoDate& moment) const;
    void render();
    void renderRows();

    Inputs m_inputs;
    State m_state;
    ZeltoCancelToken m_shown;
    int64_t m_tickGeneration = 0;

    QLabel* m_rulesLine = nullptr;
    QPushButton* m_download = nullptr;
    QProgressBar* m_progress = nullptr;
    QStackedWidget* m_estimateStack = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_tax = nullptr;
    QLabel* m_estimateNote = nullptr;
    QLabel* m_estimateHint = nullptr;
    QPushButton* m_stage = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_listHint = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
};
