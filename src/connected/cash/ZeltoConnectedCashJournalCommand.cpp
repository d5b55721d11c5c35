/*
 * Builds, checks, compares and converts to and from JSON the record of one cash write. The
 * factories set the kind and the fields that go with it, without checking them; limits are a
 * separate question, answered by valid(). Writing and reading JSON share one table of kind names,
 * and reading ends in the same factories, so a parsed command has the same shape as a built one
 * but still has to pass valid(). sameFigures() is the looser comparison beside the defaulted ==:
 * it leaves free text out.
 */
#include "connected/cash/ZeltoConnectedCashJournalCommand.h"

#include <algorithm>

#include <array>

#include "connected/session/ZeltoConnectedField.h"
#include "domain/ZeltoCashDenominationRules.h"
#include "domain/ZeltoError.h"

namespace {

using Command = ZeltoConnectedCashJournalCommand;
using CommandKind = Command::Kind;
using namespace ZeltoConnectedJson;

// Inclusive bound in cents, so 1'000'000'000'000 stands for 10'000'000'000.00. The cash model
// keeps an equal bound of its own; if the two part, the model lets through amounts that valid()
// refuses.
constexpr int64_t kLargest = 1'000'000'000'000;
// Used in both directions: name() writes these texts as the outer key and fromJson() recognises
// them. A new kind needs a row here and also a branch in fromJson(), whose last return takes
// whatever the earlier tests left over.
constexpr std::array<std::pair<CommandKind, const char*>, 6> kNames{{{CommandKind::open, "open"},
                                                              {CommandKind::close, "close"},
                                                              {CommandKind::denominations, "denominations"},
                                                              {CommandKind::decision, "decision"},
                                                              {CommandKind::movement, "movement"},
                                                              {CommandKind::revision, "revision"}}};

const char* name(CommandKind kind)
{
    for (const auto& [candidate, text] : kNames)
        if (candidate == kind)
            return text;
    // Reached when no row of kNames carries the kind; toJson() would then write an empty key,
    // which fromJson() does not count as a kind.
    return "";
}

// A deposit is optional, so its absence passes; one that is present must hold up by its own rules.
bool depositValid(const std::optional<ZeltoConnectedCashBankDeposit>& deposit)
{
    return !deposit || deposit->valid();
}

// Asks the rules for the total just to see whether they accept the rows; the sum is dropped. A
// ZeltoError means no, while other exceptions go on to the caller.
bool countable(const std::vector<ZeltoCashDenomination>& items)
{
    try {
        ZeltoCashDenominationRules::total(items);
        return true;
    } catch (const ZeltoError&) {
        return false;
    }
}

// The two keys are the ones fromJson() asks of a row, so they have to change together.
JsonValue denominationJson(const ZeltoCashDenomination& row)
{
    return JsonValue(JsonValue::Object{{"denominationCents", row.denominationCents}, {"quantity", row.quantity}});
}

// Nothing to read gives nullopt, but a deposit that is present and does not parse is not quietly
// dropped: the exception reaches the caller.
std::optional<ZeltoConnectedCashBankDeposit> optionalDeposit(const JsonValue& json)
{
    if (const JsonValue* deposit = optional(json, "deposit"))
        return fromJson<ZeltoConnectedCashBankDeposit>(*deposit);
    return std::nullopt;
}

}  // namespace

// Takes no session because the shift does not exist yet. The field stays empty, which valid() does
// not object to for this kind and toJson() leaves out.
Command ZeltoConnectedCashJournalCommand::open(int64_t openingCashCents, QString note)
{
    Command command;
    command.kind = CommandKind::open;
    command.openingCashCents = openingCashCents;
    command.note = std::move(note);
    return command;
}

Command ZeltoConnectedCashJournalCommand::close(QString sessionID, int64_t countedCashCents, QString note,
                                               std::optional<ZeltoConnectedCashBankDeposit> deposit)
{
    Command command;
    command.kind = CommandKind::close;
    command.session = std::move(sessionID);
    command.countedCashCents = countedCashCents;
    command.note = std::move(note);
    command.deposit = std::move(deposit);
    return command;
}

