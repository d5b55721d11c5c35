#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedKeptScanIndex.h"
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
// what was added since the read as far as that search reaches. So a price
// changed since the read reaches the very next scan; only a code the search
// cannot find (a barcode given to a new or recoded article) waits for the
// next full read.
//
// The first index is read when the register opens (open()), in the
// background, so that a register open for a minute answers its first scan
// as every later one. A scan that comes before that read ends waits for it,
// and state() says how far it is for the screen to tell: no single request
// can stand in for it, since the service's only search looks at names and
// SKUs and the first rule compares barcodes over the whole catalog. The
// read's end answers the scan from the index when the read began after the
// scan came, and otherwise with the one request above, so that a price
// changed meanwhile still reaches it.
//
// A full read is hundreds of pages at a large catalog, so two of them start
// at least kReadGap apart, whoever asks: a register reads its whole catalog
// at most four times an hour however much it sells. While the register
// sells, the index is read again in the background: after the service says
// the catalog changed (every sale does, through its stock), once the gap
// since the last read has passed, and otherwise when it is kLongestAge old.
// A scan on an older index starts that read itself and is answered
// meanwhile as above, so the cashier never waits for the pages. A lookup
// never opened reads its first index at its first scan.
//
// Each full read made into the index is also kept on disk
// (ZeltoConnectedKeptScanIndex), when the register gives the file: the next
// time the register opens, the codes an earlier run kept there answer its
// first scans while its own first read runs. A code they name is the answer
// only once the article's own read confirms it, as above, so a price changed
// since still reaches the scan; a code they do not confirm waits for the
// read, as it did without them. Main thread only.
class ZeltoConnectedScanLookup final : public QObject {
    Q_OBJECT
public:
    // The least time between the starts of two full reads, whoever asks for
    // them (a scan, the background, a change the service told), failed reads
    // included: 500 requests at 50,000 articles, at most four times an hour.
    static constexpr std::chrono::milliseconds kReadGap = std::chrono::minutes(15);
    // An index older than this (from the start of its read) is read again
    // even when no change was told: a change told while the live events were
    // away is not lost for longer.
    static constexpr std::chrono::milliseconds kLongestAge = std::chrono::minutes(60);

    // How far a full read has come.
    struct Reading {
        int64_t pagesRead = 0;
        // Known once its first page came.
        std::optional<int64_t> pageCount;

        bool operator==(const Reading&) const = default;
    };

    struct State {
        // The full read under way.
        std::optional<Reading> fullRead;
        // A scan waits for it.
        bool scanWaits = false;

        bool operator==(const State&) const = default;
    };

    ZeltoConnectedScanLookup(ZeltoConnectedCatalogClient client, ZeltoConnectedScope scope, ZeltoClock& clock,
                             QObject* parent = nullptr);
    ~ZeltoConnectedScanLookup() override;

    const State& state() const { return m_state; }

    // The one article a scanned or typed code names, or none, by the rules
    // of ZeltoConnectedCatalogClient::resolveScan; a blank code reads
    // nothing, one over 640 UTF-8 bytes is refused.
    static QCoro::Task<std::optional<ZeltoConnectedProduct>> find(QPointer<ZeltoConnectedScanLookup> self, QString code,
                                                                  ZeltoCancelToken cancel = {});
    // Keeps each full read's codes in `kept`, and answers the first scans
    // from those an earlier run kept there. Before open() and the first scan.
    void keepIndexIn(ZeltoConnectedKeptScanIndex kept);
    // The register opened: its first index is read now, in the background,
    // and kept fresh from then on while the register sells. Once is enough.
    void open();
    // The service said the catalog changed: a kept index is read again.
    void catalogChanged();
    // Whether the register is selling; the index is kept fresh only then.
    void setActive(bool active);
    // Whether an index is held and younger than kLongestAge.
    bool hasFreshIndex() const;

Q_SIGNALS:
    // A full read has become the index.
    void indexed();
    // A full read has ended, made into the index or not.
    void fullReadEnded();
    // The codes an earlier run kept have been read, or found missing.
    void keptIndexRead();
    // The state was replaced.
    void changed();

private:
    // Counts one scan among those that wait for the full read under way.
    class WaitingScan;

    struct Held {
        std::shared_ptr<const ZeltoConnectedScanIndex> index;
        std::chrono::nanoseconds readStart{0};
    };

