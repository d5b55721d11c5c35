#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include "connected/orders/wire/ZeltoConnectedQuoteRecord.h"
#include "connected/orders/wire/ZeltoConnectedReplyDocument.h"

// The rules quote requests and replies share. Every reply that fails a rule
// anywhere fails whole with ZeltoConnectedError::invalidResponse.
namespace ZeltoConnectedQuoteWire {

// The zone of the identifier; "America/Mexico_City" when it is absent or
// unknown, UTC when that is missing too.
QTimeZone zone(const std::optional<QString>& identifier);

// 1 to 200 bytes of ASCII letters, digits, "-" and "_", and not "all",
// which the service reads as every quote rather than one.
bool validID(const QString& text);

// "yyyy-MM-dd" of `moment` in zone(timeZone).
QString day(const QDateTime& moment, const std::optional<QString>& timeZone);

// The day a service date text begins with, when its first ten characters
// are a real "yyyy-MM-dd" day written canonically; the rest is not read.
std::optional<QString> canonicalDay(const QString& text);

// The body of a reply whose status lies in 200 to 299; status(code) else.
QByteArray success(const QByteArray& body, int64_t status);

// One quote {"data": quote} that must be `id` of `branch` with its lines.
ZeltoConnectedQuoteRecord detail(const QByteArray& body, const QString& id, const QString& branch);

// A page of the list as the service sent it.
ZeltoConnectedQuotePage page(const QByteArray& body);

// A page of the list for `page` of `branch`: besides page(), a pagination
// naming another page, more than 25 quotes, a quote twice, or a quote of
// another branch or of none fail the reply.
ZeltoConnectedQuotePage listPage(const QByteArray& body, int64_t page, const QString& branch);

// The creation reply {"data": {"documentId": id}} with a valid id.
QString created(const QByteArray& body);

// The conversion reply {"data": linked order}.
ZeltoConnectedQuoteLinkedOrder linkedOrder(const QByteArray& body);

// A quote's PDF in its reply {"base64", "fileName", "title"}: strict Base64
// (invalidResponse otherwise), the title "Comprobante" when none is given; a
// reply of another shape fails with the reader's own JsonError.
ZeltoConnectedReplyDocument document(const QByteArray& body);

// Succeeds only for the deletion reply {"ok": true}; invalidResponse else.
void requireDeleted(const QByteArray& body);

}  // namespace ZeltoConnectedQuoteWire
