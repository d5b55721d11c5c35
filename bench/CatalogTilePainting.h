#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// What the catalog benchmarks share: each timed step ends with the screen
// drawn, and the count of painted tiles shows it.

// Counts the catalog tiles painted.
class PaintCounter final : public QObject {
public:
    int painted = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("catalog-tile"))
            ++painted;
        return false;
    }
};

// Lets the event loop lay out and paint what the last step changed.
inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
