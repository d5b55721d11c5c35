#include "connected/catalog/ZeltoProductPhotoView.h"

#include <QPainter>

#include "connected/catalog/ZeltoProductPhotoCache.h"

ZeltoProductPhotoView::ZeltoProductPhotoView(ZeltoProductPhotoSource source, int64_t refreshRevision, Content content,
                                             QWidget* parent, ZeltoProductPhotoCache* cache)
    : QWidget(parent),
      m_source(std::move(source)),
      m_refreshRevision(refreshRevision),
      m_content(std::move(content)),
      m_cache(cache ? cache : &ZeltoProductPhotoCache::shared())
{
}

ZeltoProductPhotoView::~ZeltoProductPhotoView() = default;

void ZeltoProductPhotoView::setSource(ZeltoProductPhotoSource source, int64_t refreshRevision)
{
    if (source == m_source && refreshRevision == m_refreshRevision)
        return;
    const bool sourceChanged = !(source == m_source);
    m_source = std::move(source);
    m_refreshRevision = refreshRevision;
    stop();
    if (isVisible())
        start();
    // The old photo stops being drawn at once, though it is still held.
    if (sourceChanged)
        update();
}

ZeltoProductPhoto ZeltoProductPhotoView::shownPhoto() const
{
    if (m_visible && m_visible->first == m_source)
        return m_visible->second;
    return nullptr;
}

void ZeltoProductPhotoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ZeltoProductPhoto photo = shownPhoto();
    if (m_content)
        m_content(painter, rect(), photo.get());
}

void ZeltoProductPhotoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loading)
        start();
}

void ZeltoProductPhotoView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stop();
}

void ZeltoProductPhotoView::start()
{
    m_loading = true;
    load(m_source, m_generation);
}

void ZeltoProductPhotoView::stop()
{
    ++m_generation;
    m_loading = false;
}

void ZeltoProductPhotoView::take(const ZeltoProductPhotoSource& source, ZeltoProductPhoto photo)
{
    if (!photo && !m_visible)
        return;
    if (photo)
        m_visible.emplace(source, std::move(photo));
    else
        m_visible.reset();
    update();
    Q_EMIT photoChanged();
}

QCoro::Task<> ZeltoProductPhotoView::load(ZeltoProductPhotoSource source, uint64_t generation)
{
    QPointer<ZeltoProductPhotoView> self(this);
    QPointer<ZeltoProductPhotoCache> cache = m_cache;
    const auto current = [&] { return self && self->m_generation == generation && cache; };
    const auto holds = [&](const ZeltoProductPhoto& photo) {
        return photo && self->m_visible && self->m_visible->first == source
               && self->m_visible->second->fingerprint == photo->fingerprint;
    };
    if (!cache)
        co_return;

    auto stored = cache->cachedPhoto(source);
    ZeltoProductPhoto held = co_await stored;
    if (!current())
        co_return;
    if (held && !holds(held))
        take(source, held);

    auto confirming = cache->photo(source);
    ZeltoProductPhoto confirmed = co_await confirming;
    if (!current())
        co_return;
    self->m_loading = false;
    if (!holds(confirmed))
        take(source, confirmed);
}
