/*
 * Holds the two checks of FreeLocalDayCheck against small handwritten JSON. The first test
 * compares a stored business with the lines the screens told; the second compares a business with
 * the dump of the service that imported it. Both walk a table of cases that start from a sound
 * base, change a piece of the JSON or the shown lines, and compare the whole report with the
 * expected one. The first row of each table changes nothing and expects an empty report, so a
 * check that complains about a good day fails too.
 */
#include <gtest/gtest.h>

#include "e2e/FreeLocalDayCheck.h"

// The check of the free local day is trusted once it is seen to fail: each
// case plants one fault in the stored business or in what the screens
// showed and names the line the check must report.

namespace {

// A day whose file holds sales #00428 (cash, 94.00) and #00430 (card,
// cancelled), a 50.00 withdrawal and the close of a shift that expected
// 500.00 + 94.00 - 50.00.
const char* const kDocument = R"({
  "sales": [
    {"id": "S1", "shiftID": "T1", "order": {"number": 428}, "cancellation": null,
     "totals": {"lines": [{"netCents": 8103, "taxCents": 1297}]},
     "payment": {"method": "cash", "parts": [{"tender": "cash", "amountCents": 9400, "receivedCents": 10000}]}},
    {"id": "S2", "shiftID": "T1", "order": {"number": 430}, "cancellation": {"reason": "Error"},
     "totals": {"lines": [{"netCents": 5000, "taxCents": 800}]},
     "payment": {"method": "card", "parts": [{"tender": "card", "amountCents": 5800, "receivedCents": 5800}]}}
  ],
  "closedShifts": [{"id": "T1", "openingCents": 50000,
                    "movements": [{"kind": "expense", "amountCents": 5000}],
                    "closure": {"expectedCents": 54400, "countedCents": 54400}}]
})";

// The order counts: #00431 is sold between the backup and the restore, so the restore takes it
// back and its absence from kDocument is no fault. The amounts agree with the file: 8103 + 1297 =
// 9400 cents for #00428, 5000 + 800 = 5800 for #00430, and 50000 + 9400 - 5000 = 54400 for the
// close.
const QStringList kFreeDayShown{
    "shown free-sale #00428 cash $94.00",
    "shown free-sale #00430 card $58.00",
    "shown free-cancelled #00430",
    "shown free-withdrawal $50.00",
    "shown free-backup",
    "shown free-sale #00431 cash $35.00",
    "shown free-restored",
    "shown free-close $544.00 $544.00",
};

}  // namespace

TEST(FreeLocalDayCheckTest, NamesEverySaleTwiceOrMissingEveryRepeatedFolioAndEveryCloseThatDiffers)
{
    // A row plants its fault in the file through `replace` and `by`, in the screens' lines through
    // `shown`, or in both where one change alone would raise further faults.
    struct Case {
        const char* name;
        const char* replace;  // in kDocument
        const char* by;
        QStringList shown;
        // The expected lines in the order the check reports them, joined by newlines; empty when
        // no fault is due.
        QString fault;
    };
    // One change can raise several lines. Renumbering 430 to 432 loses both a sale and its
    // cancellation, and leaves a folio no screen confirmed. The added S1b has no payment parts or
    // lines, hence $0.00 and a blank tender. Turning the expense into income hides the withdrawal
    // and lifts the shift's sum to 50000 + 9400 + 5000 = 64400 cents, against 54400 stored. Where
    // 431 is still stored, its shown sale becomes card $58.00 to match S2, so that its surviving
    // the restore is the one fault reported for it.
    const Case cases[] = {
        {"as shown", "", "", kFreeDayShown, ""},
        {"a sale stored twice", R"({"id": "S2")", R"({"id": "S1b", "shiftID": "T1", "order": {"number": 428}, "totals": {"lines": []},
          "payment": {"parts": []}}, {"id": "S2")",
         kFreeDayShown, "#00428: 2 sales of that folio in the file\n#00428: $94.00 in cash on the screen, $0.00 in  in the file"},
        {"a confirmed sale lost", R"("number": 430})", R"("number": 432})", kFreeDayShown,
         "#00430: confirmed on the screen, not in the file\n#00430: cancelled on the screen, not in the file\n"
         "#00432: in the file, confirmed on no screen"},
        {"the folio of a sale the restore took back given again",
         "", "", QStringList(kFreeDayShown) << "shown free-sale #00431 cash $35.00",
         "#00431: given on the screens to two sales\n#00431: confirmed on the screen, not in the file"},
        {"the sale the restore took back still stored", R"("number": 430})", R"("number": 431})",
         QStringList(kFreeDayShown)
             .replaceInStrings("#00430", "#00429")
             .replaceInStrings("#00431 cash $35.00", "#00431 card $58.00"),
         "#00429: confirmed on the screen, not in the file\n#00429: cancelled on the screen, not in the file\n"
         "#00431: sold after the backup, still in the file after its restore"},
        {"the cancellation not stored", R"("cancellation": {"reason": "Error"})", R"("cancellation": null)", kFreeDayShown,
         "#00430: cancelled on the screen, not in the file"},
        {"the withdrawal not stored", R"("kind": "expense")", R"("kind": "income")", kFreeDayShown,
         "a withdrawal of $50.00 on the screen, not in the file\n"
         "a close expecting $544.00 on the screen; $544.00 in the file, $644.00 by its shift's records"},
        {"a close that expected other cash", R"("expectedCents": 54400)", R"("expectedCents": 54500)", kFreeDayShown,
         "a close expecting $544.00 on the screen; $545.00 in the file, $544.00 by its shift's records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one planted fault from leaking into the next.
        std::string document = kDocument;
        if (*c.replace) {
            const size_t at = document.find(c.replace);
            // A row whose text is not found, say after the spacing of kDocument changed, would
            // test an unchanged document, so the test stops here.
            ASSERT_NE(at, std::string::npos);
            document.replace(at, std::strlen(c.replace), c.by);
        }
        const QStringList faults = FreeLocalDayCheck::faults(parseJson(QByteArray::fromStdString(document)), c.shown);
        // Comparing the joined text makes a missing, extra or reordered fault fail the row.
        EXPECT_EQ(faults.join(QLatin1Char('\n')).toStdString(), c.fault.toStdString());
    }
}

