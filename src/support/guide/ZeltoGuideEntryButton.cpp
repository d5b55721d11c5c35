/*
 * Keeps the button's visibility in step with the action it holds, from the hidden start through
 * each replacement.
 */
#include "support/guide/ZeltoGuideEntryButton.h"

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"

ZeltoGuideEntryButton::ZeltoGuideEntryButton(QWidget* parent)
    : QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("book.closed")), QStringLiteral("Guía de Zelto"), parent)
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-guide-open"), QStringLiteral("Guía de Zelto"));
    setToolTip(QStringLiteral("Consulta lecciones y repite el recorrido"));
    // A hidden widget takes no room in its layout.
    setVisible(false);
    // The click reads the member, so this one connection serves whichever action is set at that
    // moment.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_openGuide)
            m_openGuide();
    });
}

void ZeltoGuideEntryButton::setOpenGuide(Action openGuide)
{
    // Stored before the test below, which must read the member because the argument has been moved
    // from.
    m_openGuide = std::move(openGuide);
    setVisible(bool(m_openGuide));
}
