#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/invoicing/ZeltoConnectedInvoiceTransport.h"
#include "platform/JsonValue.h"

// A busy month of a branch's invoicing, as the service lists it: 5,000
// Facturama invoices in one reply of about 1.3 MB, half the totals as
// digit strings, one in fifty cancelled.
namespace InvoiceMonthReply {

constexpr int kInvoices = 5'000;

inline QByteArray list()
{
    static const char* const names[] = {"Abarrotes Núñez", "Café Ñandú", "Servicios García", "Papelería López"};
    JsonValue::Array items;
    for (int i = 0; i < kInvoices; ++i) {
        const int64_t total = 11'600 + int64_t(i) * 137 % 900'000;
        items.push_back(JsonValue::Object{
            {"Id", QStringLiteral("inv-%1").arg(i)},
            {"uuid", QStringLiteral("6f1c2d3e-4a5b-4c6d-8e7f-%1").arg(i, 12, 10, QLatin1Char('0'))},
            {"number", QString::number(1000 + i)},
            {"serie", "A"},
            {"folio", QStringLiteral("ZL-%1").arg(i)},
            {"issuedAt", QStringLiteral("2026-03-%1T10:15:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
            {"customerName", QString::fromUtf8(names[i % 4])},
            {"customerRfc", "XAXX010101000"},
            {"totalCents", i % 2 ? JsonValue(QString::number(total)) : JsonValue(total)},
            {"currency", "MXN"},
            {"status", i % 50 ? "stamped" : "cancelled"}});
    }
    return writeJsonBytes(JsonValue::Object{{"data", JsonValue::Object{{"items", items}}}, {"provider", "facturama"}});
}

// The account's configuration: Facturama in production.
inline QByteArray settings()
{
    return writeJsonBytes(JsonValue::Object{
        {"data", JsonValue::Object{{"config", JsonValue::Object{{"activeProvider", "facturama"},
                                                                {"connections", JsonValue::Object{{"facturama", JsonValue::Object{
                                                                                                                  {"status", "connected"},
                                                                                                                  {"sandbox", false}}}}}}}}}});
}

// Answers at once with replies made beforehand: the configuration to its
// read, `body` to anything else.
class Answering final : public ZeltoConnectedInvoiceTransport {
public:
    explicit Answering(QByteArray body) : m_body(std::move(body)), m_settings(settings()) {}
    QCoro::Task<ZeltoConnectedResponse> invoiceRequest(ZeltoConnectedInvoiceRequest request, ZeltoConnectedScope,
                                                       ZeltoCancelToken) override
    {
        co_return ZeltoConnectedResponse{request.path.endsWith(QLatin1String("/settings")) ? m_settings : m_body, 200};
    }

private:
    QByteArray m_body;
    QByteArray m_settings;
};

}  // namespace InvoiceMonthReply
