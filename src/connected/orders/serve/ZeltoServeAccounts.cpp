/*
 * Turns the bytes of an accounts reply into ZeltoServeAccounts in one pass over a streaming JSON
 * reader. decode() opens the reader and hands the account list to readAccount, which goes down
 * through rounds, lines and units, with receipts beside them; the records are filled in place as
 * their keys arrive, in whatever order. Each record reader names its keys with bits of its own,
 * and the small helpers return a key's bit once its value is stored, so that members() can tell
 * which ones were seen. Repeated texts go through a per-thread pointer that decode() sets for its
 * own duration, so the readers that share texts work only beneath it. An error leaves as an
 * exception, and no partial result is returned.
 */
#include "connected/orders/serve/ZeltoServeAccounts.h"

#include <algorithm>
#include <string_view>

#include "platform/JsonStreamFields.h"
#include "platform/JsonStreamReader.h"
#include "platform/ZeltoRecentText.h"

namespace {

using Value = JsonStreamReader::Value;
using Type = JsonValue::Type;
using Account = ZeltoServeAccount;
using Round = Account::Round;
using Line = Round::Line;
using Unit = Line::Unit;
using Receipt = Account::Receipt;

// Callers rely on this not returning: status(), for one, dereferences its optional right after the
// check.
[[noreturn]] void refuseAccounts(const char* what)
{
    // The key is part of the message: a round with an unknown status gives "table accounts:
    // status".
    throw JsonError(std::string("table accounts: ") + what);
}

using JsonStreamFields::integer;
using JsonStreamFields::members;
using JsonStreamFields::text;

// The texts that repeat from line to line and round to round (dishes,
// products, round numbers, delivery times) are shared within one reply
// rather than made again.
struct SharedTexts {
    ZeltoRecentText names;
    ZeltoRecentText products;
    ZeltoRecentText numbers;
    ZeltoRecentText times;
};
// Null except while decode() runs on this thread. One pointer per thread lets two threads decode
// at once without mixing their texts.
thread_local SharedTexts* shared = nullptr;

// The field is a template argument, so an instance such as sharedText<&SharedTexts::names> has the
// plain (value, key) form that required() and optionalMember() expect of a reader.
template <ZeltoRecentText SharedTexts::*field>
QString sharedText(Value& value, const char* key)
{
    if (value.type() != Type::String)
        refuseAccounts(key);
    // Dereferences `shared` without a check: the caller must be running inside decode().
    return (shared->*field).text(value.string());
}

using JsonStreamFields::boolean;

// The result type follows from the reader: one that returns int64_t gives std::optional<int64_t>.
// Just null becomes absent; a value of the wrong type still reaches the reader, which refuses it.
template <class Read>
std::optional<std::invoke_result_t<Read, Value&, const char*>> optional(Value& value, const char* key, Read&& read)
{
    if (value.isNull())
        return std::nullopt;
    return read(value, key);
}

// Checks the type first, so an object or a text where a list belongs is refused under the name of
// its key.
template <class Read>
void elements(Value& array, const char* what, Read&& read)
{
    if (array.type() != Type::Array)
        refuseAccounts(what);
    array.elements(std::forward<Read>(read));
}

// An array of records, each read by `Read`.
template <auto Read>
auto listOf(Value& json, const char* key)
{
    // The element type is whatever `Read` returns. Since `Read` is a template argument,
    // listOf<readUnit> is itself a (value, key) reader, which is how lists nest inside records
    // that are list elements themselves.
    std::vector<decltype(Read(json))> read;
    elements(json, key, [&](Value& item) { read.push_back(Read(item)); });
    return read;
}

// A required member: null is as bad as missing.
template <class T, class Read>
unsigned required(Value& value, unsigned bit, unsigned seen, const char* key, T& into, Read&& read)
{
    // A repeated key is left unread and reports no bit, so its first value stays.
    if (seen & bit)
        return 0;
    if (value.isNull())
        refuseAccounts(key);
    // The bit is returned after the read has succeeded, so a key counts as present once its value
    // is really stored.
    into = read(value, key);
    return bit;
}

// Null counts as seen too: with "seat": null followed by "seat": 2, the seat stays absent.
template <class T, class Read>
unsigned optionalMember(Value& value, unsigned bit, unsigned seen, const char* key, std::optional<T>& into, Read&& read)
{
    if (seen & bit)
        return 0;
    into = optional(value, key, read);
    return bit;
}

// The id and the settled flag must be there (mask 1 + 16 = 17); seat and amounts may be missing.
// Ranges are not judged here: that a seat starts from 1 is a rule of ZeltoServeAccount::isValid().
Unit readUnit(Value& json)
{
    enum : unsigned { kId = 1, kSeat = 2, kOriginal = 4, kRemaining = 8, kSettled = 16 };
    Unit unit;
    members(json, "unit", kId | kSettled, [&](std::string_view key, Value& value, unsigned seen) -> unsigned {
        if (key == "id")
            return required(value, kId, seen, "id", unit.id, text);
        if (key == "seat")
            return optionalMember(value, kSeat, seen, "seat", unit.seat, integer);
        if (key == "originalCents")
            return optionalMember(value, kOriginal, seen, "originalCents", unit.originalCents, integer);
        if (key == "remainingCents")
            return optionalMember(value, kRemaining, seen, "remainingCents", unit.remainingCents, integer);
        if (key == "settled")
            return required(value, kSettled, seen, "settled", unit.settled, boolean);
        // No bit for an unlisted key: it is neither stored nor counted.
        return 0;
    });
    return unit;
}

Line readLine(Value& json)
{
    enum : unsigned { kProduct = 1, kName = 2, kQuantity = 4, kPrice = 8, kUnits = 16 };
    Line line;
    members(json, "line", kProduct | kName | kQuantity, [&](std::string_view key, Value& value, unsigned seen) -> unsigned {
        if (key == "productDocumentId")
            return required(value, kProduct, seen, "productDocumentId", line.productDocumentId,
                            sharedText<&SharedTexts::products>);
        if (key == "name")
            return required(value, kName, seen, "name", line.name, sharedText<&SharedTexts::names>);
        if (key == "quantity")
            return required(value, kQuantity, seen, "quantity", line.quantity, integer);
        if (key == "unitPriceCents")
            return optionalMember(value, kPrice, seen, "unitPriceCents", line.unitPriceCents, integer);
        // A missing or null "units" leaves the optional empty, while [] gives a present but empty
        // list. The two must stay apart, because absence marks a round that is not itemised.
        if (key == "units")
            return optionalMember(value, kUnits, seen, "units", line.units, listOf<readUnit>);
        return 0;
    });
    return line;
}

// Has the reader form as well, so required() can call it. An unknown word is refused instead of
// falling back to the field's default, which would pass the round off as received.
Round::Status status(Value& value, const char* key)
{
    if (value.type() != Type::String)
        refuseAccounts(key);
    const std::optional<Round::Status> status = Round::fromRaw(value.string());
    if (!status)
        refuseAccounts(key);
    return *status;
}

// Status and delivery time are read independently: a "ready" round with a null time decodes, and
// isDelivered() then answers false for it.
Round readRound(Value& json)
{
    enum : unsigned { kId = 1, kNumber = 2, kStatus = 4, kDelivered = 8, kLines = 16 };
    Round round;
    members(json, "round", kId | kNumber | kStatus | kLines, [&](std::string_view key, Value& value, unsigned seen) -> unsigned {
        if (key == "id")
            return required(value, kId, seen, "id", round.id, text);
        if (key == "number")
            return required(value, kNumber, seen, "number", round.number, sharedText<&SharedTexts::numbers>);
        if (key == "status")
            return required(value, kStatus, seen, "status", round.status, status);
        if (key == "deliveredAt")
            return optionalMember(value, kDelivered, seen, "deliveredAt", round.deliveredAt,
                                  sharedText<&SharedTexts::times>);
        if (key == "lines")
            return required(value, kLines, seen, "lines", round.lines, listOf<readLine>);
        return 0;
    });
    return round;
}

// All four members are required, mask 1 + 2 + 4 + 8 = 15, so a receipt without a tip has to say 0.
Receipt readReceipt(Value& json)
{
    enum : unsigned { kOrder = 1, kNumber = 2, kPaid = 4, kTip = 8 };
    Receipt receipt;
    members(json, "receipt", kOrder | kNumber | kPaid | kTip, [&](std::string_view key, Value& value, unsigned seen) -> unsigned {
        if (key == "orderDocumentId")
            return required(value, kOrder, seen, "orderDocumentId", receipt.orderDocumentId, text);
        if (key == "orderNumber")
            return required(value, kNumber, seen, "orderNumber", receipt.orderNumber, text);
        if (key == "paidCents")
            return required(value, kPaid, seen, "paidCents", receipt.paidCents, integer);
        if (key == "tipCents")
            return required(value, kTip, seen, "tipCents", receipt.tipCents, integer);
        return 0;
    });
    return receipt;
}

Account readAccount(Value& json)
{
    enum : unsigned {
        kAccount = 1 << 0,
        kRevision = 1 << 1,
        kTable = 1 << 2,
        kTableName = 1 << 3,
        kRounds = 1 << 4,
        kRemaining = 1 << 5,
        kPaid = 1 << 6,
        kDiscount = 1 << 7,
        kLocked = 1 << 8,
        kTerminal = 1 << 9,
        kTerminalOrder = 1 << 10,
        kReceipts = 1 << 11,
    };
    Account account;
    // The first five bits, 31 together. The other seven members are optional, and their absence is
    // kept as such rather than turned into zero or false.
    const unsigned needed = kAccount | kRevision | kTable | kTableName | kRounds;
    members(json, "account", needed, [&](std::string_view key, Value& value, unsigned seen) -> unsigned {
        if (key == "accountId")
            return required(value, kAccount, seen, "accountId", account.accountId, text);
        if (key == "revision")
            return required(value, kRevision, seen, "revision", account.revision, text);
        if (key == "tableId")
            return required(value, kTable, seen, "tableId", account.tableId, text);
        if (key == "tableName")
            return required(value, kTableName, seen, "tableName", account.tableName, text);
        if (key == "rounds")
            return required(value, kRounds, seen, "rounds", account.rounds, listOf<readRound>);
        if (key == "remainingItemCents")
            return optionalMember(value, kRemaining, seen, "remainingItemCents", account.remainingItemCents, integer);
        if (key == "paidCents")
            return optionalMember(value, kPaid, seen, "paidCents", account.paidCents, integer);
        if (key == "tableDiscountCents")
            return optionalMember(value, kDiscount, seen, "tableDiscountCents", account.tableDiscountCents, integer);
        if (key == "discountLocked")
            return optionalMember(value, kLocked, seen, "discountLocked", account.discountLocked, boolean);
        if (key == "terminalPending")
            return optionalMember(value, kTerminal, seen, "terminalPending", account.terminalPending, boolean);
        if (key == "terminalOrderDocumentId")
            return optionalMember(value, kTerminalOrder, seen, "terminalOrderDocumentId",
                                  account.terminalOrderDocumentId, text);
        if (key == "receipts")
            return optionalMember(value, kReceipts, seen, "receipts", account.receipts, listOf<readReceipt>);
        return 0;
    });
    return account;
}

}  // namespace

