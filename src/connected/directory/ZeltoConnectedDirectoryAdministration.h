#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/directory/ZeltoDirectoryCustomer.h"
#include "connected/directory/ZeltoDirectoryCustomerDraft.h"
#include "connected/directory/ZeltoDirectoryCustomerQuotes.h"
#include "connected/directory/ZeltoDirectoryPagination.h"
#include "connected/directory/ZeltoDirectoryProductConfirmation.h"
#include "connected/directory/ZeltoDirectoryStockInput.h"
#include "connected/directory/ZeltoDirectoryStockReceipt.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedScope.h"

class ZeltoClock;
class ZeltoConnectedAccount;

// The branch back office as one operator of one register may use it: the
// account its requests go through, the scope they belong to, and what the
// operator's role lets them change. A plain value: copies are
// interchangeable, and every operation works on a copy of its own, so a
// request in flight never depends on the value it was started from.
//
// Reads pass every failure on. A write is done only once the service's
// answer was read back or checked field by field; what cannot be confirmed
// is ZeltoDirectoryError::uncertain, except refusals proven to have sent
// nothing (the allow-list, the account's own refusal, a scope that changed
// before sending), which pass on unchanged.
struct ZeltoConnectedDirectoryAdministration {
    using Pagination = ZeltoDirectoryPagination;

    // One page of the branch's customers.
    struct CustomerPage {
        std::vector<ZeltoDirectoryCustomer> data;
        std::optional<ZeltoDirectoryPageMetadata> meta;

        int64_t pageCount() const { return Pagination::countOf(meta ? meta->pagination : std::nullopt); }
        bool operator==(const CustomerPage&) const = default;
    };

    // Saved and read back as sent, or held by the service for approval
    // (nothing read back).
    struct CustomerSaveResult {
        std::optional<ZeltoDirectoryCustomer> saved;

        bool awaitingApproval() const { return !saved; }
        bool operator==(const CustomerSaveResult&) const = default;
    };

    // One tax treatment (tax category) of the account.
    struct TaxTreatment {
        QString documentId;
        QString code;
        QString name;

        const QString& id() const { return documentId; }
        bool operator==(const TaxTreatment&) const = default;
    };

    static constexpr int64_t kCustomersPageSize = 30;
    static constexpr int64_t kOrdersPageSize = 10;
    static constexpr int64_t kQuotesPageSize = 10;
    static constexpr size_t kLargestTaxBatch = 200;
    // A journal is one small record.
    static constexpr int64_t kLargestJournal = 16'384;
    // The account gives a request up after 45 s without an answer; ten
    // minutes after a movement was recorded none of its sendings can still
    // reach the service.
    static constexpr std::chrono::minutes kReleaseAfter{10};

    QPointer<ZeltoConnectedAccount> account;
    ZeltoConnectedScope scope;
    // The role as the session context reports it.
    QString role;
    // Where the stock-movement journal lives; none for its default folder.
    std::optional<QString> movementJournalDirectory;

    // The role's families, as ZeltoConnectedRole reads them.
    bool isAdministrator() const;
    bool canManageInventory() const;
    bool canManageCustomers() const;

    // ---- Customers
    QCoro::Task<CustomerPage> customers(QString query, int64_t page, ZeltoCancelToken cancel = {}) const;
    QCoro::Task<ZeltoDirectoryCustomer> customer(QString id, int64_t ordersPage, ZeltoCancelToken cancel = {}) const;
    QCoro::Task<ZeltoDirectoryCustomerQuotes> customerQuotes(QString id, int64_t page,
                                                             ZeltoCancelToken cancel = {}) const;
    // Creates (no id) or updates a customer.
    QCoro::Task<CustomerSaveResult> saveCustomer(ZeltoDirectoryCustomerDraft draft, std::optional<QString> id) const;

    // ---- Articles and tax treatments
    QCoro::Task<ZeltoConnectedProduct> product(QString id, ZeltoCancelToken cancel = {}) const;
    // Sends `body` unchanged and completes once the article read back
    // matches `confirmation`.
    QCoro::Task<> saveProduct(std::optional<QString> id, QByteArray body,
                              ZeltoDirectoryProductConfirmation confirmation) const;
    // Completes once a read of the article answers 404.
    QCoro::Task<> deleteProduct(QString id) const;
    // The service's id of the uploaded picture at `file`.
    QCoro::Task<int64_t> uploadProductImage(QString file) const;
    // The branch's tax treatments, for every role: a manager reads them as
    // the administration requests do, any other operator as the register.
    QCoro::Task<std::vector<TaxTreatment>> taxTreatments(ZeltoCancelToken cancel = {}) const;
    // Gives `treatment` to 1 to 200 articles in one request.
    QCoro::Task<> updateTax(std::set<QString> ids, TaxTreatment treatment) const;

    // ---- Manual stock movements
    // The movement recorded for the acting operator on this computer.
    std::optional<ZeltoDirectoryStockInput> pendingMovement() const;
    // A new movement (`retry` false) is recorded before it is sent; a resend
    // (`retry` true) must be the recorded one, sent again unchanged.
    QCoro::Task<ZeltoDirectoryStockReceipt> stockMovement(ZeltoDirectoryStockInput input, bool retry) const;
    // Asks the service for the recorded movement `input`: its receipt (the
    // record is cleared), or none when the service never applied it (the
    // record stays, to be resent).
    QCoro::Task<std::optional<ZeltoDirectoryStockReceipt>> recoverMovement(ZeltoDirectoryStockInput input) const;

    // Gives up the recorded movement `input` when the service proves it
    // never had it (a look-up answers `missing`) and no request for it can
    // still be on its way (the record is at least kReleaseAfter old on
    // `clock`): the record moves, with `reason` and the time, to the owner's
    // list of released movements; nothing is dropped silently. A look-up
    // that finds the movement settles it instead and answers its receipt.
    QCoro::Task<std::optional<ZeltoDirectoryStockReceipt>> releaseMovement(ZeltoDirectoryStockInput input,
                                                                           QString reason,
                                                                           const ZeltoClock& clock) const;

    // The journal file of `owner` under `folder` (made when missing), or
    // under the default folder when none.
    static QString movementJournal(const ZeltoConnectedOwner& owner, const std::optional<QString>& folder);
    // The default folder, apart for a "--ui-testing" run.
    static QString defaultMovementJournalDirectory(bool uiTesting);
};

template <>
ZeltoConnectedDirectoryAdministration::TaxTreatment
ZeltoConnectedJson::fromJson<ZeltoConnectedDirectoryAdministration::TaxTreatment>(const JsonValue& json);