Command ZeltoConnectedCashJournalCommand::denominations(QString sessionID, std::vector<ZeltoCashDenomination> items)
{
    Command command;
    command.kind = CommandKind::denominations;
    command.session = std::move(sessionID);
    command.items = std::move(items);
    return command;
}

// A refusal that carries a deposit can be built here; valid() is what turns it down.
Command ZeltoConnectedCashJournalCommand::decision(QString sessionID, bool approved, QString reason,
                                                  std::optional<ZeltoConnectedCashBankDeposit> deposit)
{
    Command command;
    command.kind = CommandKind::decision;
    command.session = std::move(sessionID);
    command.approved = approved;
    command.reason = std::move(reason);
    command.deposit = std::move(deposit);
    return command;
}

// Named apart from the `movement` field, since a class cannot have a function and a data member of
// one name; revisionOf() has the same reason.
Command ZeltoConnectedCashJournalCommand::movementOn(QString sessionID, ZeltoConnectedCashMovement movement)
{
    Command command;
    command.kind = CommandKind::movement;
    command.session = std::move(sessionID);
    command.movement = std::move(movement);
    return command;
}

Command ZeltoConnectedCashJournalCommand::revisionOf(QString sessionID, ZeltoConnectedCashRevision revision, QString reason)
{
    Command command;
    command.kind = CommandKind::revision;
    command.session = std::move(sessionID);
    command.revision = revision;
    command.reason = std::move(reason);
    return command;
}

// Decided by kind and not by whether the field is empty. The model reads nullopt as "look for the
// shift open now", so an opening must give nullopt and not an empty string.
std::optional<QString> ZeltoConnectedCashJournalCommand::sessionID() const
{
    if (kind == CommandKind::open)
        return std::nullopt;
    return session;
}

// Goes by kind, so a deposit set by hand on another kind is not reported; toJson() holds to the
// same two kinds.
std::optional<ZeltoConnectedCashBankDeposit> ZeltoConnectedCashJournalCommand::bankDeposit() const
{
    if (kind == CommandKind::close || kind == CommandKind::decision)
        return deposit;
    return std::nullopt;
}

bool ZeltoConnectedCashJournalCommand::valid() const
{
    if (kind != CommandKind::open && !ZeltoConnectedField::identifier(session))
        return false;
    switch (kind) {
    case CommandKind::open:
        // Both ends of the range are allowed. QString::size() counts UTF-16 units, so a character
        // outside the basic plane takes two of the 500.
        return openingCashCents >= 0 && openingCashCents <= kLargest && note.size() <= 500;
    case CommandKind::close:
        return countedCashCents >= 0 && countedCashCents <= kLargest && note.size() <= 500 && depositValid(deposit);
    case CommandKind::denominations:
        return countable(items);
    case CommandKind::decision: {
        // Measured without the outer spaces: " ok " counts 2 and fails, " yes " counts 3 and
        // passes with its spaces kept. A deposit is accepted with an approval alone.
        const qsizetype length = reason.trimmed().size();
        return length >= 3 && length <= 500 && (!deposit || (approved && deposit->valid()));
    }
    case CommandKind::movement:
        return movement.valid();
    case CommandKind::revision:
        // Stricter than a decision: the reason must already be trimmed, so "abc " fails although
        // its size is 4. reviseClose() trims before it builds the command.
        return revision.valid() && reason.size() >= 3 && reason.size() <= 500 && reason.trimmed() == reason;
    }
    return false;
}

