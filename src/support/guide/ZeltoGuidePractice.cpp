/*
 * Applies the practice sale's two guarded steps; a step that isn't allowed leaves quantity and
 * completion unchanged.
 */
#include "support/guide/ZeltoGuidePractice.h"

void ZeltoGuidePractice::addItem()
{
    if (canAdd())
        ++quantity;
}

void ZeltoGuidePractice::checkout()
{
    if (quantity >= 1 && !completed)
        completed = true;
}

QString ZeltoGuidePractice::title(Tender tender)
{
    return tender == Tender::cash ? QStringLiteral("Efectivo") : QStringLiteral("Tarjeta");
}
