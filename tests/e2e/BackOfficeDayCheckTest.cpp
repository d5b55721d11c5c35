/*
 * Runs the day's check on hand-written data, with no program or fake service started. One JSON
 * dump and one list of screen lines agree with each other. Each case swaps at most one fragment of
 * the dump's text, parses the result and compares the complete list of faults with the one
 * expected. The screen lines stay the same throughout, so a case shows how a single change at the
 * service is reported, and that it sets off no second fault elsewhere.
 */
#include <gtest/gtest.h>

#include "e2e/BackOfficeDayCheck.h"

namespace {

// What the service holds after a back-office day that went as its screens
// showed: every figure below matches `kShown`.
const char* const kDump = R"({
  "doubles": {"articles": 0, "migrations": 0, "supportTickets": 0},
  "unanswered": [],
  "state": {
    "articles": [{"documentId": "p-3", "sku": "AGU-001", "price": 22.5, "stock": 57},
                 {"documentId": "p-new-1", "sku": "CHO-001", "price": 45.5, "stock": 0}],
    "stockMovements": ["p-3 in 12 Compra a proveedor", "p-3 out 3 Merma"],
    "categories": [{"documentId": "cat-4", "name": "Postres"}],
    "subcategories": [{"documentId": "sub-5", "name": "Pasteles", "category": {"documentId": "cat-4"}}],
    "tax": {"categories": [{"code": "iva8"}], "rates": [{"code": "iva8-tax", "percentage": 0.08}]},
    "organization": {"invitations": [{"email": "carla@correo.example", "role": "Ventas"}]},
    "branding": {"primary_color": "#6B3E26", "secondary_color": "#F4E6D8", "logo_base64": "634 bytes sha256:0"},
    "customers": [{"firstName": "Lucía", "lastName": "Fernández", "email": "lucia@example.com"}],
    "supportTickets": [{"title": "La impresora corta el ticket",
                        "messages": [{"body": "Desde ayer el logo sale cortado.",
                                      "attachments": [{"name": "ticket.png", "sha256": "ab12"}]}]}],
    "orders": [{"folio": "F-1", "totalCents": 4550, "taxCents": 337,
                "lines": [{"sku": "CHO-001", "taxCategory": "iva8", "qty": 1, "priceCents": 4550}]}],
    "migrations": [{"id": "job-1", "state": "completed", "receipt": "MIG-0001", "chunks": 5, "chunkResends": 0}],
    "migrated": [{"kind": "product", "sourceId": "P1"}, {"kind": "product", "sourceId": "P2"},
                 {"kind": "customer", "sourceId": "C1"}, {"kind": "sale", "sourceId": "S1"},
                 {"kind": "closure", "sourceId": "T1"}, {"kind": "photo", "sourceId": "/macos-assets/F1.jpeg"},
                 {"kind": "record", "sourceId": "configuration settings"}]
  }
})";

// The figures here depend on one another and on kDump, so change them together. Stock runs 48 + 12
// = 60, then 60 - 3 = 57, the dump's stock for AGU-001. The sale's $45.50 includes its 8 % tax:
// 4550 * 8 / 108 rounds to 337, the dump's taxCents. The five local-business numbers are products,
// customers, sales, closes and photos, matched by the kinds in `migrated`; the one `record` there
// belongs to the imported-records line instead. The tax code is shown as IVA8 but held as iva8,
// and the shift-opened line must raise no fault.
const QStringList kShown{
    "shown category Postres Pasteles",
    "shown tax IVA8 8",
    "shown operator carla@correo.example Ventas",
    "shown logo #6B3E26 #F4E6D8",
    "shown stock AGU-001 entry 12 48 60",
    "shown stock AGU-001 exit 3 60 57",
    "shown article CHO-001 $45.50",
    "shown customer Lucía Fernández lucia@example.com",
    "shown ticket-description Desde ayer el logo sale cortado.",
    "shown ticket-file ticket.png ab12",
    "shown ticket La impresora corta el ticket",
    "shown shift-opened $200.00",
    "shown sale F-1 cash $45.50 $4.50 $0.00",
    "shown local-business 2 1 1 1 1",
    "shown migration MIG-0001 5 / 5",
    "shown imported-records 1 1",
};

}  // namespace

