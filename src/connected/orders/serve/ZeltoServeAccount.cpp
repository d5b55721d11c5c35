/*
 * Decides whether an account is well formed and what can be charged on it, without changing it.
 * isValid checks identifiers, amounts and uniqueness; the other methods do not repeat those
 * checks, so they count on an account that passed. deliveredUnits gathers the units open to
 * billing, and canPreview needs at least one of them. canPreview and canPrepareLegacyFull never
 * both hold, because the first requires hasItemizedRounds and the second requires its opposite.
 */
#include "connected/orders/serve/ZeltoServeAccount.h"

#include <algorithm>

#include <QSet>

#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"
#include "connected/session/ZeltoConnectedServiceID.h"

using Account = ZeltoServeAccount;
using Round = Account::Round;
using Handoff = ZeltoConnectedServeHandoff;

namespace {

struct StatusRow {
    Round::Status status;
    const char* raw;
    const char* title;
};

// The one source for both directions between status and text. A status without a row here would
// get an empty title and raw name, and its raw text would read as nullopt.
constexpr StatusRow kStatuses[] = {
    {Round::Status::received, "received", "Recibida"},
    {Round::Status::preparing, "preparing", "En preparación"},
    {Round::Status::ready, "ready", "Lista para entregar"},
};

// The service's identifier rule (1 to 128 ASCII letters, digits, "-" or
// "_"), read on the characters: every id of every poll goes through it.
bool isIDAccount(const QString& text)
{
    // The empty test is needed because all_of holds for an empty range. size() counts UTF-16
    // units, which equal bytes for any text that also passes the ASCII test below.
    if (text.isEmpty() || text.size() > ZeltoConnectedServiceID::kShortMaximumBytes)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'-';
    });
}

bool moneyAccount(const std::optional<int64_t>& cents)
{
    // An absent amount passes; only a present one has to be in range.
    return !cents || Handoff::validMoney(*cents);
}

}  // namespace

QString Round::title(Status status)
{
    for (const StatusRow& row : kStatuses)
        if (row.status == status)
            return QString::fromUtf8(row.title);
    return {};
}

const char* Round::rawValue(Status status)
{
    for (const StatusRow& row : kStatuses)
        if (row.status == status)
            return row.raw;
    return "";
}

std::optional<Round::Status> Round::fromRaw(std::string_view raw)
{
    for (const StatusRow& row : kStatuses)
        if (raw == row.raw)
            return row.status;
    return std::nullopt;
}

bool Account::isValid() const
{
    if (!isIDAccount(accountId) || !isIDAccount(tableId) || !Handoff::validRevision(revision))
        return false;
    if (terminalOrderDocumentId && !isIDAccount(*terminalOrderDocumentId))
        return false;
    // A name made only of spaces is refused too.
    if (tableName.trimmed().isEmpty())
        return false;
    if (!moneyAccount(remainingItemCents) || !moneyAccount(paidCents) || !moneyAccount(tableDiscountCents))
        return false;
    QSet<QString> seen;
    for (const Round& round : rounds)
        if (seen.contains(round.id))
            return false;
        else
            seen.insert(round.id);
    // One set serves three separate checks and is cleared between them, so a receipt may carry the
    // same id as a round.
    seen.clear();
    const std::vector<Receipt> paid = receipts.value_or(std::vector<Receipt>{});
    for (const Receipt& receipt : paid)
        if (seen.contains(receipt.orderDocumentId))
            return false;
        else
            seen.insert(receipt.orderDocumentId);
    for (const Receipt& receipt : paid)
        if (!isIDAccount(receipt.orderDocumentId) || receipt.orderNumber.isEmpty() || !moneyAccount(receipt.paidCents)
            || !moneyAccount(receipt.tipCents))
            return false;
    seen.clear();
    // Only spares rehashing; the set still grows beyond this if needed.
    seen.reserve(qsizetype(rounds.size()) * 16);
    for (const Round& round : rounds) {
        if (!isIDAccount(round.id) || round.number.isEmpty())
            return false;
        for (const Round::Line& line : round.lines) {
            if (!isIDAccount(line.productDocumentId) || line.name.isEmpty() || line.quantity < 1 || !moneyAccount(line.unitPriceCents))
                return false;
            // A line without units is still valid, but it makes hasItemizedRounds false.
            if (!line.units)
                continue;
            for (const Round::Line::Unit& unit : *line.units) {
                // Units are unique across the whole account, not per line.
                if (!Handoff::validUnitID(unit.id) || seen.contains(unit.id))
                    return false;
                seen.insert(unit.id);
                // A unit may have no seat, but a given seat counts from 1.
                if ((unit.seat && *unit.seat < 1) || !moneyAccount(unit.originalCents) || !moneyAccount(unit.remainingCents))
                    return false;
            }
        }
    }
    return true;
}

std::vector<Account::BillUnit> Account::deliveredUnits() const
{
    // The count takes in undelivered rounds as well, so it is an upper bound used just to reserve
    // memory once. The result keeps the order of rounds, lines and units.
    std::vector<BillUnit> units;
    size_t count = 0;
    for (const Round& round : rounds)
        for (const Round::Line& line : round.lines)
            count += line.units ? line.units->size() : 0;
    units.reserve(count);
    for (const Round& round : rounds) {
        if (!round.isDelivered())
            continue;
        for (const Round::Line& line : round.lines) {
            if (!line.units)
                continue;
            // A unit missing either amount is left out silently. An unsettled unit with 0 cents
            // remaining is kept, since only presence is tested.
            for (const Round::Line::Unit& unit : *line.units)
                if (!unit.settled && unit.originalCents && unit.remainingCents)
                    units.push_back({unit.id, line.name, unit.seat, *unit.remainingCents, *unit.originalCents,
                                     line.productDocumentId});
        }
    }
    return units;
}

int64_t Account::deliveredRoundCount() const
{
    int64_t count = 0;
    for (const Round& round : rounds)
        count += round.isDelivered() ? 1 : 0;
    return count;
}

bool Account::canPreview() const
{
    return hasItemizedRounds() && !hasPendingTerminal() && !deliveredUnits().empty();
}

// Looks at every round, delivered or not: each line must list exactly as many units as its
// quantity. A quantity of 3 with 2 units listed makes the whole account not itemized.
bool Account::hasItemizedRounds() const
{
    if (!remainingItemCents || rounds.empty())
        return false;
    for (const Round& round : rounds)
        for (const Round::Line& line : round.lines)
            if (!line.units || int64_t(line.units->size()) != line.quantity)
                return false;
    return true;
}

// Accepts only an account that nothing has been taken off yet: a missing paid amount or discount
// counts as 0, while 1 cent of either, or a single receipt, refuses it.
bool Account::canPrepareLegacyFull() const
{
    if (hasItemizedRounds() || rounds.empty() || hasPendingTerminal())
        return false;
    if (paidCents.value_or(0) != 0 || !receipts.value_or(std::vector<Receipt>{}).empty()
        || tableDiscountCents.value_or(0) != 0)
        return false;
    for (const Round& round : rounds) {
        // One undelivered round refuses the whole account, whereas deliveredUnits just skips such
        // a round. A round without lines is refused here, though hasItemizedRounds lets it pass.
        if (!round.isDelivered() || round.lines.empty())
            return false;
        for (const Round::Line& line : round.lines)
            if (!line.unitPriceCents)
                return false;
    }
    return true;
}
