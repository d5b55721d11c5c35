#pragma once

#include <functional>
#include <optional>

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QUuid>

#include "domain/ZeltoDemoQuote.h"
#include "platform/ZeltoClock.h"

class QDateEdit;
class QGroupBox;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class ZeltoDemoRegister;
class ZeltoLocalOperationSearch;

// The demonstration's quotes: the list (with the box that saves the current
// order as a quote and the search) or the detail of one quote with the
// actions that move it through its life: status, conversion into an order,
// its charge at the checkout, its receipt, a discount approval, the
// cancellation of the converted order, its PDF and its printing. Every
// change goes through the register; a failure shows under the content.
class ZeltoDemoQuotesView final : public QDialog {
    Q_OBJECT
public:
    // What the sheet cannot make itself; the window passes the program's.
    struct Services {
        // The receipt sheet of a sale (not after a checkout).
        std::function<QDialog*(const ZeltoSale& sale, QWidget* parent)> receipt;
        // The receipt the checkout shows once it charged.
        std::function<QWidget*(const ZeltoSale& sale, QWidget* parent)> checkoutReceipt;
        // The checkout's way back once another instance of the program wrote
        // the register.
        std::function<void()> reopen;
        // The quote as a PDF document; throws the renderer's error.
        std::function<QByteArray(const ZeltoDemoQuote& quote)> pdf;
        // Opens the system print panel on PDF bytes; throws its error.
        std::function<void(const QByteArray& pdf, QWidget* parent)> print;
        // Asks where to save the PDF, suggesting a name, and saves it there;
        // throws the file's error.
        std::function<void(const QByteArray& pdf, const QString& suggestedName, QWidget* parent)> save;
    };

    ZeltoDemoQuotesView(ZeltoDemoRegister& store, Services services, const ZeltoClock& clock = ZeltoClock::system(),
                        QWidget* parent = nullptr);

    const std::optional<QUuid>& selected() const { return m_selected; }
    const std::optional<QString>& issue() const { return m_issue; }
    QDate validity() const { return m_validity; }
    void setValidity(QDate day);
    // The quotes the list shows now.
    std::vector<ZeltoDemoQuote> matches() const;
    // The follow-up sheet on screen.
    QDialog* followUp() const { return m_followUp; }

    // The detail's wording, for the list and the detail alike.
    static QString folio(const ZeltoDemoQuote& quote);
    static QString statusTitle(const ZeltoDemoQuote& quote, ZeltoDate now);
    static QString validityText(const ZeltoDemoQuote& quote);
    QString orderStatus(const ZeltoDemoQuote& quote) const;

    // The sheet's actions, also reached by its buttons.
    void saveQuote();
    void select(const std::optional<QUuid>& id);
    void setStatus(ZeltoDemoQuote::Status status);
    void convert();
    void charge();
    void showReceipt();
    void openApprovals();
    void requestCancellation();
    void savePDF();
    void printQuote();

private:
    std::optional<ZeltoDemoQuote> quote() const;
    void perform(const std::function<void()>& action);
    void present(QDialog* sheet);
    void refresh();
    void refreshList();
    QWidget* makeDetail(const ZeltoDemoQuote& quote);

    ZeltoDemoRegister& m_store;
    Services m_services;
    const ZeltoClock& m_clock;

    QDate m_validity;
    QString m_search;
    std::optional<QUuid> m_selected;
    std::optional<QString> m_issue;
    QPointer<QDialog> m_followUp;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_detailPage = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QGroupBox* m_saveBox = nullptr;
    QLabel* m_orderTotal = nullptr;
    QDateEdit* m_validityEdit = nullptr;
    ZeltoLocalOperationSearch* m_searchField = nullptr;
    QWidget* m_results = nullptr;
    QVBoxLayout* m_resultRows = nullptr;
    QLabel* m_placeholder = nullptr;
    QLabel* m_issueLabel = nullptr;
};
