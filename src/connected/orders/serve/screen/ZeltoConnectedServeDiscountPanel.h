#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/orders/ZeltoConnectedServePrepared.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class ZeltoClock;

// The discount approval of one table pre-check: the cashier asks for it
// with a reason for the supervisor, watches the request every 5 s and
// receives the grant, which goes to the screen that holds it; whenever the
// grant can no longer be trusted (shown anew, a failed check, no longer
// approved, expired) the screen's grant is emptied.
class ZeltoConnectedServeDiscountPanel final : public QWidget {
    Q_OBJECT

public:
    using Grant = ZeltoConnectedServeDiscountGrant;
    using Approval = ZeltoConnectedServeDiscountApproval;

    static constexpr int kPollSeconds = 5;
    static constexpr int kShortestReason = 3;
    static constexpr int kLongestReason = 500;

    struct State {
        std::optional<Approval> approval;
        QString reason;
        // The press of "Solicitar autorización" being sent.
        std::optional<QUuid> submission;
        QUuid reload = QUuid::createUuid();
        QDateTime now;
        std::optional<QString> error;
    };

    // `grant` reads the screen's grant, `setGrant` replaces it.
    ZeltoConnectedServeDiscountPanel(const ZeltoConnectedServePrepared& prepared,
                                     std::shared_ptr<ZeltoConnectedServeDiscountClient> client, ZeltoClock& clock,
                                     std::function<std::optional<Grant>()> grant,
                                     std::function<void(std::optional<Grant>)> setGrant, QWidget* parent = nullptr);
    ~ZeltoConnectedServeDiscountPanel() override;

    // Which pre-check the panel stands for: another one makes a new panel.
    static QByteArray identity(const ZeltoConnectedServePrepared& prepared);

    const State& state() const { return m_state; }
    // Nothing when the pre-check's quote could not be rebuilt.
    const std::optional<ZeltoConnectedServeDiscountQuote>& quote() const { return m_quote; }
    std::optional<Approval::Status> status() const;
    // The reason's length in UTF-16 units, trimmed.
    qsizetype reasonLength() const;
    void setReason(const QString& reason);
    // "Solicitar autorización".
    void submit();
    // "Consultar autorización": the watch starts again with a check.
    void reloadNow();

private:
    static QCoro::Task<> send(QPointer<ZeltoConnectedServeDiscountPanel> self, QUuid submission, QString reason);
    static QCoro::Task<> watch(QPointer<ZeltoConnectedServeDiscountPanel> self, int64_t generation);
    static QCoro::Task<> check(QPointer<ZeltoConnectedServeDiscountPanel> self, int64_t generation);
    void present(const Approval& approval);
    // A new watch, in place of the running one, when the approval or the
    // reload changed.
    void restartWatch();
    void render();

    std::shared_ptr<ZeltoConnectedServeDiscountClient> m_client;
    ZeltoClock& m_clock;
    std::function<std::optional<Grant>()> m_grant;
    std::function<void(std::optional<Grant>)> m_setGrant;
    std::optional<ZeltoConnectedServeDiscountQuote> m_quote;
    State m_state;
    std::pair<std::optional<QString>, QUuid> m_watching;
    int64_t m_generation = 0;

    QLabel* m_status = nullptr;
    QPushButton* m_refresh = nullptr;
    QWidget* m_form = nullptr;
    QLabel* m_previous = nullptr;
    QLabel* m_comment = nullptr;
    QPlainTextEdit* m_reason = nullptr;
    QPushButton* m_request = nullptr;
    QLabel* m_sending = nullptr;
    QLabel* m_error = nullptr;
};