// The migration's check: each record of the file imported once, photos once.
TEST(FreeLocalDayCheckTest, NamesARecordImportedTwiceOrLeftOutAndAPhotoKeptTwice)
{
    // Both articles carry the same picture, which counts as one photo. The customer "public" is
    // not counted either: the reports below speak of 1 customer record though two are listed.
    const QByteArray document = R"({"catalog": [{"id": "latte", "image": "data:image/png;base64,AA"},
                                                {"id": "te", "image": "data:image/png;base64,AA"}],
                                    "customers": [{"id": "public"}, {"id": "rosa"}],
                                    "sales": [{"id": "S1"}], "closedShifts": [{"id": "T1"}]})";
    // The service's side of the same business. Its sale and closure ids are in lower case (s1 for
    // S1) and it has no record for "public", yet the first row expects no fault.
    const std::string dump = R"({"state": {"migrations": [{"state": "completed", "chunkResends": 0}], "migrated": [
        {"kind": "product", "sourceId": "latte", "detail": {"photo": 1}},
        {"kind": "product", "sourceId": "te", "detail": {"photo": 1}},
        {"kind": "photo", "sourceId": "/p", "detail": {"sha256": "x"}},
        {"kind": "customer", "sourceId": "rosa"}, {"kind": "sale", "sourceId": "s1"},
        {"kind": "closure", "sourceId": "t1"}]}})";
    struct Case {
        const char* name;
        const char* replace;
        const char* by;
        QString fault;
    };
    // The repeated sale keeps its sourceId, so 2 are imported but 1 is distinct. The repeated
    // photo has another sourceId and shares only its sha256, which is what marks it as kept twice.
    // The customer row removes the trailing comma as well, so the list stays valid JSON.
    const Case cases[] = {
        {"as imported", "", "", ""},
        {"a sale imported twice", R"({"kind": "sale", "sourceId": "s1"})",
         R"({"kind": "sale", "sourceId": "s1"}, {"kind": "sale", "sourceId": "s1"})",
         "1 sale records in the file, 2 imported at the service (1 distinct)"},
        {"a customer left out", R"({"kind": "customer", "sourceId": "rosa"},)", "",
         "1 customer records in the file, 0 imported at the service (0 distinct)"},
        {"the photo kept twice", R"({"kind": "photo", "sourceId": "/p", "detail": {"sha256": "x"}},)",
         R"({"kind": "photo", "sourceId": "/p", "detail": {"sha256": "x"}}, {"kind": "photo", "sourceId": "/q", "detail": {"sha256": "x"}},)",
         "1 photos in the file, 1 kept at the service (1 more than once)"},
        {"a part uploaded twice", R"("chunkResends": 0)", R"("chunkResends": 1)",
         "1 migrations at the service, not one completed without a part uploaded twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string changed = dump;
        if (*c.replace) {
            const size_t at = changed.find(c.replace);
            ASSERT_NE(at, std::string::npos);
            changed.replace(at, std::strlen(c.replace), c.by);
        }
        // The final 1 agrees with the one distinct picture in the document.
        const QStringList faults =
            FreeLocalDayCheck::migrationFaults(parseJson(document), parseJson(QByteArray::fromStdString(changed)), 1);
        EXPECT_EQ(faults.join(QLatin1Char('\n')).toStdString(), c.fault.toStdString());
    }
}
