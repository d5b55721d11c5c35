/*
 * Ties a photo lookup to the widget's visibility: showing starts the slot, hiding stops it, and
 * the slot's callback schedules a repaint and then signals the owner. Painting asks the slot for
 * the photo of that moment and passes it, or null, to the owner's content function.
 */
#include "connected/catalog/ZeltoProductPhotoView.h"

#include <QPainter>
#include <QPointer>

#include "connected/catalog/ZeltoProductPhotoCache.h"

ZeltoProductPhotoView::ZeltoProductPhotoView(ZeltoProductPhotoSource source, int64_t refreshRevision, Content content,
                                             QWidget* parent, ZeltoProductPhotoCache* cache)
    : QWidget(parent), m_content(std::move(content))
{
    m_slot = std::make_unique<ZeltoProductPhotoSlot>(std::move(source), refreshRevision,
                                                     cache ? *cache : ZeltoProductPhotoCache::shared(),
                                                     [view = QPointer(this)] {
                                                         // The slot keeps this callback, so the guarded
                                                         // pointer turns a call arriving after the widget is
                                                         // gone into nothing.
                                                         if (!view)
                                                             return;
                                                         view->update();
                                                         Q_EMIT view->photoChanged();
                                                     });
}

ZeltoProductPhotoView::~ZeltoProductPhotoView() = default;

void ZeltoProductPhotoView::setSource(ZeltoProductPhotoSource source, int64_t refreshRevision)
{
    if (!m_slot->setSource(std::move(source), refreshRevision))
        return;
    // A hidden view starts no lookup here; its next showEvent does.
    if (isVisible())
        m_slot->start();
    // A photo of the old source stops being drawn at once.
    update();
}

void ZeltoProductPhotoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The local handle stays in scope while the content function uses the raw pointer.
    const ZeltoProductPhoto photo = m_slot->shownPhoto();
    if (m_content)
        m_content(painter, rect(), photo.get());
}

void ZeltoProductPhotoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_slot->start();
}

void ZeltoProductPhotoView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_slot->stop();
}
