#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/orders/ZeltoConnectedServePrepared.h"
#include "connected/orders/serve/ZeltoServeAccounts.h"
#include "connected/orders/serve/ZeltoServeSelection.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedScope.h"

// The client of the table service for one register: it reads the branch's
// open accounts and prices a pre-check for a chosen portion of one of them,
// either by the service's own preparation or here, from the register's
// catalog and the service's tax quote, and proves every result in integer
// cents before handing it on. A plain value that keeps nothing between
// calls; the screen makes one for every call.
class ZeltoConnectedServeClient {
public:
    using LoadProducts = std::function<QCoro::Task<std::vector<ZeltoConnectedProduct>>()>;
    using QuoteServe = std::function<QCoro::Task<QByteArray>(QByteArray body)>;
    using Request = std::function<QCoro::Task<QByteArray>(QString path, QByteArray body)>;
    using BillUnit = ZeltoServeAccount::BillUnit;
    using Portion = ZeltoConnectedServeHandoff::Portion;

    static constexpr const char* kAccountsPath = "/api/mobile/pos/serve/accounts";
    static constexpr const char* kPreparePath = "/api/mobile/pos/serve/prepare";
    static constexpr const char* kAmountPreviewPath = "/api/mobile/pos/serve/amount-preview";

    // One catalog product at one price, some number of times.
    struct CatalogRow {
        QString documentID;
        int64_t cents = 0;
        int64_t quantity = 0;
    };

    ZeltoConnectedScope scope;
    // The register's whole catalog; absent, nothing can be priced here.
    LoadProducts loadProducts;
    // The service's tax quote of table lines; absent, as above.
    QuoteServe quoteServe;
    // Posts one table-service request.
    Request request;

    // The branch's open accounts, or the one named (the reply then holds it
    // or none). invalidScope before sending for a register or account id
    // that is no identifier; invalidResponse for a reply that does not
    // decode, repeats an account, holds an invalid one or another account.
    QCoro::Task<ZeltoServeAccounts> accounts(std::optional<QString> accountID, ZeltoCancelToken cancel = {}) const;

    // The verified pre-check of `selection` of `account` as the screen shows
    // it, priced where the portion and the customer call for.
    QCoro::Task<ZeltoConnectedServePrepared> prepare(ZeltoServeAccount account, ZeltoServeSelection selection,
                                                     int64_t tipCents, std::optional<int64_t> tableDiscountCents,
                                                     std::optional<ZeltoConnectedCheckoutCustomer> customer,
                                                     ZeltoCancelToken cancel = {}) const;

    // The total of `values`, or nothing when one is not table money (0 to
    // 2^53 - 1) or the running total would pass 2^53 - 1.
    static std::optional<int64_t> sum(std::span<const int64_t> values);
    static std::optional<int64_t> sum(std::initializer_list<int64_t> values)
    {
        return sum(std::span<const int64_t>(values.begin(), values.size()));
    }
    // One of `parts` equal parts of the units' balance, rounded up to a
    // whole cent, the extra cents going to the largest remainders (ties by
    // id as English text, then ordinally); sorted by id.
    static Portion equalShare(const std::vector<BillUnit>& units, int64_t parts);
    // Each chosen unit divided by its own count, rounded up; sorted by id.
    static Portion itemShares(const std::vector<BillUnit>& units, const std::map<QString, int64_t>& partsByID);

    // Rows checked against the register's catalog and merged by product and
    // price into sale lines, in first-seen order.
    std::vector<ZeltoConnectedSaleItem> catalogLines(const std::vector<CatalogRow>& rows,
                                                     const std::vector<ZeltoConnectedProduct>& products) const;
    // The sale lines that charge `portion`: one row per allocation.
    std::vector<ZeltoConnectedSaleItem> portionLines(const Portion& portion, const std::vector<BillUnit>& units,
                                                     const std::vector<ZeltoConnectedProduct>& products) const;
};
