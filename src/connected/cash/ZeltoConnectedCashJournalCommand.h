#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "connected/cash/ZeltoConnectedCashBankDeposit.h"
#include "connected/cash/ZeltoConnectedCashMovement.h"
#include "connected/cash/ZeltoConnectedCashRevision.h"
#include "domain/ZeltoCashDenomination.h"

// One cash write as the cash journal stores it before it is sent: what it
// does, to which shift, with which arguments. Only the fields of its kind
// carry meaning; the factories leave the others at their defaults.
struct ZeltoConnectedCashJournalCommand {
    enum class Kind { open, close, denominations, decision, movement, revision };

    Kind kind = Kind::open;
    QString session;
    int64_t openingCashCents = 0;
    int64_t countedCashCents = 0;
    QString note;
    std::optional<ZeltoConnectedCashBankDeposit> deposit;
    std::vector<ZeltoCashDenomination> items;
    bool approved = false;
    QString reason;
    ZeltoConnectedCashMovement movement;
    ZeltoConnectedCashRevision revision;

    static ZeltoConnectedCashJournalCommand open(int64_t openingCashCents, QString note);
    static ZeltoConnectedCashJournalCommand close(QString sessionID, int64_t countedCashCents, QString note,
                                                  std::optional<ZeltoConnectedCashBankDeposit> deposit);
    static ZeltoConnectedCashJournalCommand denominations(QString sessionID, std::vector<ZeltoCashDenomination> items);
    static ZeltoConnectedCashJournalCommand decision(QString sessionID, bool approved, QString reason,
                                                     std::optional<ZeltoConnectedCashBankDeposit> deposit);
    static ZeltoConnectedCashJournalCommand movementOn(QString sessionID, ZeltoConnectedCashMovement movement);
    static ZeltoConnectedCashJournalCommand revisionOf(QString sessionID, ZeltoConnectedCashRevision revision, QString reason);

    // The shift it writes to; nothing for an opening.
    std::optional<QString> sessionID() const;
    // The deposit of a close or a decision.
    std::optional<ZeltoConnectedCashBankDeposit> bankDeposit() const;
    // Within the limits of its kind: amounts, note and reason lengths,
    // deposits, counts, movements and revisions. Only such a command is
    // stored or read back.
    bool valid() const;
    // The same kind, shift and figures, whatever the notes, reasons and
    // references say.
    bool sameFigures(const ZeltoConnectedCashJournalCommand& other) const;

    bool operator==(const ZeltoConnectedCashJournalCommand&) const = default;
};

// One key naming the kind ("open", "close", …) over an object of its values.
JsonValue toJson(const ZeltoConnectedCashJournalCommand& command);
// The same shape; other keys ignored, "deposit" may be missing or null.
// Throws JsonError ("Invalid number of keys found, expected one." for no
// kind or more than one).
template <>
ZeltoConnectedCashJournalCommand ZeltoConnectedJson::fromJson<ZeltoConnectedCashJournalCommand>(const JsonValue& json);
