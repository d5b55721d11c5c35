#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include "connected/quotes/ZeltoConnectedQuoteCreation.h"
#include "connected/quotes/screen/ZeltoConnectedQuoteCustomerPicker.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;
class ZeltoClock;

// The sheet that turns the register's order into a quote in two steps
// ("Revisar importes", whose confirmed total the operator reviews, then
// "Crear cotización" with exactly that prepared creation), or edits the
// title, notes and validity of a quote ("Guardar cambios"). It never talks
// to the service: the operations it is given do the work.
class ZeltoConnectedQuoteForm final : public QDialog {
    Q_OBJECT
public:
    using Creation = ZeltoConnectedQuoteCreation;

    struct Inputs {
        QString title;
        QString notes;
        // "yyyy-MM-dd" or empty for none.
        QString expiry;
        std::optional<QString> customerID;
        // Absent: no customer choice.
        ZeltoConnectedQuoteCustomerPicker::Search searchCustomers;
        std::function<QCoro::Task<Creation>(QString title, std::optional<QString> validity, QString notes,
                                            std::optional<QString> customerID)>
            prepare;
        std::function<QCoro::Task<>(Creation)> create;
        // Given: edit mode.
        std::function<QCoro::Task<>(QString title, std::optional<QString> validity, QString notes)> update;
        std::function<QString(int64_t cents)> format;
        QTimeZone timeZone;
        std::function<QCoro::Task<int64_t>()> validityDays;
    };

    static constexpr const char* kFormatMessage = "Usa el formato AAAA-MM-DD para la vigencia.";

    ZeltoConnectedQuoteForm(Inputs inputs, ZeltoClock& clock, QWidget* parent = nullptr);

    const QString& expiry() const { return m_expiry; }
    const std::optional<Creation>& reviewed() const { return m_reviewed; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& failure() const { return m_failure; }
    const std::optional<QString>& customerID() const { return m_customerID; }
    // The picker open over the form, if any.
    ZeltoConnectedQuoteCustomerPicker* picker() const { return m_picker; }

    // The main button.
    void submit();
    // Escape and the window's close: refused while a submission runs.
    void reject() override;

private:
    static QCoro::Task<> submitting(QPointer<ZeltoConnectedQuoteForm> form, Inputs inputs, std::optional<Creation> reviewed,
                                    QString title, std::optional<QString> validity, QString notes,
                                    std::optional<QString> customerID);
    static QCoro::Task<> defaultValidity(QPointer<ZeltoConnectedQuoteForm> form);
    QString dayText(const QDate& date) const;
    void setExpiry(QString expiry, bool edited);
    void chooseCustomer();
    void refresh();

    Inputs m_inputs;
    ZeltoClock& m_clock;
    QString m_expiry;
    bool m_editedExpiry = false;
    bool m_loadedValidity = false;
    std::optional<QString> m_customerID;
    std::optional<QString> m_customerName;
    std::optional<Creation> m_reviewed;
    bool m_busy = false;
    std::optional<QString> m_failure;

    QWidget* m_fields = nullptr;
    QLineEdit* m_title = nullptr;
    QCheckBox* m_hasExpiry = nullptr;
    QWidget* m_expiryRow = nullptr;
    QDateEdit* m_date = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_customer = nullptr;
    QWidget* m_totalRow = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_failureLine = nullptr;
    QPushButton* m_back = nullptr;
    QProgressBar* m_spinner = nullptr;
    QPushButton* m_submit = nullptr;
    QPointer<ZeltoConnectedQuoteCustomerPicker> m_picker;
};
