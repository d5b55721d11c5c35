#pragma once

#include <memory>

#include <QDialog>
#include <QPointer>
#include <QTimeZone>

#include "connected/orders/ZeltoConnectedServeDiscountInboxModel.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class ZeltoClock;
class ZeltoConnectedRegisterEvents;

// The discount approvals inbox, a sheet over the register: the operator's
// own requests and, for who may decide, the branch's requests waiting for a
// decision, each with its amount, its state and its texts; a decision or a
// cancellation is confirmed in a sheet of its own. It owns its model and
// keeps nothing once closed.
class ZeltoConnectedServeDiscountInbox final : public QDialog {
    Q_OBJECT

public:
    using Model = ZeltoConnectedServeDiscountInboxModel;
    using Approval = ZeltoConnectedServeDiscountApproval;

    // Dates show in `zone` (the branch's); starts reading at once.
    ZeltoConnectedServeDiscountInbox(std::shared_ptr<ZeltoConnectedServeDiscountClient> client,
                                     const ZeltoConnectedRegisterEvents* events, ZeltoClock& clock,
                                     const QTimeZone& zone, QWidget* parent = nullptr);
    ~ZeltoConnectedServeDiscountInbox() override;

    Model& model() { return *m_model; }

    // "12.50 %" for 1 250 basis points, in integers.
    static QString percentText(int64_t basisPoints);

    // Refused while a write runs.
    void reject() override;

private:
    void render();
    static QString spokenRequest(const Approval& approval);
    QWidget* row(const Approval& approval, QWidget* parent);
    void renderAction();

    Model* m_model = nullptr;
    QTimeZone m_zone;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_close = nullptr;
    QWidget* m_scopeControl = nullptr;
    QPushButton* m_mine = nullptr;
    QPushButton* m_pending = nullptr;
    QLabel* m_writeError = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    // The action sheet while the model holds an action, and what it shows.
    QPointer<QDialog> m_actionSheet;
    QString m_actionIdentity;
    QPlainTextEdit* m_comment = nullptr;
    QList<QPushButton*> m_actionButtons;
    QPushButton* m_approve = nullptr;
    QPushButton* m_rejectDecision = nullptr;
    // The reason's rule while the decision buttons are off for it.
    QLabel* m_commentRule = nullptr;
    QWidget* m_actionProgress = nullptr;
};
