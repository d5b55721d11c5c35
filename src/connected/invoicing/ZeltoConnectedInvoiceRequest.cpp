/*
 * Builds the invoicing requests as plain values: path, query, method, body and two flags saying
 * whether the request changes something and whether it needs an administrator. Nothing is sent
 * from here; the service hands the finished value to its transport. The builders that take a date
 * range or a document id check it first and throw, so a request with a bad one cannot come into
 * being.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceRequest.h"

#include <QRegularExpression>

#include "connected/invoicing/ZeltoConnectedInvoiceError.h"

namespace {

const QString kInvoicing = QStringLiteral("/api/accounting/invoicing");

}  // namespace

// Private, so requests come from the builders. The last two arguments are both bool and easy to
// swap: first isMutation, then requiresAdmin.
ZeltoConnectedInvoiceRequest::ZeltoConnectedInvoiceRequest(QString path, ZeltoConnectedQuery query, QString method,
                                                           std::optional<QByteArray> payload, bool isMutation,
                                                           bool requiresAdmin)
    : path(std::move(path)),
      query(std::move(query)),
      method(std::move(method)),
      payload(std::move(payload)),
      isMutation(isMutation),
      requiresAdmin(requiresAdmin)
{
}

ZeltoConnectedInvoiceRequest ZeltoConnectedInvoiceRequest::settings()
{
    return {kInvoicing + QStringLiteral("/settings"), {}, QStringLiteral("GET"), std::nullopt, false, false};
}

ZeltoConnectedInvoiceRequest ZeltoConnectedInvoiceRequest::updateSettings(QByteArray body)
{
    return {kInvoicing + QStringLiteral("/settings"), {}, QStringLiteral("PUT"), std::move(body), true, true};
}

// A POST that is not marked as a mutation, though it does require an administrator. The method
// alone therefore does not tell whether a request changes anything; preview() is a POST of the
// same kind.
ZeltoConnectedInvoiceRequest ZeltoConnectedInvoiceRequest::testConnection(QByteArray body)
{
    return {kInvoicing + QStringLiteral("/test"), {}, QStringLiteral("POST"), std::move(body), false, true};
}

ZeltoConnectedInvoiceRequest ZeltoConnectedInvoiceRequest::taxCategories()
{
    return {QStringLiteral("/api/mobile/tax/categories"), {}, QStringLiteral("GET"), std::nullopt, false, false};
}

ZeltoConnectedInvoiceRequest ZeltoConnectedInvoiceRequest::preview(QByteArray body)
{
    return {kInvoicing + QStringLiteral("/preview"), {}, QStringLiteral("POST"), std::move(body), false, false};
}

// Goes to the bare invoicing path, the same one list() reads with GET, so the method is what
// separates issuing from listing.
ZeltoConnectedInvoiceRequest ZeltoConnectedInvoiceRequest::issue(QByteArray body)
{
    return {kInvoicing, {}, QStringLiteral("POST"), std::move(body), true, false};
}

ZeltoConnectedInvoiceRequest ZeltoConnectedInvoiceRequest::list(ZeltoConnectedInvoiceProvider provider, const QString& from,
                                                                const QString& to, const QString& search)
{
    // The whole text: "$" alone would also pass a day followed by a line break.
    static const QRegularExpression day(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}")));
    // The check covers shape and order, not the calendar: "2025-02-31" passes. Comparing the texts
    // orders the days correctly because every field has a fixed width with leading zeros, so
    // "2025-09-30" sorts before "2025-10-01".
    if (search.size() > 180 || !day.match(from).hasMatch() || !day.match(to).hasMatch() || from > to)
        throw ZeltoConnectedInvoiceError::invalidInput(QStringLiteral("Selecciona un intervalo válido."));
    ZeltoConnectedQuery query{{QStringLiteral("provider"), ZeltoConnectedInvoiceProviders::rawValue(provider)},
                              {QStringLiteral("from"), from},
                              {QStringLiteral("to"), to},
                              {QStringLiteral("search"), search}};
    return {kInvoicing, std::move(query), QStringLiteral("GET"), std::nullopt, false, false};
}

ZeltoConnectedInvoiceRequest ZeltoConnectedInvoiceRequest::document(const QString& id, ZeltoConnectedInvoiceProvider provider,
                                                                    ZeltoConnectedInvoiceFormat format)
{
    ZeltoConnectedQuery query{{QStringLiteral("provider"), ZeltoConnectedInvoiceProviders::rawValue(provider)},
                              {QStringLiteral("format"), ZeltoConnectedInvoiceFormats::rawValue(format)}};
    return {documentPath(id), std::move(query), QStringLiteral("GET"), std::nullopt, false, false};
}

ZeltoConnectedInvoiceRequest ZeltoConnectedInvoiceRequest::cancel(const QString& id, ZeltoConnectedInvoiceProvider provider,
                                                                  QByteArray body)
{
    ZeltoConnectedQuery query{{QStringLiteral("provider"), ZeltoConnectedInvoiceProviders::rawValue(provider)}};
    return {documentPath(id), std::move(query), QStringLiteral("DELETE"), std::move(body), true, false};
}

bool ZeltoConnectedInvoiceRequest::isValidDocumentID(const QString& id)
{
    const QByteArray bytes = id.toUtf8();
    // "." and ".." consist of allowed characters but are path segments with a meaning of their
    // own, which would turn the request to another path.
    if (bytes.isEmpty() || bytes.size() > 200 || bytes == "." || bytes == "..")
        return false;
    for (const char c : bytes) {
        // Leaving out "/", "?", "#" and "%" keeps the id within one path segment. The test runs on
        // UTF-8 bytes, so a letter such as "ñ" fails on its first byte.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '-' || c == '.' || c == '=' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

QString ZeltoConnectedInvoiceRequest::documentPath(const QString& id)
{
    // The fixed sub-paths would answer as themselves, not as an invoice.
    const QString lowered = id.toLower();
    // The fixed names are compared in lower case, so "Preview" is refused as well as "preview".
    if (!isValidDocumentID(id) || lowered == QLatin1String("preview") || lowered == QLatin1String("settings")
        || lowered == QLatin1String("test"))
        throw ZeltoConnectedInvoiceError::invalidInput(QStringLiteral("La factura carece de un identificador utilizable."));
    // The id is appended with its own casing and without escaping, which the character check above
    // makes possible.
    return kInvoicing + u'/' + id;
}
