#pragma once

#include <QByteArray>
#include <QString>

#include "connected/invoicing/ZeltoConnectedInvoiceFormat.h"
#include "connected/invoicing/ZeltoConnectedInvoiceProvider.h"
#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"

// One downloaded invoice file, checked to be what was asked.
struct ZeltoConnectedInvoiceFile {
    // The Base64 text is refused above this many bytes, before decoding.
    static constexpr qsizetype kLargestText = 30'000'000;

    QByteArray data;
    ZeltoConnectedInvoiceFormat format = ZeltoConnectedInvoiceFormat::pdf;
    QString fileName;

    bool operator==(const ZeltoConnectedInvoiceFile&) const = default;

    // Throws ZeltoConnectedInvoiceError invalidResponse unless the reply
    // is the asked provider's PDF or XML of the asked invoice.
    static ZeltoConnectedInvoiceFile fromResponse(const QByteArray& body, const ZeltoConnectedInvoiceSummary& invoice,
                                                  const QString& id, ZeltoConnectedInvoiceProvider provider,
                                                  ZeltoConnectedInvoiceFormat format);
};
