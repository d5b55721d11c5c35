#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedScanIndex.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedScope.h"

class ZeltoClock;

// The scans of one register's catalog, answered from the index of the latest
// full read instead of a full read per scan. A scan costs one request: an
// article the index names is read again alone, and is the answer only when
// it still carries the code by the same rule; a code the index does not know
// (or whose article was since recoded or is gone) is looked for among the
// articles the service's search gives for it, by the same rules, which finds
// what was added since the read as far as that search reaches.
//
// An index over a minute old is not trusted alone: a scan then also starts a
// full read in the background, at most one a minute, and is answered
// meanwhile as above, so the cashier never waits for the pages. Only the
// first scan, with no index yet, waits for the full read that makes it.
//
// Once a scan has made an index, it is kept fresh in the background while
// the register sells: read again when half its age limit has passed and
// whenever the service says the catalog changed. A register that never
// scans never reads its whole catalog for it. Main thread only.
class ZeltoConnectedScanLookup final : public QObject {
    Q_OBJECT
public:
    // An index older than this (from the start of its read) is not trusted
    // alone; a scan starts a full read only when none started for this long.
    static constexpr std::chrono::milliseconds kLongestAge = std::chrono::seconds(60);
    // The age at which a kept index is read again in the background.
    static constexpr std::chrono::milliseconds kRefreshAge = std::chrono::seconds(30);

    ZeltoConnectedScanLookup(ZeltoConnectedCatalogClient client, ZeltoConnectedScope scope, ZeltoClock& clock,
                             QObject* parent = nullptr);
    ~ZeltoConnectedScanLookup() override;

    // The one article a scanned or typed code names, or none, by the rules
    // of ZeltoConnectedCatalogClient::resolveScan; a blank code reads
    // nothing, one over 640 UTF-8 bytes is refused.
    static QCoro::Task<std::optional<ZeltoConnectedProduct>> find(QPointer<ZeltoConnectedScanLookup> self, QString code,
                                                                  ZeltoCancelToken cancel = {});
    // The service said the catalog changed: a kept index is read again.
    void catalogChanged();
    // Whether the register is selling; the index is kept fresh only then.
    void setActive(bool active);
    // Whether an index is held and young enough to be trusted alone.
    bool hasFreshIndex() const;

Q_SIGNALS:
    // A full read has become the index.
    void indexed();

private:
    struct Held {
        std::shared_ptr<const ZeltoConnectedScanIndex> index;
        std::chrono::nanoseconds readStart{0};
    };

    // One full read made into an index and kept when it is newer than the
    // one held.
    static QCoro::Task<std::shared_ptr<const ZeltoConnectedScanIndex>> readIndex(
        QPointer<ZeltoConnectedScanLookup> self, ZeltoConnectedCatalogClient client, ZeltoConnectedScope scope,
        ZeltoClock& clock, ZeltoCancelToken cancel);
    static QCoro::Task<> keepFresh(QPointer<ZeltoConnectedScanLookup> self, bool readFirst, ZeltoCancelToken token);
    static QCoro::Task<> readOnce(QPointer<ZeltoConnectedScanLookup> self, ZeltoCancelToken token);
    // The one request of a scan: the article the index names read again,
    // or else the service's search for the code.
    static QCoro::Task<std::optional<ZeltoConnectedProduct>> answer(ZeltoConnectedCatalogClient client,
                                                                    ZeltoConnectedScope scope,
                                                                    std::shared_ptr<const ZeltoConnectedScanIndex> index,
                                                                    QString code, ZeltoCancelToken cancel);
    static QCoro::Task<std::optional<ZeltoConnectedProduct>> search(ZeltoConnectedCatalogClient client,
                                                                    ZeltoConnectedScope scope, QString code,
                                                                    ZeltoCancelToken cancel);
    // No full read is under way and none started within kLongestAge.
    bool mayReadInFull() const;
    void keep(Held held);
    // Starts the background reads again; the first at once when asked.
    void follow(bool readFirst);
    std::chrono::nanoseconds age() const;

    ZeltoConnectedCatalogClient m_client;
    ZeltoConnectedScope m_scope;
    ZeltoClock& m_clock;
    Held m_held;
    bool m_active = true;
    // A background read runs; a change told meanwhile asks for another.
    bool m_refreshing = false;
    bool m_changedWhileReading = false;
    ZeltoCancelToken m_following;
    // Full reads, the background's and the scans': under way, and when the
    // latest began, made into an index or not.
    int m_readsUnderWay = 0;
    std::optional<std::chrono::nanoseconds> m_lastReadStart;
    // The reads a stale index asks for, which outlive no lookup.
    ZeltoCancelToken m_own;
};
