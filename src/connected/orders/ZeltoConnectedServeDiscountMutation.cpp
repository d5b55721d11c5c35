/*
 * Turns one write about discount approvals into the path and JSON body to send. The three
 * factories store what they are given without checking it; the checks run in destination(), so a
 * bad value surfaces there as an exception. destination() relies on metrics() for the lines of a
 * request and on validIdentifier() for the id of a decision or a cancellation, in both cases
 * before it builds the body or the path.
 */
#include "connected/orders/ZeltoConnectedServeDiscountMutation.h"

#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/session/ZeltoConnectedServiceID.h"

namespace {

using Error = ZeltoConnectedServeDiscountError;
// Equals 2^53 - 1, up to which a double holds every integer exactly. The totals below are kept at
// or under it, far from the int64_t limit.
constexpr int64_t kLargest = 9'007'199'254'740'991;
const QString kBase = QStringLiteral("/api/mobile/pos/discount-approvals");

// Expects text already trimmed and counts UTF-16 units: "  ok " arrives as "ok", has size 2 and is
// refused.
bool reasonable(const QString& trimmed)
{
    return trimmed.size() >= 3 && trimmed.size() <= 500;
}

}  // namespace

ZeltoConnectedServeDiscountMutation ZeltoConnectedServeDiscountMutation::request(std::vector<ZeltoConnectedSaleItem> lines,
                                                                                 QString reason)
{
    ZeltoConnectedServeDiscountMutation mutation(Kind::request);
    mutation.m_lines = std::move(lines);
    mutation.m_text = std::move(reason);
    return mutation;
}

ZeltoConnectedServeDiscountMutation ZeltoConnectedServeDiscountMutation::decision(
    QString id, ZeltoConnectedServeDiscountDecision decision, QString comment)
{
    ZeltoConnectedServeDiscountMutation mutation(Kind::decision);
    mutation.m_id = std::move(id);
    mutation.m_decision = decision;
    mutation.m_text = std::move(comment);
    return mutation;
}

ZeltoConnectedServeDiscountMutation ZeltoConnectedServeDiscountMutation::cancel(QString id)
{
    ZeltoConnectedServeDiscountMutation mutation(Kind::cancel);
    mutation.m_id = std::move(id);
    return mutation;
}

// destination() joins the id into the path without escaping it, so this check has to pass first.
bool ZeltoConnectedServeDiscountMutation::validIdentifier(const QString& text)
{
    return ZeltoConnectedServiceID::validID(text, ZeltoConnectedServiceID::kShortMaximumBytes);
}

std::pair<int64_t, int64_t> ZeltoConnectedServeDiscountMutation::metrics(const std::vector<ZeltoConnectedSaleItem>& lines)
{
    if (lines.empty() || lines.size() > 500)
        throw Error(Error::Case::invalidResponse);
    int64_t gross = 0;
    int64_t discount = 0;
    for (const auto& line : lines) {
        // Negative ids are accepted; zero is not.
        if (line.id == 0 || line.id < -kLargest || line.id > kLargest)
            throw Error(Error::Case::invalidResponse);
        if (line.price < 0 || line.price > kLargest || line.qty < 1 || line.qty > kLargest)
            throw Error(Error::Case::invalidResponse);
        int64_t itemGross = 0;
        // The limit is compared by subtraction so that the check itself cannot overflow: gross
        // never exceeds kLargest, which keeps the right side at zero or more.
        if (__builtin_mul_overflow(line.price, line.qty, &itemGross) || itemGross > kLargest - gross)
            throw Error(Error::Case::invalidResponse);
        // A line without a discount counts as zero. Since a line's discount cannot exceed its
        // gross, the discount total stays at or below the gross total and needs no overflow check
        // of its own.
        const int64_t itemDiscount = line.discountCents.value_or(0);
        if (itemDiscount < 0 || itemDiscount > itemGross)
            throw Error(Error::Case::invalidResponse);
        if (line.name.trimmed().isEmpty() || line.taxCategory.trimmed().isEmpty())
            throw Error(Error::Case::invalidResponse);
        gross += itemGross;
        discount += itemDiscount;
    }
    // Two units at 2500 with 500 off plus one at 1000 without a discount give {6000, 500}; without
    // those 500 the total is 0 and ends here.
    if (discount < 1)
        throw Error(Error::Case::invalidResponse);
    return {gross, discount};
}

std::pair<QString, std::optional<QByteArray>> ZeltoConnectedServeDiscountMutation::destination() const
{
    switch (m_kind) {
    case Kind::request: {
        const QString reason = m_text.trimmed();
        if (!reasonable(reason))
            throw Error(Error::Case::needsReason);
        // Called for its exceptions; the totals are dropped and do not go into the body.
        metrics(m_lines);
        JsonValue::Array lines;
        for (const auto& line : m_lines)
            lines.push_back(toJson(line));
        const JsonValue body(JsonValue::Object{{"lines", JsonValue(std::move(lines))}, {"reason", reason}});
        return {kBase, writeJsonBytes(body)};
    }
    case Kind::decision: {
        if (!validIdentifier(m_id))
            throw Error(Error::Case::invalidResponse);
        const QString comment = m_text.trimmed();
        if (!reasonable(comment))
            throw Error(Error::Case::needsDecisionReason);
        const QString decided =
            m_decision == ZeltoConnectedServeDiscountDecision::approved ? QStringLiteral("approved") : QStringLiteral("rejected");
        const JsonValue body(JsonValue::Object{{"decision", decided}, {"comment", comment}});
        return {kBase + QLatin1Char('/') + m_id + QStringLiteral("/decision"), writeJsonBytes(body)};
    }
    case Kind::cancel:
        if (!validIdentifier(m_id))
            throw Error(Error::Case::invalidResponse);
        return {kBase + QLatin1Char('/') + m_id + QStringLiteral("/cancel"), std::nullopt};
    }
    return {};
}
