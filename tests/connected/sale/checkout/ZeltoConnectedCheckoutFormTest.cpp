/*
 * Checks the checkout form as a plain value, with no window: text goes in through its fields, and
 * either the parts to charge or a ZeltoError with the cashier's message comes out. The first test
 * converts single amounts, the second runs whole forms through input() against a total, options,
 * customer and card route, and the last asks which tenders a method takes. The two tables are
 * loops over local Case rows, where SCOPED_TRACE names the row that fails. Numbers passed as
 * amounts are cents, while the form's own fields hold typed text, so "50" there is 5000 here.
 */
#include <functional>

#include <gtest/gtest.h>

#include "connected/sale/checkout/ZeltoConnectedCheckoutForm.h"
#include "domain/ZeltoError.h"

namespace {

using Form = ZeltoConnectedCheckoutForm;
using Tender = ZeltoConnectedCheckoutTender;
using Method = ZeltoConnectedCheckoutMethod;
using Part = ZeltoConnectedCheckoutPart;

// Rows start from all six flags on and switch off at most one, so a refusal over a disabled tender
// can only come from that flag.
ZeltoConnectedCheckoutOptions everything()
{
    ZeltoConnectedCheckoutOptions options;
    options.cashEnabled = options.cardEnabled = options.transferEnabled = options.creditEnabled =
        options.codEnabled = options.manualCardEnabled = true;
    return options;
}

// Limit and balance are cents, and the credit left is their difference: customer(10000, 2000)
// leaves 8000, which the last row uses up exactly, while customer(100000, 120000) cannot take even
// 1 cent. The flag decides nothing in these rows: credit is granted with it false, and refused
// with it true when the limit is 0.
ZeltoConnectedCheckoutCustomer customer(int64_t limit, int64_t balance, bool enabled = false)
{
    return {"cus-1", "Ana", enabled, limit, balance};
}

// Fields left out stay nullopt and still count in the comparison, so a part that gains an
// unexpected reference or received amount fails its row.
Part partCheckoutForm(Tender tender, int64_t amount, std::optional<int64_t> received = std::nullopt,
          std::optional<QString> reference = std::nullopt, std::optional<int64_t> attachment = std::nullopt)
{
    return {tender, amount, received, reference, attachment};
}

}  // namespace

// Comma and dot both mark decimals, at most two of them, and no separator for thousands is
// accepted. Anything unreadable gives nullopt, never 0, so a caller can tell a mistake from an
// empty amount.
TEST(ZeltoConnectedCheckoutForm, TypedAmountsToCents)
{
    struct Case {
        const char* text;
        // Matters only for text that is empty or all whitespace: true turns it into 0, false into
        // nullopt.
        bool blankIsZero;
        std::optional<int64_t> cents;
    };
    // The long rows bracket the ceiling of 10^12 cents: "10000000000" times 100 lands exactly on
    // it and is taken, and one cent more is refused.
    const Case cases[] = {
        {"1,5", false, 150},
        {"  12.3 ", false, 1230},
        {"500", false, 50000},
        {"1.", false, 100},
        {"12.345", false, std::nullopt},
        {"-5", false, std::nullopt},
        {"1 000", false, std::nullopt},
        {"1.234,50", false, std::nullopt},
        {"9999999999.99", false, 999'999'999'999},
        {"10000000000", false, 1'000'000'000'000},
        {"10000000000.01", false, std::nullopt},
        {"10000000001", false, std::nullopt},
        {"99999999999", false, std::nullopt},
        {"123456789012", false, std::nullopt},
        {"", true, 0},
        {" \n", true, 0},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Form::cents(c.text, c.blankIsZero), c.cents);
    }
}

