#pragma once

#include <optional>
#include <stdexcept>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include "app/ZeltoRegisterOpener.h"
#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoRegister.h"

// Runs what the event loop has queued, deferred deletions included.
inline void drainEvents()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Records every opening and either fails the way the engine does or opens a
// real demonstration register, always on a database of its own temporary
// folder whatever path it was asked for.
struct RecordingOpener {
    std::vector<std::optional<QString>> paths;
    std::optional<QString> failure;
    bool failWithOtherError = false;
    QTemporaryDir folder;

    int calls() const { return int(paths.size()); }

    ZeltoRegisterOpener opener()
    {
        return [this](const std::optional<QString>& path) -> ZeltoOpenedRegister {
            paths.push_back(path);
            if (failure && failWithOtherError)
                throw std::runtime_error(failure->toStdString());
            if (failure)
                throw ZeltoError::storage(*failure);
            const QString file = folder.filePath(QStringLiteral("demo-%1.sqlite3").arg(calls()));
            return std::make_shared<ZeltoDemoRegister>(ZeltoDemoRepository(file, false));
        };
    }
};

// Counts the paint events of a widget and of the widgets inside it in its
// window, while the widget lives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const QWidget& root) : m_root(const_cast<QWidget*>(&root)) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_root) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (widget == m_root || m_root->isAncestorOf(widget))
                ++paints;
        }
        return false;
    }

private:
    QPointer<QWidget> m_root;
};

template <class T = QWidget>
T* findNamed(const QObject& root, const char* name)
{
    return root.findChild<T*>(QString::fromLatin1(name));
}