ZeltoServeAccounts ZeltoServeAccounts::decode(const QByteArray& reply)
{
    // The reader looks at the reply's own bytes through a view, so `reply` must stay alive and
    // unchanged until decoding ends.
    JsonStreamReader reader(std::string_view(reply.constData(), size_t(reply.size())));
    SharedTexts texts;
    shared = &texts;
    // Clears the pointer on return and on a throw alike. Declared after `texts`, it is destroyed
    // first, so `shared` does not outlive what it points to.
    struct Release {
        ~Release() { shared = nullptr; }
    } release;
    enum : unsigned { kEnabled = 1, kVersion = 2, kAccounts = 4 };
    ZeltoServeAccounts decoded;
    // Mask 1 + 4 = 5: a reply without "amountSplitVersion" is accepted, and supportsAmount() is
    // then false.
    members(reader.root(), "reply", kEnabled | kAccounts, [&](std::string_view key, Value& value, unsigned seen) -> unsigned {
        if (key == "enabled")
            return required(value, kEnabled, seen, "enabled", decoded.enabled, JsonStreamFields::boolean);
        if (key == "amountSplitVersion")
            return optionalMember(value, kVersion, seen, "amountSplitVersion", decoded.amountSplitVersion, JsonStreamFields::integer);
        if (key == "accounts")
            return required(value, kAccounts, seen, "accounts", decoded.accounts, listOf<readAccount>);
        return 0;
    });
    reader.finish();
    return decoded;
}
