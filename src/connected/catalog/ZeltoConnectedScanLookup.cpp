#include "connected/catalog/ZeltoConnectedScanLookup.h"

#include <algorithm>

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "connected/catalog/ZeltoConnectedCatalogError.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoFiles.h"

namespace {

using namespace std::chrono;
using Index = ZeltoConnectedScanIndex;

// The article has left the branch since the index was read: the search
// says what the code names now.
bool gone(const ZeltoConnectedError& error)
{
    return error.kind() == ZeltoConnectedError::Case::status && error.code() == 404;
}

}  // namespace

ZeltoConnectedScanLookup::ZeltoConnectedScanLookup(ZeltoConnectedCatalogClient client, ZeltoConnectedScope scope,
                                                   ZeltoClock& clock, QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_scope(std::move(scope)), m_clock(clock)
{
}

ZeltoConnectedScanLookup::~ZeltoConnectedScanLookup()
{
    m_following.cancel();
    // The reads and the scans waiting for them end on the next turn, and
    // find the lookup gone: whoever owns it may be going with it now and
    // must hear nothing from them.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [own = m_own] { own.cancel(); }, Qt::QueuedConnection);
}

class ZeltoConnectedScanLookup::WaitingScan {
public:
    explicit WaitingScan(QPointer<ZeltoConnectedScanLookup> lookup) : m_lookup(std::move(lookup))
    {
        ++m_lookup->m_waitingScans;
        m_lookup->publish();
    }
    ~WaitingScan()
    {
        if (!m_lookup)
            return;
        --m_lookup->m_waitingScans;
        m_lookup->publish();
    }
    WaitingScan(const WaitingScan&) = delete;
    WaitingScan& operator=(const WaitingScan&) = delete;

private:
    QPointer<ZeltoConnectedScanLookup> m_lookup;
};

QCoro::Task<std::optional<ZeltoConnectedProduct>> ZeltoConnectedScanLookup::find(
    QPointer<ZeltoConnectedScanLookup> self, QString code, ZeltoCancelToken cancel)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    if (trimmed.toUtf8().size() > ZeltoConnectedCatalogClient::kLargestScanBytes)
        throw ZeltoConnectedCatalogError::invalidRequest();
    if (!self)
        throw ZeltoCancelled();

    if (!self->m_held.index && self->m_keptFile) {
        auto fromEarlierRun = fromKept(self, trimmed, cancel);
        if (auto found = co_await fromEarlierRun)
            co_return found;
        if (!self)
            throw ZeltoCancelled();
    }
    const std::shared_ptr<const Index> held = self->m_held.index;
    if (held) {
        if (!self->hasFreshIndex() && self->mayReadInFull())
            readOnce(self, self->m_own);
        auto answering = answer(self->m_client, self->m_scope, held, trimmed, cancel);
        co_return co_await answering;
    }
    // Nothing to answer from yet, and no read to wait for: one failed
    // within the gap. The first scan after it is told, as one that had
    // waited for it; for the next ones the search is all there is.
    if (!self->m_reading && !self->mayReadInFull()) {
        if (self->m_lastFailure && !self->m_failureTold) {
            self->m_failureTold = true;
            std::rethrow_exception(self->m_lastFailure);
        }
        auto searching = search(self->m_client, self->m_scope, trimmed, cancel);
        co_return co_await searching;
    }
    auto waiting = afterFullRead(self, trimmed, cancel);
    co_return co_await waiting;
}

