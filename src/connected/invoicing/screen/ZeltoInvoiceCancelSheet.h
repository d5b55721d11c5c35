#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/invoicing/ZeltoConnectedInvoiceService.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Asks the provider to cancel one issued invoice, for a SAT reason and, for
// "01", the invoice that replaces it. It never reports the cancellation as
// done: an accepted request, or one the journal still holds open, locks the
// form, and the list settles it with the provider.
class ZeltoInvoiceCancelSheet final : public QDialog {
    Q_OBJECT
public:
    struct State {
        QString reason;
        QString replacement;
        bool busy = false;
        bool submitted = false;
        // Empty while there is none.
        QString problem;
        bool operator==(const State&) const = default;
    };

    ZeltoInvoiceCancelSheet(ZeltoConnectedInvoiceService service, ZeltoConnectedInvoiceSummary invoice,
                            ZeltoConnectedInvoiceProvider provider, bool sandbox, std::function<void()> onCancelled,
                            QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    // The request the form makes, when it makes one.
    std::optional<ZeltoConnectedInvoiceCancellation> cancellation() const;
    void cancel();

Q_SIGNALS:
    void changed();

private:
    template <typename Change>
    void update(Change&& change);
    void replace(State next);
    void render();
    void askToConfirm();
    QString environment() const;
    static QCoro::Task<> cancelling(QPointer<ZeltoInvoiceCancelSheet> sheet, ZeltoConnectedInvoiceCancellation reason);

    ZeltoConnectedInvoiceService m_service;
    ZeltoConnectedInvoiceSummary m_invoice;
    ZeltoConnectedInvoiceProvider m_provider;
    bool m_sandbox;
    std::function<void()> m_onCancelled;
    // Closing gives the request up: one already journaled stays pending for
    // the list to settle.
    ZeltoCancelToken m_life;
    State m_state;

    QWidget* m_form = nullptr;
    QComboBox* m_reason = nullptr;
    QWidget* m_replacementRow = nullptr;
    QLineEdit* m_replacement = nullptr;
    QLabel* m_problem = nullptr;
    QWidget* m_busyLine = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_request = nullptr;
};
