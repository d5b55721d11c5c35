#pragma once

#include <functional>

#include <QObject>

class QAction;
class QMenuBar;

// The program's one menu command of its own: "Guía de Zelto" in the help
// menu, enabled only while the window publishes a guide action.
class ZeltoGuideCommands : public QObject {
    Q_OBJECT
public:
    using GuideAction = std::function<void()>;

    explicit ZeltoGuideCommands(QMenuBar* menuBar);

    // What the window's guide publishes; an empty action disables the entry.
    void setGuideAction(GuideAction openGuide);
    QAction* entry() const { return m_entry; }

private:
    QAction* m_entry = nullptr;
    GuideAction m_openGuide;
};
