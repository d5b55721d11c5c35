#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoCachedProductPhoto.h"
#include "connected/catalog/ZeltoProductPhotoSource.h"

class ZeltoProductPhotoCache;

// One place on screen that shows a remote product photo (a photo view, a
// catalog tile): the photo it shows and the lookup that finds it. A lookup
// takes whatever the cache holds at once, then the confirmed result; it is
// tied to the (source, revision) it started for and to the place being on
// screen, and is dropped after any wait when either changed. A photo is
// shown only for the source it belongs to, and a result from an identical
// file (same fingerprint) changes nothing. Main thread only.
class ZeltoProductPhotoSlot {
public:
    // Called after the photo taken from the cache changed.
    using Changed = std::function<void()>;

    ZeltoProductPhotoSlot(ZeltoProductPhotoSource source, int64_t refreshRevision, ZeltoProductPhotoCache& cache,
                          Changed changed);
    ~ZeltoProductPhotoSlot();
    ZeltoProductPhotoSlot(const ZeltoProductPhotoSlot&) = delete;
    ZeltoProductPhotoSlot& operator=(const ZeltoProductPhotoSlot&) = delete;

    const ZeltoProductPhotoSource& source() const;
    int64_t refreshRevision() const;
    // A new source or revision drops the running lookup; whether a new one
    // starts is the caller's (start()), as only it knows whether the place
    // is on screen. Answers whether anything changed.
    bool setSource(ZeltoProductPhotoSource source, int64_t refreshRevision);

    // The place came on screen: looks the photo up unless a lookup for the
    // current source and revision already ran or runs.
    void start();
    // The place left the screen: the running lookup is dropped; the next
    // start() looks the photo up again.
    void stop();
    bool isLoading() const;

    // The photo to draw: the one last taken from the cache when it belongs
    // to the current source, else none.
    ZeltoProductPhoto shownPhoto() const;

private:
    struct State;
    static QCoro::Task<> lookUp(std::weak_ptr<State> state, ZeltoProductPhotoSource source, uint64_t generation);

    std::shared_ptr<State> m_state;
};
