/*
 * Looks a photo up for one place on screen in two steps, the copy the cache already holds first
 * and its confirmed answer second, and keeps the last result for drawing. The slot and its lookups
 * share one State: the slot owns it, while a lookup keeps only a weak pointer across waits, so
 * destroying the slot ends the lookup after its current wait. Starting, stopping and changing the
 * source work through a generation number, and a lookup whose number no longer matches leaves the
 * state untouched.
 */
#include "connected/catalog/ZeltoProductPhotoSlot.h"

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoProductPhotoCache.h"

struct ZeltoProductPhotoSlot::State {
    ZeltoProductPhotoSource source;
    int64_t refreshRevision = 0;
    QPointer<ZeltoProductPhotoCache> cache;
    Changed changed;
    // The last photo taken from the cache, with the source it belongs to.
    std::optional<std::pair<ZeltoProductPhotoSource, ZeltoProductPhoto>> visible;
    // Raised whenever the running lookup stops counting; a lookup compares
    // it after every wait.
    uint64_t generation = 0;
    bool started = false;
    bool loading = false;

    // Whether `photo` is a file identical to the one shown for `of`.
    bool holds(const ZeltoProductPhotoSource& of, const ZeltoProductPhoto& photo) const
    {
        // False when there is no photo, so an empty confirmed result goes on to take(), which
        // clears the one held.
        return photo && visible && visible->first == of && visible->second->fingerprint == photo->fingerprint;
    }

    void take(const ZeltoProductPhotoSource& of, ZeltoProductPhoto photo)
    {
        if (!photo && !visible)
            return;
        if (photo)
            visible.emplace(of, std::move(photo));
        else
            visible.reset();
        if (changed)
            changed();
    }
};

QCoro::Task<> ZeltoProductPhotoSlot::lookUp(std::weak_ptr<State> weak, ZeltoProductPhotoSource source,
                                             uint64_t generation)
{
    QPointer<ZeltoProductPhotoCache> cache;
    if (auto state = weak.lock())
        cache = state->cache;
    if (!cache)
        co_return;
    // The state again after a wait, or nothing when this lookup no longer counts.
    const auto current = [&]() -> std::shared_ptr<State> {
        auto state = weak.lock();
        // A lookup started at generation 0 finds 1 after one stop() and gets nothing here, even if
        // start() has since begun another lookup with 1.
        if (!state || state->generation != generation || !cache)
            return nullptr;
        return state;
    };

    auto stored = cache->cachedPhoto(source);
    ZeltoProductPhoto held = co_await stored;
    if (auto state = current()) {
        // An empty first answer leaves the earlier photo in place; only the confirmed result below
        // may clear it.
        if (held && !state->holds(source, held))
            state->take(source, held);
    } else {
        co_return;
    }

    auto confirming = cache->photo(source);
    ZeltoProductPhoto confirmed = co_await confirming;
    if (auto state = current()) {
        // Set before take(), so the callback already sees isLoading() as false.
        state->loading = false;
        if (!state->holds(source, confirmed))
            state->take(source, confirmed);
    }
}

ZeltoProductPhotoSlot::ZeltoProductPhotoSlot(ZeltoProductPhotoSource source, int64_t refreshRevision,
                                             ZeltoProductPhotoCache& cache, Changed changed)
    : m_state(std::make_shared<State>())
{
    m_state->source = std::move(source);
    m_state->refreshRevision = refreshRevision;
    m_state->cache = &cache;
    m_state->changed = std::move(changed);
}

ZeltoProductPhotoSlot::~ZeltoProductPhotoSlot() = default;

const ZeltoProductPhotoSource& ZeltoProductPhotoSlot::source() const
{
    return m_state->source;
}

int64_t ZeltoProductPhotoSlot::refreshRevision() const
{
    return m_state->refreshRevision;
}

bool ZeltoProductPhotoSlot::setSource(ZeltoProductPhotoSource source, int64_t refreshRevision)
{
    if (source == m_state->source && refreshRevision == m_state->refreshRevision)
        return false;
    m_state->source = std::move(source);
    m_state->refreshRevision = refreshRevision;
    // The photo held is not cleared: going from source A to B and back to A shows A's photo at
    // once, unless B's lookup has replaced or cleared it.
    stop();
    return true;
}

void ZeltoProductPhotoSlot::start()
{
    if (m_state->started)
        return;
    m_state->started = true;
    // Set before the call because a QCoro task starts running at once: a lookup that finished
    // without suspending would otherwise have its false overwritten.
    m_state->loading = true;
    lookUp(m_state, m_state->source, m_state->generation);
}

void ZeltoProductPhotoSlot::stop()
{
    ++m_state->generation;
    m_state->started = false;
    m_state->loading = false;
}

bool ZeltoProductPhotoSlot::isLoading() const
{
    return m_state->loading;
}

ZeltoProductPhoto ZeltoProductPhotoSlot::shownPhoto() const
{
    if (m_state->visible && m_state->visible->first == m_state->source)
        return m_state->visible->second;
    return nullptr;
}
