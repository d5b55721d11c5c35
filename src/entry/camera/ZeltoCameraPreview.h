#pragma once

#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

// The camera's live image, scaled to fit whole on black, with the guide
// frame a code is held inside.
class ZeltoCameraPreview final : public QWidget {
    Q_OBJECT

public:
    explicit ZeltoCameraPreview(QVideoSink* sink, QWidget* parent = nullptr);

    // Where a frame of `frameSize` is drawn in `area`: as large as fits,
    // centred, its aspect kept.
    static QRect fitted(const QSize& frameSize, const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVideoFrame m_frame;
};
