#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/orders/ZeltoConnectedOrderDrafts.h"
#include "connected/orders/offline/ZeltoOfflineFiscalSnapshot.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleQuote.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "platform/ZeltoClock.h"

// One register owner's offline preparations on this computer: the figures of
// the last service quote, the downloaded tax configuration, one pricing the
// configuration was seen to reproduce, and up to 50 working orders kept with
// their estimate to be priced and charged once the service answers again.
// All of it is one JSON file beside a lock file; every operation takes the
// lock without waiting, reads and verifies the whole file, and writes it
// back before returning. Nothing here sends anything.
class ZeltoOfflinePreparationStore {
public:
    struct Estimate {
        // The order fingerprint of the working order that was priced.
        std::string fingerprint;
        ZeltoDate recordedAt;
        int64_t subtotalCents = 0;
        int64_t taxCents = 0;
        int64_t totalCents = 0;
        QString currency = QStringLiteral("MXN");
        // Absent for a service quote's figures; true for the downloaded rules'.
        std::optional<bool> usesDownloadedRules;

        ZeltoDate expiresAt() const;
        bool isCurrent(const QDateTime& now) const;
        bool isValid() const;
        bool operator==(const Estimate&) const = default;
    };

    struct Preparation {
        QUuid id;
        ZeltoDate savedAt;
        ZeltoConnectedOrderDraft order;
        Estimate estimate;
        bool operator==(const Preparation&) const = default;
    };

    static constexpr int64_t kLargestFile = 12'582'912;
    static constexpr size_t kMaxPreparations = 50;
    // How long a service quote's figures stand for the order.
    static constexpr int64_t kEstimateSeconds = 900;

    // "Quembino Zelto/Conectado/Preparaciones" in the data folder.
    static ZeltoOfflinePreparationStore inApplicationSupport(const ZeltoConnectedOwner& owner);
    // invalidScope for an owner that is not a valid identity; touches no file.
    ZeltoOfflinePreparationStore(const QString& directory, const ZeltoConnectedOwner& owner);

    const QString& directory() const { return m_directory; }
    // 64 lower-case hexadecimal digits naming the owner's two files.
    const QString& fileName() const { return m_fileName; }
    const ZeltoConnectedOwner& owner() const { return m_owner; }
    QString dataPath() const;
    QString lockPath() const;

    // Keeps a service quote of a usable order as the last figures and, when
    // the stored rules reproduce it for an order with manual prices or
    // discounts, as the verified pricing. Does nothing for a quote it cannot
    // stand for (a tip, no hash, other lines).
    void record(const ZeltoConnectedOrderDraft& order, const ZeltoConnectedSaleQuote& quote,
                const std::optional<std::vector<ZeltoConnectedSaleItem>>& items, const QDateTime& now) const;
    // The estimate a preparation of `order` would get at `now`: the current
    // service quote of exactly this order, else the current downloaded rules;
    // nothing when neither covers it or the order cannot be prepared.
    std::optional<Estimate> estimate(const ZeltoConnectedOrderDraft& order, const QDateTime& now) const;
    // Saves the order with its current estimate, or updates the preparation
    // of the same order in place.
    Preparation prepare(const ZeltoConnectedOrderDraft& order, const QDateTime& now) const;
    std::vector<Preparation> all() const;
    std::optional<ZeltoOfflineFiscalSnapshot> savedRules() const;
    // Keeps a sound configuration unless a later download is stored.
    void saveRules(const ZeltoOfflineFiscalSnapshot& rules) const;
    void remove(const QUuid& id) const;
    // Makes the preparation's order, or the working order it was already
    // recovered into, the owner's active working order, links it in the
    // working orders' offlineRecoveries, and gives its id. Refuses while a
    // sale is unresolved in `journal` and once the order's sale completed:
    // a preparation always comes back under the one working-order id whose
    // sale key the journal already knows.
    QUuid recover(const QUuid& id, const ZeltoConnectedOrderDraftStore& orders, const ZeltoConnectedSaleJournal& journal,
                  const ZeltoClock& clock) const;
    // Whether the order can be saved as a preparation of this owner.
    bool usable(const ZeltoConnectedOrderDraft& order) const;

    // SHA-256 hex of the order's record with sorted keys.
    static std::string fingerprint(const ZeltoConnectedOrderDraft& order);
    // SHA-256 hex of the configuration with sorted keys, its records sorted
    // by identifier and its download time left out.
    static std::string rulesFingerprint(const ZeltoOfflineFiscalSnapshot& rules);

private:
    struct Contents;
    ZeltoLockFile lock() const;
    Contents read() const;
    void write(const Contents& contents) const;
    std::optional<Estimate> current(const Contents& contents, const ZeltoConnectedOrderDraft& order,
                                    const std::string& orderFingerprint, const QDateTime& now) const;

    QString m_directory;
    QString m_fileName;
    ZeltoConnectedOwner m_owner;
};

JsonValue toJson(const ZeltoOfflinePreparationStore::Estimate& estimate);
JsonValue toJson(const ZeltoOfflinePreparationStore::Preparation& preparation);
