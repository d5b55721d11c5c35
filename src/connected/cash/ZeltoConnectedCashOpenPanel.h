#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The sheet "Abrir turno": the opening fund typed in pesos and an optional
// note, checked here and handed to the cash screen's action, which opens
// the shift; the sheet closes once it is open and otherwise shows the
// action's sentence in red with everything typed kept.
class ZeltoConnectedCashOpenPanel final : public QDialog {
    Q_OBJECT

public:
    using Submit = std::function<QCoro::Task<>(int64_t openingCents, QString note)>;

    static constexpr int kLongestNote = 500;

    explicit ZeltoConnectedCashOpenPanel(Submit submit, QWidget* parent = nullptr);

    // The typed fund in cents, nothing while it does not read.
    std::optional<int64_t> openingCents() const;
    // The note without surrounding whitespace.
    QString trimmedNote() const;
    bool saving() const { return m_saving; }

    // Closing is refused while the shift is being opened.
    void reject() override;

private:
    static QCoro::Task<> save(QPointer<ZeltoConnectedCashOpenPanel> panel);
    void update();

    Submit m_submit;
    bool m_saving = false;
    QLineEdit* m_amount;
    QPlainTextEdit* m_note;
    QLabel* m_noteTooLong;
    QLabel* m_failure;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submitButton;
};
