/*
 * Decodes a customer's statement in one pass over the reply's bytes and accepts it only when its
 * figures agree with one another. The readers pull typed values, note which required keys appeared
 * and skip unknown ones; the assembled statement is then checked for customer, date, currency,
 * orders and totals. A refusal at either stage leaves as the same statement error, so a caller
 * gets a whole statement or none. The bounded sum defined here also serves the receipt's check of
 * its allocations.
 */
#include "connected/credit/ZeltoConnectedCustomerCreditStatement.h"

#include <unordered_set>

#include "connected/credit/ZeltoConnectedCustomerCreditError.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "platform/JsonNumber.h"
#include "platform/JsonStreamReader.h"

using Statement = ZeltoConnectedCustomerCreditStatement;
using Error = ZeltoConnectedCustomerCreditError;
using Value = JsonStreamReader::Value;
using ZeltoConnectedOrderWire::Cents;

namespace {

[[noreturn]] void refused()
{
    throw Error(Error::Case::statement);
}

// A statement of thousands of orders is read as the sheet opens, on the
// main thread: walked value by value, never through a tree.
QString text(Value& value)
{
    if (value.type() != Value::Type::String)
        refused();
    const std::string_view utf8 = value.string();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// A JSON number denoting a whole int64; a string or a fraction is refused.
int64_t integer(Value& value)
{
    if (value.type() != Value::Type::Number)
        refused();
    // Converted from the number's own text at scale 0, so no floating-point rounding comes between
    // the reply and the cents.
    const auto exact = JsonNumber::scaledInteger(value.numberText(), 0);
    if (!exact)
        refused();
    return *exact;
}

template <typename Visit>
void object(Value& value, Visit&& visit)
{
    if (value.type() != Value::Type::Object)
        refused();
    value.members(visit);
}

// The keys a record must name, each at least once.
struct Seen {
    // One bit per required key, numbered from 0 without gaps. A new required key takes the next
    // bit and raises the count given to `require`.
    unsigned bits = 0;
    void mark(int bit) { bits |= 1u << bit; }
    void require(int count) const
    {
        // With seven keys the full mask is 127; a record lacking only bit 3 holds 119 and is
        // refused. A repeated key sets its bit again and passes, the later value replacing the
        // earlier.
        if (bits != (1u << count) - 1)
            refused();
    }
};

Statement::Order order(Value& value)
{
    Statement::Order order;
    Seen seen;
    object(value, [&](std::string_view key, Value& member) {
        if (key == "documentId") {
            order.documentId = text(member), seen.mark(0);
        } else if (key == "orderNumber") {
            order.orderNumber = text(member), seen.mark(1);
        } else if (key == "date") {
            order.date = text(member), seen.mark(2);
        } else if (key == "status") {
            order.status = text(member), seen.mark(3);
        } else if (key == "totalCents") {
            order.totalCents = integer(member), seen.mark(4);
        } else if (key == "paidCents") {
            order.paidCents = integer(member), seen.mark(5);
        } else if (key == "remainingCents") {
            order.remainingCents = integer(member), seen.mark(6);
        } else {
            // Unknown keys leave no mark and cause no refusal, so the service may add members
            // without breaking this reader.
            member.skip();
        }
    });
    seen.require(7);
    return order;
}

Statement statement(Value& value)
{
    Statement read;
    Seen seen;
    object(value, [&](std::string_view key, Value& member) {
        if (key == "generatedAt") {
            read.generatedAt = text(member), seen.mark(0);
        } else if (key == "currency") {
            read.currency = text(member), seen.mark(1);
        } else if (key == "locale") {
            read.locale = text(member), seen.mark(2);
        } else if (key == "timezone") {
            read.timezone = text(member), seen.mark(3);
        } else if (key == "business") {
            // A fresh set of marks for each nested object: if "business" is repeated, the later
            // one must be complete by itself and cannot lean on keys seen in the earlier one.
            Seen inner;
            object(member, [&](std::string_view name, Value& field) {
                if (name == "name")
                    read.business.name = text(field), inner.mark(0);
                else if (name == "branchName")
                    read.business.branchName = text(field), inner.mark(1);
                else
                    field.skip();
            });
            inner.require(2);
            seen.mark(4);
        } else if (key == "customer") {
            Seen inner;
            // Dropped before reading because the reference is optional: a repeated "customer" that
            // names none would otherwise keep the one from its predecessor.
            read.customer.reference.reset();
            object(member, [&](std::string_view name, Value& field) {
                if (name == "documentId") {
                    read.customer.documentId = text(field), inner.mark(0);
                } else if (name == "name") {
                    read.customer.name = text(field), inner.mark(1);
                } else if (name == "reference") {
                    // Null reads the same as absent, and neither is refused, as this key has no
                    // mark.
                    if (field.isNull())
                        read.customer.reference.reset();
                    else
                        read.customer.reference = text(field);
                } else {
                    field.skip();
                }
            });
            inner.require(2);
            seen.mark(5);
        } else if (key == "orders") {
            if (member.type() != Value::Type::Array)
                refused();
            // A repeated "orders" replaces the list; without the clear, the orders of both arrays
            // would be mixed.
            read.orders.clear();
            member.elements([&](size_t count) { read.orders.reserve(count); },
                            [&](Value& element) { read.orders.push_back(order(element)); });
            seen.mark(6);
        } else if (key == "summary") {
            Seen inner;
            object(member, [&](std::string_view name, Value& field) {
                if (name == "orderCount")
                    read.summary.orderCount = integer(field), inner.mark(0);
                else if (name == "orderOutstandingCents")
                    read.summary.orderOutstandingCents = integer(field), inner.mark(1);
                else if (name == "accountBalanceCents")
                    read.summary.accountBalanceCents = integer(field), inner.mark(2);
                else if (name == "totalDebtCents")
                    read.summary.totalDebtCents = integer(field), inner.mark(3);
                else
                    field.skip();
            });
            inner.require(4);
            seen.mark(7);
        } else {
            member.skip();
        }
    });
    seen.require(8);
    return read;
}

bool upperCurrency(const QString& code)
{
    // The length is counted in UTF-8 bytes, so "MXN" passes and "mxn" does not. A single character
    // that takes three bytes, such as the euro sign, gets past the length but fails the letter
    // range.
    const QByteArray bytes = code.toUtf8();
    if (bytes.size() != 3)
        return false;
    for (const char c : bytes)
        if (c < 'A' || c > 'Z')
            return false;
    return true;
}

}  // namespace

int64_t Statement::sum(const std::vector<int64_t>& values)
{
    int64_t total = 0;
    for (const int64_t value : values) {
        // The range is tested after each addition, not just at the end: 500, -600, 200 would
        // finish at 100 but is refused at -100. An empty list gives 0.
        if (__builtin_add_overflow(total, value, &total) || !Cents::valid(total))
            refused();
    }
    return total;
}

Statement Statement::decode(const QByteArray& reply, const QString& customerID)
{
    Statement read;
    try {
        JsonStreamReader reader(std::string_view(reply.constData(), size_t(reply.size())));
        bool found = false;
        object(reader.root(), [&](std::string_view key, Value& member) {
            if (key == "data") {
                read = statement(member);
                found = true;
            } else {
                member.skip();
            }
        });
        // Finished inside the try, so that a failure the reader reports only at the end of the
        // reply is also turned into the statement error.
        reader.finish();
        if (!found)
            refused();
    } catch (const std::exception&) {
        // The reader's own exceptions are replaced here, so callers have one error to handle; the
        // detail of what failed to decode is not kept.
        refused();
    }

    using ZeltoConnectedOrderWire::validID;
    // A well-formed statement for another customer is refused too, so one account's debt is never
    // shown under another's.
    if (read.customer.documentId != customerID || !validID(customerID))
        refused();
    if (!ZeltoConnectedOrderWire::date(read.generatedAt))
        refused();
    if (!upperCurrency(read.currency))
        refused();
    // The service's own count must match the orders received, which catches a list that lost or
    // gained entries even before the amounts are added.
    if (read.summary.orderCount != int64_t(read.orders.size()))
        refused();
    std::unordered_set<QString> ids;
    ids.reserve(read.orders.size());
    int64_t outstanding = 0;
    for (const Order& order : read.orders) {
        if (!ids.insert(order.documentId).second)
            refused();
        if (!validID(order.documentId) || order.orderNumber.isEmpty() || order.status == u"canceled"
            || order.status == u"refunded")
            refused();
        // The range checks come first, so the addition at the end works on bounded values and
        // cannot overflow. A total of 10000 with 4000 paid must leave 6000; an order with nothing
        // left to pay does not belong in the statement and refuses it whole.
        if (!Cents::valid(order.totalCents) || !Cents::valid(order.remainingCents) || !Cents::valid(order.paidCents)
            || order.remainingCents == 0 || order.paidCents + order.remainingCents != order.totalCents)
            refused();
        // The bounded sum, kept as the orders go by rather than gathered first.
        if (__builtin_add_overflow(outstanding, order.remainingCents, &outstanding) || !Cents::valid(outstanding))
            refused();
    }
    const Summary& summary = read.summary;
    if (!Cents::valid(summary.totalDebtCents) || !Cents::valid(summary.orderOutstandingCents)
        || !Cents::valid(summary.accountBalanceCents))
        refused();
    // Orders still owing 6000 and 2500 require an order total of 8500; with 1500 on the account,
    // the debt must be exactly 10000.
    if (outstanding != summary.orderOutstandingCents
        || summary.accountBalanceCents + summary.orderOutstandingCents != summary.totalDebtCents)
        refused();
    return read;
}
