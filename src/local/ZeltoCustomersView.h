#pragma once

#include <functional>
#include <optional>
#include <variant>

#include <QPointer>
#include <QWidget>

#include "domain/ZeltoSale.h"

struct ZeltoCustomerInput;

class QStackedWidget;
class QTableWidget;
class ZeltoCustomerDetail;
class ZeltoCustomerEditor;
class ZeltoDemoRegister;
class ZeltoLocalOperationSearch;

// The customers section ("Clientes") of the local register window: the
// store's customers with a search, a new-customer editor and each customer's
// file, from which the customer is edited, put on the current order or one
// of the customer's sales is reopened as a receipt. The last two are the
// window's: the pane hands them over only once the file has closed, so the
// window can switch section or present its receipt sheet with no sheet of
// this pane on screen. The pane reads the store's document, redraws whenever
// the store publishes a new one and changes customers only through it. A
// customer created or edited here ("Guardar y seleccionar") is the current
// order's customer from then on.
class ZeltoCustomersView final : public QWidget {
    Q_OBJECT

public:
    using OnUse = std::function<void(const ZeltoCustomer& customer)>;
    using OnReceipt = std::function<void(const ZeltoSale& sale)>;

    ZeltoCustomersView(ZeltoDemoRegister& store, OnUse onUse, OnReceipt onReceipt, QWidget* parent = nullptr);
    ~ZeltoCustomersView() override;

    QString query() const { return m_query; }
    // The customers listed now, in the store's order.
    const std::vector<ZeltoCustomer>& listed() const { return m_listed; }
    // The file presented now, if any.
    ZeltoCustomerDetail* dossier() const;

private:
    struct Use {
        ZeltoCustomer customer;
    };
    struct Receipt {
        ZeltoSale sale;
    };
    using DossierAction = std::variant<Use, Receipt>;

    void refresh();
    void setQuery(const QString& query);
    void presentNewCustomer();
    void presentDossier(const ZeltoCustomer& customer);
    // The customer as the document holds it now, else as it was opened.
    ZeltoCustomer saveAndSelect(const ZeltoCustomerInput& input, const std::optional<QString>& id);
    ZeltoCustomer current(const ZeltoCustomer& customer) const;
    void presentEditor();
    void finishDossier();

    ZeltoDemoRegister& m_register;
    OnUse m_onUse;
    OnReceipt m_onReceipt;

    QString m_query;
    std::vector<ZeltoCustomer> m_listed;
    std::optional<ZeltoCustomer> m_dossier;
    std::optional<ZeltoCustomer> m_createdCustomer;
    std::optional<DossierAction> m_dossierAction;
    QPointer<ZeltoCustomerEditor> m_creating;
    QPointer<ZeltoCustomerDetail> m_dossierSheet;
    QPointer<ZeltoCustomerEditor> m_editing;

    ZeltoLocalOperationSearch* m_search;
    QStackedWidget* m_content;
    QTableWidget* m_table;
};
