#pragma once

#include <cstdint>

#include <QByteArray>

#include "connected/invoicing/ZeltoConnectedInvoiceDraft.h"

// The service's fiscal pricing of one draft, kept with that draft: an issue
// may only send the draft it was priced for.
struct ZeltoConnectedInvoicePreview {
    int64_t subtotal = 0;
    int64_t tax = 0;
    int64_t total = 0;
    // The reply's "snapshot", compact with its keys sorted, numbers as sent.
    QByteArray snapshot;
    ZeltoConnectedInvoiceDraft draft;

    bool operator==(const ZeltoConnectedInvoicePreview&) const = default;

    // Throws ZeltoConnectedInvoiceError invalidResponse unless the snapshot
    // is version 2 and its total, and subtotal + tax, equal the total.
    static ZeltoConnectedInvoicePreview fromResponse(const QByteArray& body, const ZeltoConnectedInvoiceDraft& draft);
};
