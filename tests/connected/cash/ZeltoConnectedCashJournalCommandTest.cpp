/*
 * Checks the limits that a cash command must keep and the JSON in which it is stored. The
 * factories build a command from any values, and `valid` is what tells whether it may be used, so
 * the first test can construct bad commands freely. The second sends commands through `toJson` and
 * `fromJson`, fixes the exact text of one of them, and decodes handwritten JSON that is lenient in
 * some ways and broken in others.
 */
#include <gtest/gtest.h>

#include "connected/cash/ZeltoConnectedCashJournalCommand.h"

namespace {

using Command = ZeltoConnectedCashJournalCommand;
using Movement = ZeltoConnectedCashMovement;
using Deposit = ZeltoConnectedCashBankDeposit;
using Revision = ZeltoConnectedCashRevision;
using ZeltoConnectedJson::fromJson;

// Valid in itself, on a real leap day, so a refused command that carries it fails for another
// reason.
const Deposit kDeposit{250000, "2024-02-29", "REF-1", ""};

TEST(ZeltoConnectedCashJournalCommand, Limits)
{
    struct Case {
        const char* name;
        Command command;
        bool valid;
    };
    // Amounts go up to 10^12 cents, that limit included. Dates must exist in the calendar: 29
    // February passes in 2024 but not in 2023. The reason for a decision is measured without its
    // outer blanks, so "  ok  " has two letters and fails while "  oka  " passes. Movements and
    // revisions refuse a leading blank outright. A withdrawal needs a reason and a deposit may go
    // without one. A bank deposit fits an approval but not a rejection.
    const Case cases[] = {
        {"opening of 10^12", Command::open(1'000'000'000'000, ""), true},
        {"opening of 10^12 + 1", Command::open(1'000'000'000'001, ""), false},
        {"negative opening", Command::open(-1, ""), false},
        {"note of 501 units", Command::open(0, QString(501, u'n')), false},
        {"close with a deposit", Command::close("s-1", 0, "", kDeposit), true},
        {"close with a deposit of 0", Command::close("s-1", 0, "", Deposit{0, "2024-02-29", "", ""}), false},
        {"deposit on 30 February", Command::close("s-1", 0, "", Deposit{1, "2024-02-30", "", ""}), false},
        {"deposit on 29 February 2023", Command::close("s-1", 0, "", Deposit{1, "2023-02-29", "", ""}), false},
        {"close without a valid session", Command::close("s 1", 0, "", std::nullopt), false},
        {"a count", Command::denominations("s-1", {{50000, 2}, {50, 0}}), true},
        {"a count with a repeated face value", Command::denominations("s-1", {{500, 1}, {500, 0}}), false},
        {"an empty count", Command::denominations("s-1", {}), false},
        {"rejection with a deposit", Command::decision("s-1", false, "No cuadra", kDeposit), false},
        {"approval with a deposit", Command::decision("s-1", true, "Cuadra", kDeposit), true},
        {"two letters among blanks", Command::decision("s-1", true, "  ok  ", std::nullopt), false},
        {"three letters among blanks", Command::decision("s-1", true, "  oka  ", std::nullopt), true},
        {"a withdrawal", Command::movementOn("s-1", {Movement::Kind::withdraw, 1, "Pago", "R"}), true},
        {"a withdrawal with a short reason", Command::movementOn("s-1", {Movement::Kind::withdraw, 1, "Pa", ""}), false},
        {"a deposit without reason", Command::movementOn("s-1", {Movement::Kind::deposit, 1, "", ""}), true},
        {"an untrimmed reason", Command::movementOn("s-1", {Movement::Kind::deposit, 1, " Pago", ""}), false},
        {"a reference of 121", Command::movementOn("s-1", {Movement::Kind::deposit, 1, "", QString(121, u'r')}), false},
        {"reopening", Command::revisionOf("s-1", Revision::reopen(), "Error de captura"), true},
        {"a revision reason with a leading blank", Command::revisionOf("s-1", Revision::reopen(), " Error de captura"), false},
        {"a revision reason of two", Command::revisionOf("s-1", Revision::invalidate(), "no"), false},
        {"an adjustment at the edge", Command::revisionOf("s-1", Revision::adjust(0, 1'000'000'000'000), "Ajuste"), true},
        {"a negative count", Command::revisionOf("s-1", Revision::adjust(-1, 0), "Ajuste"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked through `valid` because building an unacceptable command does not throw.
        EXPECT_EQ(c.command.valid(), c.valid);
    }
}

TEST(ZeltoConnectedCashJournalCommand, StoredForm)
{
    // The close appears with and without its bank deposit, and the revision with and without
    // figures, since an optional part could be lost on the way without any error.
    const Command commands[] = {
        Command::open(50000, "Fondo"),
        Command::close("s-1", 120000, "Cierre", kDeposit),
        Command::close("s-1", 120000, "Cierre", std::nullopt),
        Command::denominations("s-1", {{50000, 2}, {50, 3}}),
        Command::decision("s-1", true, "Cuadra", kDeposit),
        Command::movementOn("s-1", {Movement::Kind::adjust, 700, "Faltante", "A/1"}),
        Command::revisionOf("s-1", Revision::adjust(100, 90), "Conteo corregido"),
        Command::revisionOf("s-1", Revision::invalidate(), "Duplicado"),
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(writeJson(toJson(command)));
        EXPECT_EQ(fromJson<Command>(toJson(command)), command);
    }
    // Fixes the names and order of the keys, which a round trip alone would not notice if both
    // directions changed together. A command is an object with a single key that names it, and a
    // revision without figures is an empty object under its own name.
    EXPECT_EQ(writeJson(toJson(Command::revisionOf("s-1", Revision::reopen(), "Error"))),
              R"({"revision":{"sessionID":"s-1","revision":{"reopen":{}},"reason":"Error"}})");
    // A null deposit reads the same as none, and the unknown key "x" is ignored, so only known
    // command names count towards the single key allowed.
    EXPECT_EQ(fromJson<Command>(parseJson(R"({"close":{"sessionID":"s","countedCashCents":5,"note":"","deposit":null},"x":1})")),
              Command::close("s", 5, "", std::nullopt));
    // Two commands, no known command, and two revisions inside one command. The last shows that
    // the rule also holds for the nested object.
    for (const char* text : {R"({"open":{"openingCashCents":1,"note":""},"close":{"sessionID":"s","countedCashCents":1,"note":""}})",
                             R"({"opening":{}})", R"({"revision":{"sessionID":"s","revision":{"reopen":{},"invalidate":{}},"reason":"abc"}})"}) {
        SCOPED_TRACE(text);
        try {
            fromJson<Command>(parseJson(text));
            // Reached only when decoding did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const JsonError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    // A required field has no default: without the counted cash the close can't be decoded, and it
    // does not become a close of 0.
    EXPECT_THROW(fromJson<Command>(parseJson(R"({"close":{"sessionID":"s","note":""}})")), JsonError);
}

}  // namespace
