#pragma once

#include <chrono>

#include <QByteArray>

#include "connected/sale/wire/ZeltoConnectedSaleCreateRequest.h"
#include "connected/sale/wire/ZeltoConnectedSalePaymentInput.h"
#include "connected/sale/wire/ZeltoConnectedSaleQuote.h"
#include "connected/sale/wire/ZeltoConnectedSaleReceipt.h"

// Building and re-reading the bodies of a connected sale.
namespace ZeltoConnectedSaleWire {

// What a create body is built from: the quoted cart, the normalised
// payment and the sale's own settings.
struct CreateInput {
    std::vector<ZeltoConnectedSaleItem> items = {};
    ZeltoConnectedSaleQuote quote = {};
    ZeltoConnectedSalePaymentInput payment = {};
    // The card amount a terminal charges, 0 for none.
    int64_t terminalCardCents = 0;
    QString notes = {};
    QString idempotencyKey = {};
    std::optional<ZeltoConnectedServeHandoff> serve = {};
    std::optional<ZeltoConnectedKioskHandoff> kiosk = {};
    std::optional<QString> serveDiscountApprovalID = {};
    bool allowOutOfStock = false;
    std::optional<QString> saleDiscountApprovalID = {};
};

// The tax-quote request: 1 to 200 valid lines (invalidItems), an optional
// customer id, and a valid table hand-off without a terminal card amount
// (invalidIntent).
QByteArray quoteRequest(const std::vector<ZeltoConnectedSaleItem>& items, const std::optional<QString>& customerID,
                        const std::optional<ZeltoConnectedServeHandoff>& serve);

// Reads the tax-quote reply and ties it to the cart that was sent. Every
// fault is invalidQuote, except the table discount verdicts, which are
// ZeltoError::invalid with the sentence that sends the cashier back to
// the table.
ZeltoConnectedSaleQuote quote(const QByteArray& data, const std::vector<ZeltoConnectedSaleItem>& items,
                              const std::optional<ZeltoConnectedServeHandoff>& serve,
                              const std::optional<QString>& serveDiscountApprovalID);

// The create body, checked whole and in its one byte form.
QByteArray createRequest(const CreateInput& input);

// The create reply: unverifiedReceipt for anything that does not name an
// order by a valid id.
ZeltoConnectedSaleCreated created(const QByteArray& data);

// The order a table checkout already made, or nothing when "data" is null.
// A reply without "data" or with a bad id is unverifiedReceipt, never "no
// order"; malformed JSON passes the parser's error on.
std::optional<QString> checkoutLookup(const QByteArray& data);

// The order read back and compared with the quote, the stored request (when
// there is one) and the terminal's evidence; unverifiedReceipt for every
// disagreement. With a request, an order that names an "idempotencyKey"
// must name the request's: amounts, quote hash and payments alike fit an
// order of the same cart made at another register, or by this one for a
// sale whose journal row is gone, and only the key is this request's alone.
ZeltoConnectedSaleReceipt receipt(const QByteArray& data, const QString& documentID,
                                  const ZeltoConnectedSaleQuote& quote,
                                  const std::optional<ZeltoConnectedSaleCreateRequest>& intent,
                                  const std::optional<ZeltoConnectedSaleTerminalEvidence>& terminal);

// The register's and the service's clocks may disagree by a few minutes;
// an order dated more than this before its sale was prepared was made for
// another sale, however well it matches.
constexpr std::chrono::minutes kOrderPredatesSale{5};
// unverifiedReceipt when the order read back carries a date more than
// kOrderPredatesSale before `preparedAt`; an order without a date passes.
void requireMadeFor(const ZeltoConnectedSaleReceipt& receipt, const QDateTime& preparedAt);

// The folio an order read back shows ("data"."order_number"), whatever
// else it says; nothing when it carries none that is a valid folio.
std::optional<QString> orderNumber(const QByteArray& data);

// A card or transfer reference: once trimmed, 3 to 100 UTF-16 units (64 for
// a transfer) and no control or format character (Cc, Cf).
bool validReference(const QString& text, const QString& method);

// The body's one byte form: compact, keys in character-code order at every
// depth, "/" escaped, absent members left out. The same request always gives
// the same bytes, which are journalled and resent unchanged.
QByteArray encode(const ZeltoConnectedSaleCreateRequest& request);

// Re-reads a stored create-order body strictly: only the request's own keys
// at the top, in lines, payments and the customer; `allowOutOfStock` equal
// to `stockException`; the whole-request check. Any fault throws
// ZeltoConnectedSaleWireError::invalidIntent.
ZeltoConnectedSaleCreateRequest intent(const QByteArray& data, bool stockException);

}  // namespace ZeltoConnectedSaleWire
