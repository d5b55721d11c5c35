#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/invoicing/ZeltoConnectedInvoiceService.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Composes one income invoice, has the service price it and issues exactly
// the priced draft with the account's provider. A price counts only while
// the form still makes the very same draft. After an issue that succeeded,
// or whose outcome the journal still holds open, the form stays locked: its
// folio is never sent twice from here.
class ZeltoInvoiceIssueSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMostConcepts = 200;

    // One invoice line as typed; numbers are read only by makeDraft().
    struct Concept {
        QUuid id = QUuid::createUuid();
        QString description;
        QString quantity = QStringLiteral("1");
        QString price;
        QString productKey;
        QString unitCode;
        QString treatment;
        bool operator==(const Concept&) const = default;
    };

    struct State {
        QString folio;
        QString serie;
        // The branch's wall time, carried without a zone.
        QDateTime date;
        QString name;
        QString rfc;
        QString email;
        QString postal;
        QString regime;
        QString use;
        QString expedition;
        QString paymentForm = QStringLiteral("01");
        QString paymentMethod = QStringLiteral("PUE");
        std::vector<Concept> concepts{Concept{}};
        std::vector<ZeltoConnectedInvoiceCategory> categories;
        bool loadingCategories = true;
        std::optional<QString> categoryError;
        std::optional<ZeltoConnectedInvoicePreview> preview;
        std::optional<QString> problem;
        bool busy = false;
        bool submitted = false;
        bool operator==(const State&) const = default;
    };

    // `timeZone` is the branch's: the issue date is its wall time.
    ZeltoInvoiceIssueSheet(ZeltoConnectedInvoiceService service, ZeltoConnectedInvoiceProvider provider, bool sandbox,
                           std::function<void()> onIssued, QTimeZone timeZone, const ZeltoClock& clock,
                           QWidget* parent = nullptr);
    ~ZeltoInvoiceIssueSheet() override;

    const State& state() const { return m_state; }

    // The form as a validated draft; throws the first fault found, a
    // concept's before any other field's.
    ZeltoConnectedInvoiceDraft makeDraft() const;
    // The stored preview while the form still makes its draft.
    std::optional<ZeltoConnectedInvoicePreview> activePreview() const;

    void loadCategories();
    void calculate();
    void issue();

Q_SIGNALS:
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    template <typename Change>
    void update(Change&& change);
    void render();
    void rebuildConcepts();
    void askToConfirm();
    QLineEdit* field(const QString& name, const QString& placeholder, QString State::*member);
    static QCoro::Task<> loadingCategories(QPointer<ZeltoInvoiceIssueSheet> sheet);
    static QCoro::Task<> calculating(QPointer<ZeltoInvoiceIssueSheet> sheet);
    static QCoro::Task<> issuing(QPointer<ZeltoInvoiceIssueSheet> sheet);

    ZeltoConnectedInvoiceService m_service;
    ZeltoConnectedInvoiceProvider m_provider;
    bool m_sandbox;
    std::function<void()> m_onIssued;
    // Closing gives up the sheet's requests: an issue already journaled
    // stays pending for the list to settle.
    ZeltoCancelToken m_life;
    State m_state;
    bool m_categoriesStarted = false;

    QWidget* m_form = nullptr;
    QLineEdit* m_paymentForm = nullptr;
    QComboBox* m_method = nullptr;
    QVBoxLayout* m_conceptRows = nullptr;
    QWidget* m_categoryLoading = nullptr;
    QWidget* m_categoryFailure = nullptr;
    QLabel* m_categoryError = nullptr;
    QPushButton* m_addConcept = nullptr;
    QWidget* m_previewSection = nullptr;
    QLabel* m_subtotal = nullptr;
    QLabel* m_tax = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_problem = nullptr;
    // Why "Calcular total" or "Emitir factura" cannot be pressed yet.
    QLabel* m_waiting = nullptr;
    QWidget* m_busyLine = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_calculate = nullptr;
    QPushButton* m_issue = nullptr;
};