    // One full read made into an index and kept when it is newer than the
    // one held.
    static QCoro::Task<std::shared_ptr<const ZeltoConnectedScanIndex>> readIndex(
        QPointer<ZeltoConnectedScanLookup> self, ZeltoConnectedCatalogClient client, ZeltoConnectedScope scope,
        ZeltoClock& clock, ZeltoCancelToken cancel);
    static QCoro::Task<> keepFresh(QPointer<ZeltoConnectedScanLookup> self, ZeltoCancelToken token);
    static QCoro::Task<> readOnce(QPointer<ZeltoConnectedScanLookup> self, ZeltoCancelToken token);
    // A scan with no index to answer from: the full read under way, or one
    // it starts, is awaited.
    static QCoro::Task<std::optional<ZeltoConnectedProduct>> afterFullRead(QPointer<ZeltoConnectedScanLookup> self,
                                                                           QString code, ZeltoCancelToken cancel);
    // The one request of a scan: the article the index names read again,
    // or else the service's search for the code.
    static QCoro::Task<std::optional<ZeltoConnectedProduct>> answer(ZeltoConnectedCatalogClient client,
                                                                    ZeltoConnectedScope scope,
                                                                    std::shared_ptr<const ZeltoConnectedScanIndex> index,
                                                                    QString code, ZeltoCancelToken cancel);
    // The article the index names, read again, when it still carries the
    // code by the same rule; none otherwise (no request when the index
    // names none).
    static QCoro::Task<std::optional<ZeltoConnectedProduct>> confirmed(
        ZeltoConnectedCatalogClient client, ZeltoConnectedScope scope,
        std::shared_ptr<const ZeltoConnectedScanIndex> index, QString code, ZeltoCancelToken cancel);
    // A scan before this run's first index: what the kept codes confirm.
    static QCoro::Task<std::optional<ZeltoConnectedProduct>> fromKept(QPointer<ZeltoConnectedScanLookup> self,
                                                                      QString code, ZeltoCancelToken cancel);
    // Reads the kept codes on a worker, once.
    static QCoro::Task<> readKept(QPointer<ZeltoConnectedScanLookup> self);
    static QCoro::Task<std::optional<ZeltoConnectedProduct>> search(ZeltoConnectedCatalogClient client,
                                                                    ZeltoConnectedScope scope, QString code,
                                                                    ZeltoCancelToken cancel);
    // No full read is under way and none started within kReadGap.
    bool mayReadInFull() const;
    // How long the background waits before its next full read.
    std::chrono::milliseconds untilNextRead() const;
    void keep(Held held);
    // Starts the background reads again.
    void follow();
    std::chrono::nanoseconds age() const;
    // Replaces the state from the read under way and the scans waiting.
    void publish();

    ZeltoConnectedCatalogClient m_client;
    ZeltoConnectedScope m_scope;
    ZeltoClock& m_clock;
    State m_state;
    Held m_held;
    // Where the codes are kept between runs, and what an earlier run kept
    // there, until this run's first index takes its place.
    std::optional<ZeltoConnectedKeptScanIndex> m_keptFile;
    std::shared_ptr<const ZeltoConnectedScanIndex> m_kept;
    bool m_keptReadStarted = false;
    bool m_keptReading = false;
    bool m_active = true;
    // The register opened: the background reads begin without a scan.
    bool m_opened = false;
    // A background read runs: a change told meanwhile waits for its end.
    bool m_refreshing = false;
    // When the oldest change the index does not hold yet was told.
    std::optional<std::chrono::nanoseconds> m_changeTold;
    ZeltoCancelToken m_following;
    // Full reads, the background's and the scans' (one at a time): the one
    // under way, when the latest began, made into an index or not, how the
    // latest failed (none when it did not), and whether a scan was told.
    std::optional<Reading> m_reading;
    std::optional<std::chrono::nanoseconds> m_lastReadStart;
    std::exception_ptr m_lastFailure;
    bool m_failureTold = false;
    int m_waitingScans = 0;
    // Every full read and every wait for one runs under it: it outlives no
    // lookup, but a read goes on when the scan or the background loop that
    // began it is gone, so that a register leaving its selling surface
    // half-way keeps what it read.
    ZeltoCancelToken m_own;
};
