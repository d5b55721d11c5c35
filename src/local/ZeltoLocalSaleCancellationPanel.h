#pragma once

#include <functional>

#include <QDialog>

#include "domain/ZeltoSale.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The sheet that confirms the cancellation of one sale of the sales pane and
// takes its reason. It only collects the reason: `submit` (the pane's call to
// the store) does the cancellation and may fail, in which case its message
// stays in red under the reason and the sheet stays open with what was typed.
class ZeltoLocalSaleCancellationPanel final : public QDialog {
    Q_OBJECT

public:
    // Receives the trimmed reason; throws to refuse.
    using Submit = std::function<void(const QString& reason)>;

    // A reason is accepted from 3 to 500 UTF-16 units once trimmed.
    static constexpr qsizetype kMinReasonLength = 3;
    static constexpr qsizetype kMaxReasonLength = 500;

    ZeltoLocalSaleCancellationPanel(const ZeltoSale& sale, Submit submit, QWidget* parent = nullptr);

    const ZeltoSale& sale() const { return m_sale; }
    // The reason without white space and line breaks at either end.
    QString cleanReason() const;

private:
    void confirm();
    void updateConfirm();

    ZeltoSale m_sale;
    Submit m_submit;
    QPlainTextEdit* m_reason;
    QLabel* m_failure;
    QPushButton* m_confirm;
};
