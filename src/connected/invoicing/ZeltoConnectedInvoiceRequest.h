#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/invoicing/ZeltoConnectedInvoiceFormat.h"
#include "connected/invoicing/ZeltoConnectedInvoiceProvider.h"
#include "connected/session/ZeltoConnectedReadRoute.h"

// One invoicing request. The builders below are the only place where the
// invoicing paths and query keys are spelled out, and they refuse a range or
// an identifier before any request exists.
class ZeltoConnectedInvoiceRequest {
public:
    static ZeltoConnectedInvoiceRequest settings();
    static ZeltoConnectedInvoiceRequest updateSettings(QByteArray body);
    static ZeltoConnectedInvoiceRequest testConnection(QByteArray body);
    static ZeltoConnectedInvoiceRequest taxCategories();
    static ZeltoConnectedInvoiceRequest preview(QByteArray body);
    static ZeltoConnectedInvoiceRequest issue(QByteArray body);
    // Throws invalidInput("Selecciona un intervalo válido.") unless the
    // search has at most 180 UTF-16 units and from <= to are both
    // "yyyy-MM-dd" shaped.
    static ZeltoConnectedInvoiceRequest list(ZeltoConnectedInvoiceProvider provider, const QString& from, const QString& to,
                                             const QString& search);
    // Both throw invalidInput("La factura carece de un identificador
    // utilizable.") for an identifier that is not valid or names one of the
    // fixed sub-paths.
    static ZeltoConnectedInvoiceRequest document(const QString& id, ZeltoConnectedInvoiceProvider provider,
                                                 ZeltoConnectedInvoiceFormat format);
    static ZeltoConnectedInvoiceRequest cancel(const QString& id, ZeltoConnectedInvoiceProvider provider, QByteArray body);

    // 1 to 200 UTF-8 bytes of ASCII letters, digits and "+-.=_", neither
    // "." nor "..": what may follow the invoicing path unescaped.
    static bool isValidDocumentID(const QString& id);

    QString path;
    ZeltoConnectedQuery query;
    // "GET" reads; any other text is the method of a write.
    QString method;
    std::optional<QByteArray> payload;
    bool isMutation = false;
    // Only the administrator roles may send this write.
    bool requiresAdmin = false;

    bool operator==(const ZeltoConnectedInvoiceRequest&) const = default;

private:
    ZeltoConnectedInvoiceRequest(QString path, ZeltoConnectedQuery query, QString method, std::optional<QByteArray> payload,
                                 bool isMutation, bool requiresAdmin);
    static QString documentPath(const QString& id);
};