QCoro::Task<std::optional<ZeltoConnectedProduct>> ZeltoConnectedScanLookup::afterFullRead(
    QPointer<ZeltoConnectedScanLookup> self, QString code, ZeltoCancelToken cancel)
{
    // Copies: the lookup may go while the pages come.
    const ZeltoConnectedCatalogClient client = self->m_client;
    const ZeltoConnectedScope scope = self->m_scope;
    const nanoseconds arrived = self->m_clock.monotonic();
    if (!self->m_reading)
        readOnce(self, self->m_own);
    {
        const WaitingScan counted(self);
        // The lookup's end ends the wait too.
        const ZeltoCancelToken waiting = cancel.either(self->m_own);
        while (self && self->m_reading) {
            auto ended = waiting.waitFor(self.data(), &ZeltoConnectedScanLookup::fullReadEnded);
            co_await ended;
        }
    }
    if (!self)
        throw ZeltoCancelled();
    const Held made = self->m_held;
    if (!made.index) {
        // The scan shares the failure of the read it waited for.
        if (self->m_lastFailure) {
            self->m_failureTold = true;
            std::rethrow_exception(self->m_lastFailure);
        }
        throw ZeltoCancelled();
    }
    // A read begun once the scan came holds whatever changed before it; an
    // earlier one is checked as any index is.
    if (made.readStart >= arrived) {
        const auto match = made.index->find(code);
        if (!match)
            co_return std::nullopt;
        co_return *match->product;
    }
    auto answering = answer(client, scope, made.index, std::move(code), std::move(cancel));
    co_return co_await answering;
}

QCoro::Task<std::optional<ZeltoConnectedProduct>> ZeltoConnectedScanLookup::answer(
    ZeltoConnectedCatalogClient client, ZeltoConnectedScope scope, std::shared_ptr<const ZeltoConnectedScanIndex> index,
    QString code, ZeltoCancelToken cancel)
{
    auto confirming = confirmed(client, scope, std::move(index), code, cancel);
    if (auto found = co_await confirming)
        co_return found;
    auto searching = search(std::move(client), std::move(scope), std::move(code), std::move(cancel));
    co_return co_await searching;
}

