/*
 * Checks the requests that the invoicing builders produce, without sending them. shape() flattens
 * a request into one line, and refusal() returns either that line or the error's text, so one
 * table can hold accepted and refused input in the same form. The tests cover the exact output of
 * the builders, the identifiers that may stand in a path, the windows and searches a list accepts,
 * and the words used for providers, formats and errors.
 */
#include <gtest/gtest.h>

#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "connected/invoicing/ZeltoConnectedInvoiceRequest.h"
#include "connected/session/ConnectedTestSupport.h"

namespace {

using Request = ZeltoConnectedInvoiceRequest;
using Provider = ZeltoConnectedInvoiceProvider;
using Format = ZeltoConnectedInvoiceFormat;

// The question mark is written even when the query is empty. A query entry without a value and a
// request without a body get marks of their own, so neither can be confused with an empty one: an
// empty search reads "search=".
QString shape(const Request& request)
{
    QStringList query;
    for (const auto& [name, value] : request.query)
        query.append(name + u'=' + value.value_or(QStringLiteral("<none>")));
    return request.method + u' ' + request.path + u'?' + query.join(u'&') + u' '
        + (request.payload ? QString::fromUtf8(*request.payload) : QStringLiteral("<no body>"))
        + (request.isMutation ? QStringLiteral(" mutation") : QString())
        + (request.requiresAdmin ? QStringLiteral(" admin") : QString());
}

// Accepted input returns its shape, so a test that expected a refusal fails with the whole request
// in its message.
QString refusal(const std::function<Request()>& build)
{
    try {
        return shape(build());
    } catch (const ZeltoConnectedInvoiceError& error) {
        return error.description();
    }
}

// Every builder: its method, path, query in order, body and flags.
TEST(InvoiceRequestTest, BuildersGiveTheirExactRequests)
{
    struct Case {
        const char* name;
        std::function<Request()> build;
        const char* expected;
    };
    // The flags are independent: the connection test needs an administrator but is no mutation,
    // while issuing is a mutation not marked for administrators. List dates are checked for form
    // and order, not against the calendar, which lets month 13 through. The characters + and =
    // stay unescaped in a document's path.
    const Case cases[] = {
        {"settings", [] { return Request::settings(); }, "GET /api/accounting/invoicing/settings? <no body>"},
        {"settings update", [] { return Request::updateSettings("{\"a\":1}"); },
         "PUT /api/accounting/invoicing/settings? {\"a\":1} mutation admin"},
        {"connection test", [] { return Request::testConnection("{}"); }, "POST /api/accounting/invoicing/test? {} admin"},
        {"tax categories", [] { return Request::taxCategories(); }, "GET /api/mobile/tax/categories? <no body>"},
        {"preview", [] { return Request::preview("{}"); }, "POST /api/accounting/invoicing/preview? {}"},
        {"issue", [] { return Request::issue("{}"); }, "POST /api/accounting/invoicing? {} mutation"},
        {"list, empty search still sent", [] { return Request::list(Provider::ecofactura, "2025-03-01", "2025-03-31", ""); },
         "GET /api/accounting/invoicing?provider=ecofactura&from=2025-03-01&to=2025-03-31&search= <no body>"},
        {"list, one day", [] { return Request::list(Provider::facturama, "2025-03-01", "2025-03-01", "ZL-1"); },
         "GET /api/accounting/invoicing?provider=facturama&from=2025-03-01&to=2025-03-01&search=ZL-1 <no body>"},
        {"list, month 13 passes", [] { return Request::list(Provider::manual, "2025-13-45", "2025-13-46", ""); },
         "GET /api/accounting/invoicing?provider=manual&from=2025-13-45&to=2025-13-46&search= <no body>"},
        {"document", [] { return Request::document("A.b+c=d_e-1", Provider::facturama, Format::pdf); },
         "GET /api/accounting/invoicing/A.b+c=d_e-1?provider=facturama&format=pdf <no body>"},
        {"cancellation", [] { return Request::cancel("inv-1", Provider::ecofactura, "{\"reasonCode\":\"02\"}"); },
         "DELETE /api/accounting/invoicing/inv-1?provider=ecofactura {\"reasonCode\":\"02\"} mutation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.build), QString::fromUtf8(c.expected));
    }
}

// What may address one invoice, through the public test and through the
// document and cancel builders that use it.
TEST(InvoiceRequestTest, DocumentIdentifiers)
{
    const QString unusable = QStringLiteral("La factura carece de un identificador utilizable.");
    struct Case {
        const char* name;
        QString id;
        bool valid;
        bool addressable;
    };
    // valid is about form: 1 to 200 bytes of accepted characters, and not one or two lone dots,
    // which URLs treat as path steps. addressable is stricter, because settings, preview and test
    // are fixed paths under the same prefix, so an invoice with such an id would point at another
    // endpoint. Capitals make no difference, while settings2 passes.
    const Case cases[] = {
        {"200 bytes", QString(200, u'a'), true, true},
        {"201 bytes", QString(201, u'a'), false, false},
        {"empty", QString(), false, false},
        {"an eñe", QStringLiteral("año1"), false, false},
        {"one dot", QStringLiteral("."), false, false},
        {"two dots", QStringLiteral(".."), false, false},
        {"a dot inside", QStringLiteral("a.b"), true, true},
        {"a slash", QStringLiteral("a/b"), false, false},
        {"a space", QStringLiteral("a b"), false, false},
        {"a percent sign", QStringLiteral("a%20"), false, false},
        {"settings", QStringLiteral("settings"), true, false},
        {"Settings", QStringLiteral("Settings"), true, false},
        {"PREVIEW", QStringLiteral("PREVIEW"), true, false},
        {"test", QStringLiteral("test"), true, false},
        {"settings2", QStringLiteral("settings2"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Request::isValidDocumentID(c.id), c.valid);
        for (const auto& build : {std::function<Request()>([&] { return Request::document(c.id, Provider::facturama, Format::json); }),
                                  std::function<Request()>([&] { return Request::cancel(c.id, Provider::facturama, "{}"); })}) {
            const QString outcome = refusal(build);
            // An accepted id must appear in the path exactly as given, right before the query; a
            // refused one gives the same message from both builders.
            if (c.addressable)
                EXPECT_TRUE(outcome.contains(QStringLiteral("/api/accounting/invoicing/") + c.id + u'?')) << outcome.toStdString();
            else
                EXPECT_EQ(outcome, unusable);
        }
    }
}

TEST(InvoiceRequestTest, ListWindows)
{
    const QString invalid = QStringLiteral("Selecciona un intervalo válido.");
    // 179 units and one surrogate pair: 181 in all.
    const QString tooLong = QString(179, u'x') + QString::fromUcs4(U"\U0001F600", 1);
    struct Case {
        const char* name;
        QString from, to, search;
        bool accepted;
    };
    // The search limit counts UTF-16 units, as QString does: 179 letters and one emoji are 180
    // characters but 181 units, so they are refused. The line-break case would catch a pattern
    // whose end anchor also matches before a final newline.
    const Case cases[] = {
        {"180 units", "2025-03-01", "2025-03-02", QString(180, u'x'), true},
        {"181 units with a surrogate pair", "2025-03-01", "2025-03-02", tooLong, false},
        {"from after to", "2025-03-02", "2025-03-01", "", false},
        {"from equals to", "2025-03-01", "2025-03-01", "", true},
        {"a day without its zero", "2025-3-01", "2025-03-02", "", false},
        {"a time after the day", "2025-03-01", "2025-03-02T00:00", "", false},
        {"a line break after the day", "2025-03-01\n", "2025-03-02", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString outcome = refusal([&] { return Request::list(Provider::facturama, c.from, c.to, c.search); });
        // A refused window must give exactly this message, and an accepted one must give something
        // else, normally its shape.
        EXPECT_EQ(outcome == invalid, !c.accepted) << outcome.toStdString();
    }
}

TEST(InvoiceRequestTest, VocabularyAndErrors)
{
    EXPECT_EQ(ZeltoConnectedInvoiceProviders::fromRaw("facturama"), Provider::facturama);
    // Raw names match in their exact letter case; another spelling gives no provider.
    EXPECT_EQ(ZeltoConnectedInvoiceProviders::fromRaw("Facturama"), std::nullopt);
    EXPECT_EQ(ZeltoConnectedInvoiceProviders::title(Provider::manual), QStringLiteral("Facturación interna"));
    EXPECT_EQ(ZeltoConnectedInvoiceFormats::mimeType(Format::xml), QStringLiteral("application/xml"));
    EXPECT_EQ(ZeltoConnectedInvoiceFormats::fromRaw("pdf"), Format::pdf);
    EXPECT_EQ(ZeltoConnectedInvoiceError::rejected(403).description(), QStringLiteral("Tu cuenta no tiene acceso a esta operación."));
    EXPECT_EQ(ZeltoConnectedInvoiceError::rejected(500).description(), QStringLiteral("Quembino no pudo completar la consulta."));
    // The text contains %1, which must come out unchanged and not be taken as a place to fill.
    EXPECT_EQ(ZeltoConnectedInvoiceError::invalidInput("Texto %1").description(), QStringLiteral("Texto %1"));
    EXPECT_EQ(ZeltoConnectedInvoiceError::rejected(500), ZeltoConnectedInvoiceError::rejected(500));
    // Equality takes in the status, not just the kind of error.
    EXPECT_FALSE(ZeltoConnectedInvoiceError::rejected(500) == ZeltoConnectedInvoiceError::rejected(404));
}

}  // namespace
