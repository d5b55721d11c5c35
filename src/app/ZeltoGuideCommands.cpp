/*
 * Adds a help menu whose single entry runs whatever guide action was published last, and is
 * disabled until there is one.
 */
#include "app/ZeltoGuideCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

ZeltoGuideCommands::ZeltoGuideCommands(QMenuBar* menuBar) : QObject(menuBar)
{
    QMenu* help = menuBar->addMenu(QStringLiteral("Ayuda"));
    m_entry = help->addAction(QStringLiteral("Guía de Zelto"));
    m_entry->setObjectName(QStringLiteral("zelto-guide-command"));
    m_entry->setEnabled(false);
    // Reads `m_openGuide` at each click, so a new action needs no new connection.
    connect(m_entry, &QAction::triggered, this, [this] {
        if (m_openGuide)
            m_openGuide();
    });
}

void ZeltoGuideCommands::setGuideAction(GuideAction openGuide)
{
    m_openGuide = std::move(openGuide);
    m_entry->setEnabled(bool(m_openGuide));
}