QCoro::Task<std::optional<ZeltoConnectedProduct>> ZeltoConnectedScanLookup::confirmed(
    ZeltoConnectedCatalogClient client, ZeltoConnectedScope scope, std::shared_ptr<const ZeltoConnectedScanIndex> index,
    QString code, ZeltoCancelToken cancel)
{
    const auto match = index->find(code);
    if (!match)
        co_return std::nullopt;
    std::optional<ZeltoConnectedProduct> fresh;
    try {
        auto reading = client.product(std::move(scope), match->id, std::move(cancel));
        fresh = co_await reading;
    } catch (const ZeltoConnectedError& error) {
        if (!gone(error))
            throw;
    } catch (const ZeltoConnectedCatalogError& error) {
        if (!(error == ZeltoConnectedCatalogError::scopeMismatch()))
            throw;
    }
    // Found by a rule before the one that found it in the index, the
    // article might now share that code with another: only the same rule
    // vouches for the index's answer.
    if (fresh) {
        const auto again = Index(std::vector{*fresh}).find(code);
        if (again && again->step == match->step)
            co_return fresh;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ZeltoConnectedProduct>> ZeltoConnectedScanLookup::fromKept(
    QPointer<ZeltoConnectedScanLookup> self, QString code, ZeltoCancelToken cancel)
{
    // This run's own read runs meanwhile, and replaces the kept codes.
    if (!self->m_reading && self->mayReadInFull())
        readOnce(self, self->m_own);
    if (!self->m_keptReadStarted)
        readKept(self);
    if (self->m_keptReading) {
        const ZeltoCancelToken waiting = cancel.either(self->m_own);
        auto read = waiting.waitFor(self.data(), &ZeltoConnectedScanLookup::keptIndexRead);
        co_await read;
    }
    if (!self || self->m_held.index || !self->m_kept)
        co_return std::nullopt;
    try {
        auto confirming = confirmed(self->m_client, self->m_scope, self->m_kept, std::move(code), std::move(cancel));
        co_return co_await confirming;
    } catch (const ZeltoConnectedCatalogError& error) {
        // Two articles carried the code then; the catalog as it is now says
        // whether they still do.
        if (!(error == ZeltoConnectedCatalogError::ambiguousScan()))
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<> ZeltoConnectedScanLookup::readKept(QPointer<ZeltoConnectedScanLookup> self)
{
    self->m_keptReadStarted = true;
    self->m_keptReading = true;
    auto reading = QtConcurrent::run([file = *self->m_keptFile]() -> std::shared_ptr<const Index> {
        // Whatever stops the read, the scans go on to wait for the catalog's
        // own read, as without kept codes.
        try {
            std::optional<std::vector<Index::Keys>> keys = file.read();
            if (!keys || keys->empty())
                return nullptr;
            return std::make_shared<const Index>(std::move(*keys));
        } catch (...) {
            return nullptr;
        }
    });
    std::shared_ptr<const Index> kept = co_await reading;
    if (!self)
        co_return;
    self->m_keptReading = false;
    // This run's own index may have come first.
    if (!self->m_held.index)
        self->m_kept = std::move(kept);
    Q_EMIT self->keptIndexRead();
}

QCoro::Task<std::optional<ZeltoConnectedProduct>> ZeltoConnectedScanLookup::search(ZeltoConnectedCatalogClient client,
                                                                                  ZeltoConnectedScope scope,
                                                                                  QString code, ZeltoCancelToken cancel)
{
    // A scanner's prefix is no part of any article's code, and whatever
    // holds the whole code holds its end too.
    const Index::Candidates candidates = Index::candidates(code);
    auto reading = client.products(std::move(scope), candidates.stripped.value_or(candidates.trimmed), 1,
                                   ZeltoConnectedCatalogClient::kLargestPageSize, std::nullopt, std::nullopt,
                                   std::move(cancel));
    ZeltoConnectedProductPage page = co_await reading;
    const Index found(std::move(page.products));
    const auto match = found.find(code);
    if (!match)
        co_return std::nullopt;
    co_return *match->product;
}

QCoro::Task<std::shared_ptr<const ZeltoConnectedScanIndex>> ZeltoConnectedScanLookup::readIndex(
    QPointer<ZeltoConnectedScanLookup> self, ZeltoConnectedCatalogClient client, ZeltoConnectedScope scope,
    ZeltoClock& clock, ZeltoCancelToken cancel)
{
    // The index is as old as the start of its read: an article changed
    // while the pages came may be missing from it.
    const nanoseconds start = clock.monotonic();
    if (self) {
        self->m_lastReadStart = start;
        self->m_reading = Reading{};
        self->publish();
    }
    const auto progress = [self](int64_t pagesRead, int64_t pageCount) {
        if (!self || !self->m_reading)
            return;
        self->m_reading = Reading{pagesRead, pageCount};
        self->publish();
    };
    std::shared_ptr<const Index> index;
    std::exception_ptr failure;
    try {
        auto reading = client.allProducts(std::move(scope), QString(), std::nullopt, false, cancel, progress);
        std::vector<ZeltoConnectedProduct> products = co_await reading;
        // Keying 50,000 articles takes a while; the window keeps drawing meanwhile.
        auto building = QtConcurrent::run([products = std::move(products)]() mutable {
            return std::make_shared<const Index>(std::move(products));
        });
        index = co_await building;
        cancel.throwIfCancelled();
        // Kept for the register's next opening, on a worker; a file that
        // cannot be written leaves the next opening to its own read.
        if (self && self->m_keptFile)
            static_cast<void>(QtConcurrent::run([file = *self->m_keptFile, index] {
                try {
                    file.write(*index);
                } catch (const ZeltoFileError&) {
                }
            }));
    } catch (...) {
        failure = std::current_exception();
        index.reset();
    }
    if (self) {
        self->m_reading.reset();
        self->m_lastFailure = failure;
        self->m_failureTold = false;
        if (index)
            self->keep({index, start});
        self->publish();
        Q_EMIT self->fullReadEnded();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return index;
}

QCoro::Task<> ZeltoConnectedScanLookup::readOnce(QPointer<ZeltoConnectedScanLookup> self, ZeltoCancelToken token)
{
    try {
        auto reading = readIndex(self, self->m_client, self->m_scope, self->m_clock, token);
        co_await reading;
    } catch (...) {
        // Kept for the scans that waited for it; one after the gap asks
        // again.
    }
}

bool ZeltoConnectedScanLookup::mayReadInFull() const
{
    return !m_reading && (!m_lastReadStart || m_clock.monotonic() - *m_lastReadStart >= kReadGap);
}

milliseconds ZeltoConnectedScanLookup::untilNextRead() const
{
    // The first index and a change told are read as soon as the gap
    // allows; without one, the index is read again at its age limit.
    nanoseconds wait = !m_held.index || m_changeTold ? nanoseconds(0) : kLongestAge - age();
    if (m_lastReadStart)
        wait = std::max(wait, kReadGap - (m_clock.monotonic() - *m_lastReadStart));
    // A read under way that this loop did not begin: its end is awaited by
    // waiting the whole gap rather than by asking again.
    if (m_reading)
        wait = std::max<nanoseconds>(wait, kReadGap);
    return std::max(milliseconds(0), ceil<milliseconds>(wait));
}

void ZeltoConnectedScanLookup::keep(Held held)
{
    if (m_held.index && held.readStart < m_held.readStart)
        return;
    const bool first = !m_held.index;
    m_kept.reset();
    // A read begun after the change was told holds it.
    if (m_changeTold && held.readStart >= *m_changeTold)
        m_changeTold.reset();
    m_held = std::move(held);
    if (first)
        follow();
    Q_EMIT indexed();
}

bool ZeltoConnectedScanLookup::hasFreshIndex() const
{
    return m_held.index && age() <= kLongestAge;
}

nanoseconds ZeltoConnectedScanLookup::age() const
{
    return m_clock.monotonic() - m_held.readStart;
}

void ZeltoConnectedScanLookup::keepIndexIn(ZeltoConnectedKeptScanIndex kept)
{
    m_keptFile = std::move(kept);
}

void ZeltoConnectedScanLookup::open()
{
    if (m_opened)
        return;
    m_opened = true;
    if (m_keptFile && !m_keptReadStarted)
        readKept(this);
    follow();
}

void ZeltoConnectedScanLookup::catalogChanged()
{
    // Without an index or a read that makes one, the next read holds it.
    if (!m_held.index && !m_reading)
        return;
    if (!m_changeTold)
        m_changeTold = m_clock.monotonic();
    // A background read under way may have passed the change: the loop
    // sees it told when that read ends, and waits out the gap.
    if (m_active && !m_refreshing)
        follow();
}

void ZeltoConnectedScanLookup::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    follow();
}

void ZeltoConnectedScanLookup::follow()
{
    m_following.cancel();
    m_following = ZeltoCancelToken();
    m_refreshing = false;
    if (m_active && (m_held.index || m_opened))
        keepFresh(this, m_following);
}

void ZeltoConnectedScanLookup::publish()
{
    State state;
    state.fullRead = m_reading;
    state.scanWaits = m_reading && m_waitingScans > 0;
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

QCoro::Task<> ZeltoConnectedScanLookup::keepFresh(QPointer<ZeltoConnectedScanLookup> self, ZeltoCancelToken token)
{
    while (self && !token.isCancelled()) {
        const milliseconds wait = self->untilNextRead();
        if (wait > milliseconds(0)) {
            try {
                auto pause = token.sleep(self->m_clock, wait);
                co_await pause;
            } catch (const ZeltoCancelled&) {
                co_return;
            }
            if (!self)
                co_return;
        }
        // A scan's read may have begun meanwhile: the wait is counted again
        // from it.
        if (!self->mayReadInFull())
            continue;
        self->m_refreshing = true;
        try {
            auto reading = readIndex(self, self->m_client, self->m_scope, self->m_clock, self->m_own);
            co_await reading;
        } catch (...) {
            // A failed read counts in the gap like any other: the service
            // gets the whole of it to recover.
        }
        // A cancelled loop has been replaced: its flags are the new one's.
        if (!self || token.isCancelled())
            co_return;
        self->m_refreshing = false;
    }
}
