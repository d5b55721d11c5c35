#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QWidget>

#include "connected/catalog/ZeltoCachedProductPhoto.h"
#include "connected/catalog/ZeltoProductPhotoSlot.h"
#include "connected/catalog/ZeltoProductPhotoSource.h"

class ZeltoProductPhotoCache;

// Puts a remote product photo on screen. The owner supplies what to draw:
// `content` paints the photo as the owner wants it shown, or the owner's
// placeholder when it receives none. The photo is looked up only while the
// view is on screen: when it comes on screen, and again when the source or
// the refresh revision changes. It first shows whatever the cache holds,
// then the confirmed result; it never draws a photo of another source, and a
// result from an identical file causes no redraw.
class ZeltoProductPhotoView final : public QWidget {
    Q_OBJECT
public:
    using Content = std::function<void(QPainter& painter, const QRect& area, const ZeltoCachedProductPhoto* photo)>;

    // `cache` is the program's shared cache unless given.
    ZeltoProductPhotoView(ZeltoProductPhotoSource source, int64_t refreshRevision, Content content,
                          QWidget* parent = nullptr, ZeltoProductPhotoCache* cache = nullptr);
    ~ZeltoProductPhotoView() override;

    const ZeltoProductPhotoSource& source() const { return m_slot->source(); }
    int64_t refreshRevision() const { return m_slot->refreshRevision(); }
    // A new source or revision looks the photo up again (when on screen).
    void setSource(ZeltoProductPhotoSource source, int64_t refreshRevision = 0);

    // The photo drawn now: the one last taken from the cache when it belongs
    // to the current source, else none.
    ZeltoProductPhoto shownPhoto() const { return m_slot->shownPhoto(); }
    // A lookup runs for the current source and revision.
    bool isLoading() const { return m_slot->isLoading(); }

Q_SIGNALS:
    // The photo taken from the cache changed (not emitted for an identical file).
    void photoChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Content m_content;
    std::unique_ptr<ZeltoProductPhotoSlot> m_slot;
};
