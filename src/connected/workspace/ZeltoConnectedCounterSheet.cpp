/*
 * Derives two things from a sheet's kind and fields: a text identity that tells sheets apart, and
 * a route naming the panel and what it resumes. In both switches quickProduct breaks out to the
 * return at the end.
 */
#include "connected/workspace/ZeltoConnectedCounterSheet.h"

QString ZeltoConnectedCounterSheet::identity() const
{
    switch (kind) {
    case Case::serveAccount:
        return QStringLiteral("serve-account-") + id;
    // The order is left out, so quick-number sheets for different orders share this identity,
    // though operator== tells them apart.
    case Case::quickNumber:
        return QStringLiteral("quick-number");
    case Case::linkedOrder:
        // The same order "A1" gives "counter-order-A1-false" when it may be changed and
        // "counter-order-A1-true" when read-only, so the two count as different sheets.
        return QStringLiteral("counter-order-") + id
            + (readOnly ? QStringLiteral("-true") : QStringLiteral("-false"));
    case Case::heldCounter:
        return held ? QStringLiteral("held-") + ZeltoConnectedHeldCounterOrder::rawValue(held->kind) + u':'
                + held->reference
                    : QStringLiteral("held-");
    case Case::serve:
        return QStringLiteral("serve");
    case Case::kiosk:
        return QStringLiteral("kiosk");
    case Case::quickProduct:
        break;
    }
    return QStringLiteral("quick-product");
}

ZeltoConnectedCounterSheet::Route ZeltoConnectedCounterSheet::route() const
{
    switch (kind) {
    case Case::serveAccount:
        return {Panel::serve, id};
    case Case::quickNumber:
        return {Panel::quickNumber, std::nullopt};
    case Case::linkedOrder:
        return {Panel::linkedOrder, id};
    case Case::heldCounter:
        if (held && held->kind == ZeltoConnectedHeldCounterOrder::Kind::kiosk)
            return {Panel::kiosk, held->reference};
        return {Panel::serve, held ? std::optional<QString>(held->reference) : std::nullopt};
    case Case::serve:
        return {Panel::serve, std::nullopt};
    case Case::kiosk:
        return {Panel::kiosk, std::nullopt};
    case Case::quickProduct:
        break;
    }
    return {Panel::quickProduct, std::nullopt};
}
