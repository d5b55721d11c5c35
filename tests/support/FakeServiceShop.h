#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"
#include "support/FakeService.h"
#include "support/FakeServiceAccount.h"
#include "support/FakeServiceApprovals.h"
#include "support/FakeServiceBranding.h"
#include "support/FakeServiceCash.h"
#include "support/FakeServiceCatalog.h"
#include "support/FakeServiceClassifications.h"
#include "support/FakeServiceCredit.h"
#include "support/FakeServiceDelivery.h"
#include "support/FakeServiceDirectory.h"
#include "support/FakeServiceImportedRecords.h"
#include "support/FakeServiceInvoicing.h"
#include "support/FakeServiceKiosk.h"
#include "support/FakeServiceMigrationJobs.h"
#include "support/FakeServiceOperationSettings.h"
#include "support/FakeServiceOperations.h"
#include "support/FakeServiceOrganization.h"
#include "support/FakeServiceQuotes.h"
#include "support/FakeServiceSales.h"
#include "support/FakeServiceSupport.h"
#include "support/FakeServiceTables.h"
#include "support/FakeServiceTax.h"
#include "support/FakeServiceTaxConfiguration.h"
#include "support/FakeServiceUpdates.h"

class FakeServiceShopLedger;

// A whole shop behind one FakeService: every area of the service the
// program talks to, wired so that they keep one state. One catalog and
// one tax rule (the tax administration's configuration prices every quote,
// table, sale read-back, invoice preview and the offline preparation); one
// set of customers (a customer's record, her statement and the checkout
// read her balance from the sales made to her); one set of sales (the
// sales list, the cash shift's summary and report, the statement and the
// home summary all read the orders made); one operator whose role every
// area judges by; one set of operation rules (cash thresholds, discount
// policy, transfer and quote settings). A new shop has no shift and no
// sales; a seeded one has a day in progress (see FakeServiceShopScenario).
// Every write that applies is told once, by content, to `wrote`, and
// dump() lists what the shop holds, for counting doubles.
class FakeServiceShop {
public:
    enum class Scenario { newShop, seeded };

    struct Options {
        Scenario scenario = Scenario::newShop;
        // Ana's role: "owner", "administrador", "supervisor", "ventas" …
        // any name a service may give.
        QString role = QStringLiteral("owner");
        // Where to listen; none: a fresh loopback address of its own on
        // port 443, as the tests' fake service.
        std::optional<QHostAddress> address;
        quint16 port = 0;
        // Wall time of the shop; the system's when unset.
        const ZeltoClock* clock = nullptr;
        // Where the program looks for its packages (its download area's
        // ".../desktop/zelto/linux/"): the offered update's address. Empty:
        // this service's own.
        QString downloadPrefix;
        // The first sale made is made once more under a fresh idempotency
        // key, as a program that resent it with a new key would: a double
        // planted on purpose, for the tests that must find one.
        bool resendFirstSale = false;
        // Mesa 2 is seated, whatever the scenario: two guests, each with
        // what they ordered, every round delivered.
        bool seatedTable = false;
        // Articles added to the catalog after the shop's own, to see and
        // measure a register with a large one.
        int extraArticles = 0;
    };

    // The operator every sign-in is approved for unless another is asked:
    // a numeric id, as discount approvals name their requester.
    static constexpr const char* kUserID = "1001";
    static constexpr int64_t kUserNumber = 1001;
    static constexpr const char* kUserName = "Ana Robles";

    // One of the shop's operators, as the session context and every area
    // name her.
    struct Operator {
        QString userID;
        QString name;
        QString role;
        QString email;
    };
    // Ana Robles (1001, the role given), the cashier Beto Salas (1002,
    // "ventas") and the supervisor Carmen Núñez (1003, "supervisor").
    const std::vector<Operator>& operators() const { return m_operators; }
    // The next sign-in approved opens a session of the operator of this
    // user id, and the one after it Ana's again; false for an id the shop
    // has no operator of. Each request is then judged by the operator of
    // the session it carries, so that two programs may work at once as
    // two operators.
    bool signInNextAs(const QString& userID);
    // Records a migration's import takes in per request.
    static constexpr int64_t kImportBatch = 500;

    explicit FakeServiceShop(Options options);
    ~FakeServiceShop();

    FakeServiceShop(const FakeServiceShop&) = delete;
    FakeServiceShop& operator=(const FakeServiceShop&) = delete;

    const Options& options() const { return m_options; }
    const ZeltoClock& clock() const { return *m_clock; }
    FakeService& service() { return *m_service; }
    const FakeService& service() const { return *m_service; }

    // Whether the role may decide, approve and see amounts: the roles the
    // program's own allow-list calls administrators, owners and supervisors.
    static bool manages(const QString& role);

    // Every write applied so far, one line each, oldest first.
    QStringList writes() const;
    // Told each write as it applies (after the request that applied it).
    std::function<void(const QString& line)> wrote;
    // Requests the shop did not answer as the service would: "404 GET
    // /path", "400 POST /path: reason", "generic GET /path".
    QStringList unanswered;
    // Told each such request as it is answered.
    std::function<void(const QString& line)> missed;

