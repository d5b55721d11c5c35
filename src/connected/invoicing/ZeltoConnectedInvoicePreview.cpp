/*
 * Decodes the service's pricing reply into cents and accepts it only when its figures agree with
 * each other.
 */
#include "connected/invoicing/ZeltoConnectedInvoicePreview.h"

#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"
#include "connected/invoicing/ZeltoInvoiceCents.h"

using namespace ZeltoConnectedInvoiceWire;

ZeltoConnectedInvoicePreview ZeltoConnectedInvoicePreview::fromResponse(const QByteArray& body,
                                                                        const ZeltoConnectedInvoiceDraft& draft)
{
    const JsonValue reply = parsed(body);
    const int64_t subtotal = ZeltoInvoiceCents::fromJson(required(reply, "subtotal")).value;
    const int64_t tax = ZeltoInvoiceCents::fromJson(required(reply, "tax")).value;
    const int64_t total = ZeltoInvoiceCents::fromJson(required(reply, "total")).value;
    const JsonValue& snapshot = object(required(reply, "snapshot"));
    const JsonValue& version = required(snapshot, "version");
    if (!version.isNumber() || !version.exactInteger())
        refuse();
    // The total is stated twice and also follows from its parts: 10000 + 1600 passes with 11600 in
    // both places, and a one-cent difference in either is refused.
    const int64_t snapshotTotal = ZeltoInvoiceCents::fromJson(required(snapshot, "total")).value;
    // Each amount is below 2^53, so the sum cannot overflow.
    if (*version.exactInteger() != 2 || snapshotTotal != total || subtotal + tax != total)
        refuse();
    // issue() later compares the draft kept here with the one to be sent, and returns these
    // snapshot bytes, parsed again, as expectedTaxSnapshot.
    return {subtotal, tax, total, writeJsonBytes(snapshot, JsonWriteOptions{.sortedKeys = true}), draft};
}