// Each row fills a default form, calls input() and expects either the parts or the message. The
// blank fills also pin the defaults: an untouched form pays in cash.
TEST(ZeltoConnectedCheckoutForm, InputsAndEveryRefusal)
{
    using Customer = std::optional<ZeltoConnectedCheckoutCustomer>;
    using Route = std::optional<ZeltoConnectedCardRoute>;
    // The route decides what a card part needs: a manual one requires cardReference and carries
    // it, a terminal one goes out with no reference.
    const Route manual = ZeltoConnectedCardRoute::manual();
    const Route terminal = ZeltoConnectedCardRoute::terminal("clip:T1");
    // Changes a fresh copy of everything(), so one row's options cannot leak into another's.
    const auto without = [](void (*change)(ZeltoConnectedCheckoutOptions&)) {
        ZeltoConnectedCheckoutOptions options = everything();
        change(options);
        return options;
    };
    struct Case {
        const char* name;
        std::function<void(Form&)> fill;
        int64_t total;
        ZeltoConnectedCheckoutOptions options;
        // Left empty when no customer is chosen, which alone is enough to refuse credit even with
        // creditEnabled on.
        Customer customer;
        Route route;
        // The parts, or the message.
        std::vector<Part> parts;
        // The exact text the thrown error must describe. The parts are compared only when input()
        // returns, the message when it throws.
        QString failure;
    };
    const Case cases[] = {
        {"cash with change", [](Form& f) { f.received = "200"; }, 15000, everything(), {}, {},
         {partCheckoutForm(Tender::cash, 15000, 20000)}, ""},
        {"cash with the received field empty", [](Form&) {}, 15000, everything(), {}, {}, {},
         "El efectivo recibido debe cubrir el importe en efectivo."},
        {"cash short", [](Form& f) { f.received = "149.99"; }, 15000, everything(), {}, {}, {},
         "El efectivo recibido debe cubrir el importe en efectivo."},
        {"total 0 whatever the form holds",
         [](Form& f) {
             // With nothing to charge, the form is not examined: credit against a limit of 0 and a
             // deposit of "x" would both be refused on a larger total.
             f.method = Method::credit;
             f.deposit = "x";
         },
         0, everything(), customer(0, 0), {}, {}, ""},
        {"total below 0", [](Form&) {}, -1, everything(), {}, {}, {}, "El total de la orden no es válido."},
        {"total above 10^12", [](Form&) {}, 1'000'000'000'001, everything(), {}, {}, {},
         "El total de la orden no es válido."},
        {"card by terminal", [](Form& f) { f.method = Method::card; }, 5000, everything(), {}, terminal,
         {partCheckoutForm(Tender::card, 5000)}, ""},
        {"card without a route", [](Form& f) { f.method = Method::card; }, 5000, everything(), {}, {}, {},
         "Elige una terminal habilitada para tu operador."},
        {"manual card reference trimmed",
         [](Form& f) {
             f.method = Method::card;
             // Trimmed before it is measured and sent, leaving the 6 characters of "AUT-77".
             f.cardReference = "  AUT-77 ";
         },
         5000, everything(), {}, manual, {partCheckoutForm(Tender::card, 5000, std::nullopt, QString("AUT-77"))}, ""},
        {"manual card reference of 2",
         [](Form& f) {
             f.method = Method::card;
             f.cardReference = "A7";
         },
         5000, everything(), {}, manual, {}, "Captura la referencia de la tarjeta autorizada (3 a 100 caracteres)."},
        {"card with card disabled", [](Form& f) { f.method = Method::card; }, 5000,
         without([](auto& o) { o.cardEnabled = false; }), {}, terminal, {},
         "Una forma de pago de esta orden está deshabilitada."},
        {"transfer of 64 with its proof",
         [](Form& f) {
             f.method = Method::transfer;
             // 64 is the longest reference accepted; the next row adds one character. The
             // attachment ID travels on the same transfer part.
             f.transferReference = QString(64, 'r');
             f.attachmentID = 42;
         },
         5000, everything(), {}, {}, {partCheckoutForm(Tender::transfer, 5000, std::nullopt, QString(64, 'r'), 42)}, ""},
        {"transfer of 65",
         [](Form& f) {
             f.method = Method::transfer;
             f.transferReference = QString(65, 'r');
         },
         5000, everything(), {}, {}, {}, "Captura una referencia de transferencia de 3 a 64 caracteres."},
        {"transfer with a tab inside",
         [](Form& f) {
             f.method = Method::transfer;
             // Seven characters, so the length is fine and the tab alone causes the refusal, under
             // the same message as a wrong length.
             f.transferReference = "SPEI\t12";
         },
         5000, everything(), {}, {}, {}, "Captura una referencia de transferencia de 3 a 64 caracteres."},
        {"mixed in tender order, cash received taken as the amount",
         [](Form& f) {
             f.method = Method::mixed;
             // Card is written first but cash comes out first, because the map is ordered by
             // tender. The received field stays blank: a plain cash sale refuses that, while a
             // mixed one takes the 5000 share as received.
             f.allocations = {{Tender::card, "50"}, {Tender::cash, "50,00"}};
         },
         10000, everything(), {}, terminal, {partCheckoutForm(Tender::cash, 5000, 5000), partCheckoutForm(Tender::card, 5000)}, ""},
        {"mixed of one tender",
         [](Form& f) {
             f.method = Method::mixed;
             // A share of "0" does not count as a method. The sum is wrong as well, 5000 of 10000,
             // so this message also shows that the count is checked before the sum.
             f.allocations = {{Tender::cash, "50"}, {Tender::card, "0"}};
         },
         10000, everything(), {}, terminal, {}, "Elige dos o más métodos para el pago mixto."},
        {"mixed not adding up",
         [](Form& f) {
             f.method = Method::mixed;
             // 5000 plus 4000 leaves 1000 of the total unassigned.
             f.allocations = {{Tender::cash, "50"}, {Tender::card, "40"}};
         },
         10000, everything(), {}, terminal, {}, "Los importes del pago mixto deben sumar el total."},
        {"mixed with an unreadable transfer",
         [](Form& f) {
             f.method = Method::mixed;
             // The second character is the letter o. The refusal names the tender at fault instead
             // of reporting a wrong sum.
             f.allocations = {{Tender::cash, "50"}, {Tender::transfer, "5o"}};
         },
         10000, everything(), {}, terminal, {}, "Revisa el importe de transferencia."},
        {"mixed ignores an unreadable tender it cannot use",
         [](Form& f) {
             f.method = Method::mixed;
             // Transfer is switched off and credit has no customer, so their text is never judged,
             // and the other two shares add up to 10000.
             f.allocations = {{Tender::cash, "50"}, {Tender::card, "50"}, {Tender::transfer, "??"},
                              {Tender::credit, "??"}};
         },
         10000, without([](auto& o) { o.transferEnabled = false; }), {}, terminal,
         {partCheckoutForm(Tender::cash, 5000, 5000), partCheckoutForm(Tender::card, 5000)}, ""},
        {"cod without advance", [](Form& f) { f.method = Method::cod; }, 10000, everything(), {}, {}, {}, ""},
        {"cod advance of the whole total",
         [](Form& f) {
             f.method = Method::cod;
             // An advance equal to the total is allowed here, unlike with credit further down.
             // With no advance at all the list of parts is empty.
             f.deposit = "100";
             f.received = "100";
         },
         10000, everything(), {}, {}, {partCheckoutForm(Tender::cash, 10000, 10000)}, ""},
        {"cod not offered", [](Form& f) { f.method = Method::cod; }, 10000,
         without([](auto& o) { o.codEnabled = false; }), {}, {}, {}, "Este método de pago no está habilitado."},
        {"cod advance above the total",
         [](Form& f) {
             f.method = Method::cod;
             f.deposit = "100.01";
         },
         10000, everything(), {}, {}, {}, "El anticipo debe ser de hasta el total de la orden."},
        {"cod advance by a disabled transfer",
         [](Form& f) {
             f.method = Method::cod;
             f.deposit = "20";
             // The method itself is still offered; the tender paying the advance is checked
             // against its own flag.
             f.depositMethod = Tender::transfer;
         },
         10000, without([](auto& o) { o.transferEnabled = false; }), {}, {}, {},
         "Una forma de pago de esta orden está deshabilitada."},
        {"credit without advance", [](Form& f) { f.method = Method::credit; }, 10000, everything(), customer(20000, 0),
         {}, {partCheckoutForm(Tender::credit, 10000)}, ""},
        {"credit with a card advance",
         [](Form& f) {
             f.method = Method::credit;
             // Leaves 10000 - 3000 = 7000 for credit against a limit of 0. The terminal is given
             // so that the card share is not what fails.
             f.deposit = "30";
             f.depositMethod = Tender::card;
         },
         10000, everything(), customer(0, 0, true), terminal, {}, "El importe a crédito supera el límite disponible del cliente."},
        {"credit advance covering the total",
         [](Form& f) {
             f.method = Method::credit;
             // The limit of 20000 would cover the sale, so the refusal comes from the advance
             // leaving nothing to put on credit.
             f.deposit = "100";
         },
         10000, everything(), customer(20000, 0), {}, {}, "Si el anticipo cubre el total, elige el método del pago recibido."},
        {"credit without a customer", [](Form& f) { f.method = Method::credit; }, 10000, everything(), {}, {}, {},
         "Este método de pago no está habilitado."},
        {"credit over a limit already passed", [](Form& f) { f.method = Method::credit; }, 1, everything(),
         customer(100000, 120000), {}, {}, "El importe a crédito supera el límite disponible del cliente."},
        {"credit within the limit left", [](Form& f) { f.method = Method::credit; }, 8000, everything(),
         customer(10000, 2000), {}, {partCheckoutForm(Tender::credit, 8000)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form form;
        c.fill(form);
        // Kept to prove that input() leaves the form as typed, whether it returns or throws, so
        // the cashier can correct it and try again.
        const Form before = form;
        try {
            const ZeltoConnectedCheckoutInput input = form.input(c.total, c.options, c.customer, c.route);
            // Reached only when nothing was thrown, so a row that should have been refused fails
            // here instead of passing unnoticed.
            EXPECT_EQ(c.failure, "");
            EXPECT_EQ(input.parts, c.parts);
            // A total of 0 is reported as cash whatever method was selected, yet the customer
            // still goes along.
            EXPECT_EQ(input.method, c.total == 0 ? Method::cash : form.method);
            EXPECT_EQ(input.customerID, c.customer ? std::optional(c.customer->id) : std::nullopt);
        } catch (const ZeltoError& error) {
            EXPECT_EQ(error.description(), c.failure);
        }
        EXPECT_EQ(form, before);
    }
}

// includes() follows the amounts, not just the method: a mixed share or an advance must be above
// zero for its tender to count.
TEST(ZeltoConnectedCheckoutForm, WhichTendersTheMethodTakes)
{
    Form mixed;
    mixed.method = Method::mixed;
    mixed.allocations = {{Tender::card, "10"}, {Tender::cash, "0"}, {Tender::transfer, "x"}};
    EXPECT_TRUE(mixed.includes(Tender::card));
    EXPECT_FALSE(mixed.includes(Tender::cash));
    EXPECT_FALSE(mixed.includes(Tender::transfer));
    EXPECT_EQ(mixed.allocation(Tender::card), 1000);
    // Unreadable text counts as 0 here and raises nothing; only input() turns it into a refusal.
    EXPECT_EQ(mixed.allocation(Tender::transfer), 0);

    Form cod;
    cod.method = Method::cod;
    cod.depositMethod = Tender::transfer;
    // The advance is still blank, so its chosen tender is not in use yet. Once it holds "5", that
    // tender counts and the others stay out.
    EXPECT_FALSE(cod.includes(Tender::transfer));
    cod.deposit = "5";
    EXPECT_TRUE(cod.includes(Tender::transfer));
    EXPECT_FALSE(cod.includes(Tender::cash));

    Form card;
    card.method = Method::card;
    EXPECT_TRUE(card.includes(Tender::card));
    EXPECT_FALSE(card.includes(Tender::cash));
}