// The check of the day's check: a day as shown has no fault; a double the
// service counted, or a figure that differs from its screen, is named.
TEST(BackOfficeDayCheckTest, NamesEveryDoubleAndEveryFigureThatDiffers)
{
    // `replace` must match kDump to the letter, spaces included, and only its first occurrence is
    // changed. `fault` is the complete expected output, not a part of it, and is empty where no
    // fault is due.
    struct Case {
        const char* name;
        const char* replace;  // in kDump
        const char* by;
        QString fault;
    };
    // Fragments are long enough to hit the right place: `"migrations": 0` finds the count under
    // `doubles`, not the list under `state`, and the closing braces after cat-4 pick the
    // subcategory's parent. An edit must also leave valid JSON, so leaving out product P2 takes
    // its comma along. Counts in the messages are of entries with the same key, which is why a
    // wrong price still reads "1 articles". For imported records, repeats are counted apart: S1
    // listed twice gives "1 imported (1 more than once)". With the service's rate at 16 %, only
    // the rate is named, as the sale's tax still fits the 8 % shown.
    const Case cases[] = {
        {"as shown", "", "", ""},
        {"a screen the service had no answer for", R"("unanswered": [])",
         R"("unanswered": ["unanswered 404 GET /api/pos/labels"])", "unanswered: unanswered 404 GET /api/pos/labels"},
        {"the migration imported twice", R"("migrations": 0)", R"("migrations": 1)", "double migrations: 1"},
        {"a second ticket with the subject", R"("supportTickets": [)",
         R"("supportTickets": [{"title": "La impresora corta el ticket"}, )",
         "shown ticket La impresora corta el ticket, 2 tickets with that subject at the service"},
        {"a movement applied twice", R"("p-3 out 3 Merma"])", R"("p-3 out 3 Merma", "p-3 out 3 Merma"])",
         "AGU-001: 2 movements shown, 3 at the service"},
        {"the stock left differs", R"("stock": 57)", R"("stock": 54)", "AGU-001: shown a stock of 57, at the service 54"},
        {"the article's price differs", R"("price": 45.5)", R"("price": 45.05)",
         "shown article CHO-001 $45.50, at the service 1 articles at $45.05"},
        {"the rate differs", R"("percentage": 0.08)", R"("percentage": 0.16)",
         "shown tax IVA8 8, at the service 1 treatments and a rate of 16 %"},
        {"the customer's name differs", R"("firstName": "Lucía")", R"("firstName": "Lucia")",
         "shown customer Lucía Fernández lucia@example.com, 1 customers with that email at the service"},
        {"the subcategory is under another category", R"({"documentId": "cat-4"}}])", R"({"documentId": "cat-1"}}])",
         "0 subcategories Pasteles under Postres at the service"},
        {"the logo is missing", R"("logo_base64": "634 bytes sha256:0")", R"("logo_base64": "")",
         "shown logo #6B3E26 #F4E6D8, the service's brand differs"},
        {"the invitation is for a supervisor", R"("role": "Ventas")", R"("role": "Supervisor")",
         "shown operator carla@correo.example Ventas, 1 invitations at the service"},
        {"a part of the migration uploaded again", R"("chunkResends": 0)", R"("chunkResends": 1)",
         "migration job-1: 1 parts uploaded again"},
        {"the migration is not complete", R"("state": "completed")", R"("state": "importing")",
         "shown migration MIG-0001 5 / 5, 1 migrations at the service"},
        {"the ticket opens with another text", R"("body": "Desde ayer)", R"("body": "Desde hoy)",
         "ticket La impresora corta el ticket: it does not open with «Desde ayer el logo sale cortado.» at the service"},
        {"the ticket's file went astray", R"("attachments": [{"name": "ticket.png", "sha256": "ab12"}])",
         R"("attachments": [])",
         "ticket La impresora corta el ticket: the file ticket.png is not on its first message at the service"},
        {"the new article sold at 16 %", R"("taxCategory": "iva8")", R"("taxCategory": "iva16")",
         "shown sale F-1, at the service not one CHO-001 under iva8"},
        {"its tax worked out at another rate", R"("taxCents": 337)", R"("taxCents": 628)",
         "shown sale F-1: 8 % of $45.50 is $3.37 of tax, at the service $6.28"},
        {"a sale of the local business imported twice", R"({"kind": "sale", "sourceId": "S1"})",
         R"({"kind": "sale", "sourceId": "S1"}, {"kind": "sale", "sourceId": "S1"})",
         "1 sale records in the local business, 1 imported (1 more than once) at the service"},
        {"a product of the local business left out", R"({"kind": "product", "sourceId": "P2"},)", "",
         "2 product records in the local business, 1 imported (0 more than once) at the service"},
        {"a photo kept twice", R"({"kind": "photo", "sourceId": "/macos-assets/F1.jpeg"})",
         R"({"kind": "photo", "sourceId": "/macos-assets/F1.jpeg"}, {"kind": "photo", "sourceId": "/macos-assets/F1.jpeg"})",
         "1 photo records in the local business, 1 imported (1 more than once) at the service"},
        {"a category made without a name", R"("categories": [{"documentId": "cat-4", "name": "Postres"}])",
         R"("categories": [{"documentId": "cat-4", "name": "Postres"}, {"documentId": "cat-5", "name": " "}])",
         "categories cat-5 without a name at the service"},
        {"the imported records' browser shows another page count", R"({"kind": "record", "sourceId": "configuration settings"})",
         R"({"kind": "record", "sourceId": "configuration settings"}, {"kind": "record", "sourceId": "audit 1"})",
         "shown imported-records 1 1, 2 imported records at the service"},
    };
    for (const Case& c : cases) {
        // All cases share one expectation below, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one edit from carrying over into the next.
        std::string dump = kDump;
        // An empty `replace` leaves the dump whole, for the day that went as shown.
        if (*c.replace) {
            const size_t at = dump.find(c.replace);
            // A fragment that no longer occurs in kDump stops the test here, later cases included;
            // otherwise the replacement at npos would throw.
            ASSERT_NE(at, std::string::npos);
            // strlen and std::string both count bytes, so fragments with accented letters, such as
            // "Lucía", are cut at the right place.
            dump.replace(at, std::strlen(c.replace), c.by);
        }
        const QStringList faults = BackOfficeDayCheck::faults(parseJson(QByteArray::fromStdString(dump)), kShown);
        // Joining the list makes any additional fault, or a change in wording, fail the case.
        EXPECT_EQ(faults.join(QLatin1Char('\n')), c.fault);
    }
}