JsonValue toJson(const Command& command)
{
    JsonValue values = JsonValue::emptyObject();
    if (command.kind != CommandKind::open)
        values.append("sessionID", command.session);
    switch (command.kind) {
    case CommandKind::open:
        values.append("openingCashCents", command.openingCashCents);
        values.append("note", command.note);
        break;
    case CommandKind::close:
        values.append("countedCashCents", command.countedCashCents);
        values.append("note", command.note);
        break;
    case CommandKind::denominations: {
        JsonValue items = JsonValue::emptyArray();
        for (const auto& row : command.items)
            items.push(denominationJson(row));
        values.append("items", std::move(items));
        break;
    }
    case CommandKind::decision:
        values.append("approved", command.approved);
        values.append("reason", command.reason);
        break;
    case CommandKind::movement:
        values.append("movement", toJson(command.movement));
        break;
    case CommandKind::revision:
        values.append("revision", toJson(command.revision));
        values.append("reason", command.reason);
        break;
    }
    // An absent deposit leaves the key out instead of writing null; optionalDeposit() takes both.
    if ((command.kind == CommandKind::close || command.kind == CommandKind::decision) && command.deposit)
        values.append("deposit", toJson(*command.deposit));
    return JsonValue(JsonValue::Object{{name(command.kind), std::move(values)}});
}

template <>
Command ZeltoConnectedJson::fromJson<Command>(const JsonValue& json)
{
    object(json, "command");
    const JsonValue::Member* found = nullptr;
    int count = 0;
    // Counts the known names and skips other keys: "open" beside "extra" gives 1 and is read,
    // "open" beside "close" gives 2 and is refused, as is an object with none.
    for (const auto& member : json.object())
        for (const auto& [kind, text] : kNames)
            if (member.first == text) {
                found = &member;
                ++count;
            }
    if (count != 1)
        throw JsonError("Invalid number of keys found, expected one.");
    const JsonValue& values = object(found->second, found->first);
    // A lambda, so that the field is asked for just in the branches that need it; an opening is
    // written without a sessionID.
    const auto session = [&] { return requiredString(values, "sessionID"); };
    if (found->first == "open")
        return Command::open(requiredInteger(values, "openingCashCents"), requiredString(values, "note"));
    if (found->first == "close")
        return Command::close(session(), requiredInteger(values, "countedCashCents"), requiredString(values, "note"),
                              optionalDeposit(values));
    if (found->first == "denominations") {
        std::vector<ZeltoCashDenomination> items;
        // Rows are checked for shape and integer fields here; whether the count itself is
        // acceptable is left to valid().
        for (const JsonValue& row : requiredArray(values, "items")) {
            object(row, "items");
            items.push_back({requiredInteger(row, "denominationCents"), requiredInteger(row, "quantity")});
        }
        return Command::denominations(session(), std::move(items));
    }
    if (found->first == "decision")
        return Command::decision(session(), requiredBool(values, "approved"), requiredString(values, "reason"),
                                 optionalDeposit(values));
    if (found->first == "movement")
        return Command::movementOn(session(), fromJson<ZeltoConnectedCashMovement>(required(values, "movement")));
    // Reached by elimination: exactly one known name matched and the five others have returned.
    return Command::revisionOf(session(), fromJson<ZeltoConnectedCashRevision>(required(values, "revision")),
                               requiredString(values, "reason"));
}

bool ZeltoConnectedCashJournalCommand::sameFigures(const ZeltoConnectedCashJournalCommand& other) const
{
    if (kind != other.kind || session != other.session)
        return false;
    // Compares the amount and whether there is a deposit at all: none against one of 0 cents is a
    // difference.
    const auto amount = [](const std::optional<ZeltoConnectedCashBankDeposit>& deposit) {
        return deposit ? std::optional<int64_t>(deposit->amountCents) : std::nullopt;
    };
    // Takes the rows by value, so sorting leaves both commands as they were. Rows are compared one
    // by one after sorting, and a row of quantity zero counts as a difference, unlike in the
    // model's sameCount().
    const auto byFace = [](std::vector<ZeltoCashDenomination> rows) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.denominationCents < b.denominationCents; });
        return rows;
    };
    switch (kind) {
    case CommandKind::open:
        return openingCashCents == other.openingCashCents;
    case CommandKind::close:
        return countedCashCents == other.countedCashCents && amount(deposit) == amount(other.deposit);
    case CommandKind::denominations:
        return byFace(items) == byFace(other.items);
    case CommandKind::decision:
        return approved == other.approved && amount(deposit) == amount(other.deposit);
    case CommandKind::movement:
        return movement.kind == other.movement.kind && movement.cents == other.movement.cents;
    case CommandKind::revision:
        return revision == other.revision;
    }
    return false;
}
