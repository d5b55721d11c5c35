#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashRevision.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The sheet that adjusts, reopens or invalidates a closed shift: a reason
// always, and for an adjustment the counted and expected cash, which start
// from the close's own figures. What is sent is what the fields hold; the
// sheet closes once the action succeeds and otherwise shows its sentence in
// red with everything typed kept.
class ZeltoConnectedCashRevisionPanel final : public QDialog {
    Q_OBJECT

public:
    using Submit = std::function<QCoro::Task<>(ZeltoConnectedCashRevision revision, QString reason)>;

    static constexpr int kShortestReason = 3;
    static constexpr int kLongestReason = 500;

    ZeltoConnectedCashRevisionPanel(ZeltoConnectedCashRevision revision, Submit submit, QWidget* parent = nullptr);

    // Typed cents that may carry one leading minus sign ("- 25" is -2500);
    // nothing when the rest does not read as an amount.
    static std::optional<int64_t> signedCents(const QString& text);

    // What the fields say, nothing while an amount does not read.
    std::optional<ZeltoConnectedCashRevision> command() const;
    // The reason without surrounding whitespace.
    QString note() const;
    bool saving() const { return m_saving; }

    // Closing is refused while the revision is being sent.
    void reject() override;

private:
    static QCoro::Task<> save(QPointer<ZeltoConnectedCashRevisionPanel> panel);
    bool acceptable() const;
    void update();

    ZeltoConnectedCashRevision m_revision;
    Submit m_submit;
    bool m_saving = false;
    QLineEdit* m_counted = nullptr;
    QLineEdit* m_expected = nullptr;
    QPlainTextEdit* m_reason;
    QLabel* m_failure;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submitButton;
};
