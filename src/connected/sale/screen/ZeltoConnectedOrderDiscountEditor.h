#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/orders/ZeltoConnectedOrderDiscount.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The discount sheet of the connected register: no discount, a fixed amount
// or a percentage of the whole active order, with a reason. "Aplicar" stores
// it and closes; "Solicitar autorización" stores it and asks for approval in
// one step, staying open to show the answer. The sheet only checks the typed
// value; the actions judge everything else.
class ZeltoConnectedOrderDiscountEditor final : public QDialog {
    Q_OBJECT

public:
    enum class Method { none, fixed, percent };

    // Stores the discount (none removes it) with the reason as typed, once
    // the rules judged it; throws to refuse.
    using Apply =
        std::function<QCoro::Task<>(const std::optional<ZeltoConnectedOrderDiscount>& discount, const QString& reason)>;
    // Asks for the approval of the stored discount; answers the text to show.
    using Request = std::function<QCoro::Task<QString>()>;

    static constexpr const char* kInvalid = "Captura un descuento válido.";

    // `request` absent: no approval can be asked for (the button is left out).
    ZeltoConnectedOrderDiscountEditor(const std::optional<ZeltoConnectedOrderDiscount>& discount, const QString& reason,
                                      const std::optional<QString>& status, Apply apply, Request request = {},
                                      QWidget* parent = nullptr);

    // "Sin descuento", "Importe", "Porcentaje".
    static QString title(Method method);

    Method method() const;
    const std::optional<QString>& outcome() const { return m_outcome; }
    bool failed() const { return m_failed; }
    bool working() const { return m_working; }

    // "Aplicar": closes once stored; a refusal stays in the sheet.
    void apply();
    // The approval's state as the order holds it now, unless the sheet is
    // showing an answer or a refusal of its own.
    void setStatus(const std::optional<QString>& status);
    // "Solicitar autorización"; nothing without a request action or while one runs.
    void requestApproval();

    // Refused while an approval request runs.
    void reject() override;

private:
    // The discount the form describes; throws ZeltoError::invalid(kInvalid).
    std::optional<ZeltoConnectedOrderDiscount> discount() const;
    static QCoro::Task<> asking(QPointer<ZeltoConnectedOrderDiscountEditor> sheet);
    static QCoro::Task<> applying(QPointer<ZeltoConnectedOrderDiscountEditor> sheet);
    void showOutcome(const QString& text, bool failed);
    void refresh();

    Apply m_apply;
    Request m_request;
    std::optional<QString> m_outcome;
    bool m_failed = false;
    // The outcome line is the sheet's own answer, not the order's status.
    bool m_answered = false;
    bool m_working = false;

    QWidget* m_form = nullptr;
    QComboBox* m_method = nullptr;
    QLabel* m_valueTitle = nullptr;
    QLineEdit* m_value = nullptr;
    QPlainTextEdit* m_reason = nullptr;
    QLabel* m_outcomeLine = nullptr;
};