    // What the shop holds now, by content: {"scenario", "role", "origin",
    // "writes", "counts", "doubles", "state"}; see docs/fake-service.md.
    JsonValue dump() const;

    // The tax quote reply of a quote request's lines under the shop's one
    // tax rule.
    JsonValue price(const JsonValue& quoteRequest) const;
    // The tax treatments of the shop's one tax rule, as the treatment list
    // sends them ({"documentId", "code", "name"}).
    JsonValue::Array treatments() const;
    // The tax part of an order made from a create body.
    int64_t taxOf(const JsonValue& createBody) const;

    // A member's text (empty when it is not text), and an amount the
    // service keeps as a number or as a digit string (0 when absent): the
    // shop's and its ledger's one reading of the records they hold.
    static QString text(const JsonValue& object, std::string_view key);
    static int64_t cents(const JsonValue* value);

    // The terminal settles the card charges made so far, as a terminal
    // would some seconds after each.
    void settleCharges();

    // The numeric id the register's catalog knows a category by, given in
    // the order first asked.
    int64_t categoryNumber(const QString& documentID);

    // Every customer of the directory has an account for her statement.
    void knowCustomers();
    // Keeps what a completed migration imported (FakeServiceShopImport),
    // told as one write.
    void takeMigration(const FakeServiceMigrationJobs::Job& job, const QByteArray& archive);

    // What the migrations of local businesses brought, record by record
    // (see FakeServiceShopImport): the job, the kind ("product",
    // "customer", "sale", "closure", "record", "photo"), the id it had in the
    // local business, the id it has here, and what it holds; a category or
    // subcategory it made is there too, by its name.
    struct Migrated {
        QString job;
        QString kind;
        QString sourceID;
        QString documentID;
        JsonValue detail;
    };
    std::vector<Migrated> migrated;
    // The migrated articles' photos, once each by content, served at
    // "/uploads/ID".
    struct Photo {
        int64_t id = 0;
        QString sha256;
        QString mime;
        QByteArray bytes;
    };
    std::vector<Photo> photos;
    // The local shift each imported close was, by the close's id here.
    std::map<QString, QString> migratedShifts;

private:
    std::unique_ptr<FakeService> makeService(const Options& options);
    void wire();
    void wireTax();
    void wireCatalog();
    void wireCash();
    void wireCustomers();
    void wireSales();
    void wireQuotes();
    void wireSettings();
    void wireRole();
    // Every area judges the request at hand as `acting`'s.
    void actAs(const Operator& acting);
    const Operator& operatorOf(const FakeService::Request& request) const;
    void observe(const FakeService::Request& request, const FakeService::Reply& reply);
    // What a shift sold, from the orders made while it was open.
    FakeServiceCash::Figures figuresOf(const FakeServiceCash::Session& shift) const;
    // A customer as orders and quotes name her.
    JsonValue customerNamed(const QString& customerID) const;
    void tellWrites();

    Options m_options;
    const ZeltoClock* m_clock;
    std::unique_ptr<FakeService> m_service;

public:
    // The areas, in the order they take their routes: a later area's route
    // of the same path replaces an earlier one's, and wire() then replaces
    // every path two areas share with one answer from the shared state.
    FakeServiceAccount account{*m_service};
    FakeServiceOperations operations{*m_service, account};
    FakeServiceClassifications classifications{*m_service};
    FakeServiceCatalog catalog{*m_service, account};
    FakeServiceSales sales{operations};
    FakeServiceCash cash{operations, account, *m_clock};
    FakeServiceCredit credit{operations};
    FakeServiceTables tables;
    FakeServiceApprovals approvals{operations, kUserNumber};
    FakeServiceDelivery delivery{operations};
    FakeServiceDirectory directory{operations, catalog};
    FakeServiceInvoicing invoicing{operations};
    FakeServiceKiosk kiosk{operations};
    FakeServiceQuotes quotes{operations};
    FakeServiceTax tax{*m_service};
    FakeServiceTaxConfiguration taxConfiguration{operations};
    FakeServiceOrganization organization{*m_service, account};
    FakeServiceOperationSettings operationSettings{operations};
    FakeServiceBranding branding{*m_service};
    FakeServiceSupport support{*m_service};
    FakeServiceImportedRecords importedRecords{operations};
    FakeServiceMigrationJobs migrations{*m_service};
    FakeServiceUpdates updates{*m_service};

private:
    std::vector<Operator> m_operators;
    std::optional<QString> m_nextSignIn;
    std::unique_ptr<FakeServiceShopLedger> m_ledger;
    std::map<QString, int64_t> m_categoryNumbers;
    qsizetype m_genericsSeen = 0;
    qsizetype m_faultsSeen = 0;
    qsizetype m_refusalsSeen = 0;
};
