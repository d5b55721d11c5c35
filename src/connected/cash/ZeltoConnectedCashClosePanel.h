#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoCashBankDepositInput.h"
#include "connected/cash/ZeltoConnectedCashBankDeposit.h"
#include "connected/cash/ZeltoConnectedCashSummary.h"
#include "domain/ZeltoCashDenomination.h"

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ZeltoCashBankDepositFields;
class ZeltoCashDenominationGrid;

// The sheet "Cerrar turno": the drawer counted as one amount or note by
// note, the difference against the expected cash judged by the branch's
// thresholds as the shift's figures carry them, a bank deposit when no
// authorisation is needed, then a read-only review before the close (or
// the request for authorisation) is sent. A count by denominations may be
// saved on the service and loaded again. Taller than its window, the
// inputs scroll and the buttons stay in view.
class ZeltoConnectedCashClosePanel final : public QDialog {
    Q_OBJECT

public:
    enum class CountMethod { amount, denominations };
    // The segment's title: "Importe total", "Denominaciones".
    static QString rawValue(CountMethod method);

    using LoadCount = std::function<QCoro::Task<std::vector<ZeltoCashDenomination>>()>;
    using SaveCount = std::function<QCoro::Task<>(std::vector<ZeltoCashDenomination>)>;
    using Submit = std::function<QCoro::Task<>(int64_t countedCents, QString note,
                                               std::optional<std::vector<ZeltoCashDenomination>> denominations,
                                               std::optional<ZeltoConnectedCashBankDeposit> deposit)>;

    // `deposit` is the new deposit input, already on the branch's today.
    ZeltoConnectedCashClosePanel(ZeltoConnectedCashSummary summary, LoadCount loadCount, SaveCount saveCount,
                                 Submit submit, ZeltoCashBankDepositInput deposit, QWidget* parent = nullptr);

    CountMethod method() const { return m_method; }
    // The cash counted by the chosen method; nothing while it does not read.
    std::optional<int64_t> countedCents() const;
    // Counted minus expected; nothing without a count or on overflow.
    std::optional<int64_t> difference() const;
    bool noteRequired() const;
    bool needsApproval() const;
    // The close may be reviewed and sent as it stands.
    bool valid() const;
    bool reviewing() const { return m_reviewing; }
    bool saving() const { return m_saving; }

    // Closing is refused while a count or the close is on its way.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> save(QPointer<ZeltoConnectedCashClosePanel> panel);
    static QCoro::Task<> restoreCount(QPointer<ZeltoConnectedCashClosePanel> panel);
    static QCoro::Task<> storeCount(QPointer<ZeltoConnectedCashClosePanel> panel);

    QString trimmedNote() const;
    bool depositAcceptable() const;
    void setMethod(CountMethod method);
    void setReviewing(bool reviewing);
    void rebuildReview();
    void update();
    void fitToWindow();

    ZeltoConnectedCashSummary m_summary;
    LoadCount m_loadCount;
    SaveCount m_saveCount;
    Submit m_submit;
    CountMethod m_method = CountMethod::amount;
    bool m_reviewing = false;
    bool m_saving = false;
    std::optional<QString> m_countNotice;

    QLabel* m_title;
    QScrollArea* m_scroll;
    QWidget* m_body;
    QWidget* m_counting;
    std::array<QAbstractButton*, 2> m_methods{};
    QWidget* m_amountRow;
    QLineEdit* m_amount;
    QWidget* m_denominationArea;
    ZeltoCashDenominationGrid* m_grid;
    QPushButton* m_loadButton;
    QPushButton* m_saveButton;
    QLabel* m_countNoticeLabel;
    QLabel* m_countedValue;
    QWidget* m_countedRow;
    QLabel* m_differenceValue;
    QWidget* m_differenceRow;
    QLabel* m_countHint;
    QPlainTextEdit* m_note;
    QLabel* m_noteHint;
    ZeltoCashBankDepositFields* m_deposit;
    QWidget* m_review = nullptr;
    QVBoxLayout* m_reviewLayout;
    QWidget* m_approval;
    QLabel* m_failure;
    QPushButton* m_cancel;
    QPushButton* m_back;
    QPushButton* m_primary;
};
