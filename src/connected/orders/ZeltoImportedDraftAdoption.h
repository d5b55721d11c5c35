#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/orders/ZeltoImportedDraftAccount.h"
#include "connected/orders/ZeltoImportedDraftRecord.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "platform/ZeltoClock.h"

// Takes an imported record into this register: claims it in the service and
// keeps its order, once, as the active order (when that has no lines) or
// as the last held order.
//
// The built order is recorded beside the working orders before the claim
// leaves, so a claim the service took is never left with nothing on this
// register: an accepted claim stores the order and then forgets the record,
// a refusal (4xx) or a claim that never left forgets it, anything else keeps
// it. recover() of a kept record reuses the kept order: it stores it without
// claiming when the record given is the kept one as the service adopted it,
// and claims again otherwise.
//
// The adoption must outlive its recover(); main thread only.
class ZeltoImportedDraftAdoption {
public:
    enum class Outcome { active, held, alreadyRecovered };

    static constexpr size_t kMostHeldOrders = 100;
    // Runs of the storing when another window saved in between.
    static constexpr int kStoreRuns = 3;

    // `storeFolder` holds the owner's working orders ("Quembino
    // Zelto/Conectado/Ordenes" in the program).
    ZeltoImportedDraftAdoption(ZeltoConnectedOwner owner, ZeltoImportedDraftAccount& account,
                               ZeltoConnectedCatalogClient catalog, ZeltoConnectedSaleJournal journal,
                               QString storeFolder, const ZeltoClock& clock);

    const ZeltoConnectedOwner& owner() const { return m_owner; }

    // Throws the record's refusals, scopeChanged when the owner no longer
    // sells here, the sale journal's pending when a sale is unresolved, the
    // store's failures, the reads' failures, status(code) for a claim the
    // service refused and invalidResponse for a reply that is not this
    // record adopted.
    QCoro::Task<Outcome> recover(ZeltoImportedDraftRecord record);

    // Puts `order` into the working orders of `store` and marks `recordID`
    // adopted, unless the record or the order is already there.
    static Outcome storeRecovered(const ZeltoConnectedOrderDraft& order, const QString& recordID,
                                  const ZeltoConnectedOrderDraftStore& store);

private:
    void verifyAvailable() const;
    QCoro::Task<std::optional<ZeltoConnectedCheckoutCustomer>> loadCustomer(
        std::optional<ZeltoImportedDraftRecord::Mapping> mapping, QString name);
    QCoro::Task<ZeltoConnectedOrderDraft> buildOrder(const ZeltoImportedDraftRecord& record,
                                                     const ZeltoImportedDraftRecord::Original& original);
    Outcome storeWithRuns(const ZeltoConnectedOrderDraft& order, const QString& recordID,
                          const ZeltoConnectedOrderDraftStore& store) const;

    ZeltoConnectedOwner m_owner;
    ZeltoImportedDraftAccount& m_account;
    ZeltoConnectedCatalogClient m_catalog;
    ZeltoConnectedSaleJournal m_journal;
    QString m_storeFolder;
    const ZeltoClock& m_clock;
};
