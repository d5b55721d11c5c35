#pragma once

#include "connected/invoicing/ZeltoConnectedInvoiceDraft.h"

// A draft that passes every rule: one concept of 2.5 units at 100.00, to a
// receiver without e-mail, under no serie.
inline ZeltoConnectedInvoiceDraft validDraft(const QString& folio = QStringLiteral("ZL-6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f"))
{
    ZeltoConnectedInvoiceDraft draft;
    draft.folio = folio;
    draft.invoiceDate = QStringLiteral("2026-03-14T10:15:00");
    draft.currency = QStringLiteral("MXN");
    draft.paymentForm = QStringLiteral("03");
    draft.paymentMethod = QStringLiteral("PUE");
    draft.expeditionPlace = QStringLiteral("06600");
    draft.customer = {QStringLiteral("Ñandú & Hijos"), QStringLiteral("ÑAH010203AB1"), std::nullopt, QStringLiteral("601"),
                      QStringLiteral("G03"), {QStringLiteral("06700")}};
    draft.lines = {{QStringLiteral("Servicio de café"), *ZeltoDecimal::parse("2.5"), 10000, QStringLiteral("90101501"),
                    QStringLiteral("E48"), QStringLiteral("IVA16")}};
    return draft;
}
