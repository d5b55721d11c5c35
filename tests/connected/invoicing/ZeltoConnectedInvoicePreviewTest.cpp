/*
 * Checks how a price preview is read from a response: its amounts must agree with each other and
 * with the snapshot, and the snapshot is kept as bytes in one fixed key order. A response that
 * fails is refused with invalidResponse and yields no preview.
 */
#include <gtest/gtest.h>

#include "InvoiceDrafts.h"
#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "connected/invoicing/ZeltoConnectedInvoicePreview.h"
#include "connected/session/ConnectedTestSupport.h"

namespace {

TEST(InvoicePreviewTest, VerifiedAndSnapshotKeptSorted)
{
    struct Case {
        const char* name;
        const char* body;
        bool accepted;
    };
    // 1000 + 160 must give 1160, and the snapshot must repeat that total. Amounts may be numbers
    // or strings of digits, but version must be the number 2.
    const Case cases[] = {
        {"consistent", R"({"subtotal":1000,"tax":160,"total":1160,"snapshot":{"version":2,"total":1160}})", true},
        {"subtotal as digits", R"({"subtotal":"1000","tax":160,"total":1160,"snapshot":{"version":2,"total":"1160"}})", true},
        {"version 1", R"({"subtotal":1000,"tax":160,"total":1160,"snapshot":{"version":1,"total":1160}})", false},
        {"version as text", R"({"subtotal":1000,"tax":160,"total":1160,"snapshot":{"version":"2","total":1160}})", false},
        {"snapshot total differs", R"({"subtotal":1000,"tax":160,"total":1160,"snapshot":{"version":2,"total":1161}})", false},
        {"sum differs", R"({"subtotal":1000,"tax":161,"total":1160,"snapshot":{"version":2,"total":1160}})", false},
        {"no snapshot", R"({"subtotal":1000,"tax":160,"total":1160})", false},
        {"not JSON", "<html>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool accepted = true;
        try {
            ZeltoConnectedInvoicePreview::fromResponse(c.body, validDraft());
        } catch (const ZeltoConnectedInvoiceError& error) {
            EXPECT_EQ(error.kind(), ZeltoConnectedInvoiceError::Case::invalidResponse);
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted);
    }
    // Keys are sorted at each depth while array items keep their order, so z comes last and its a
    // precedes b. The 30-digit number fits neither a 64-bit integer nor a double exactly, so its
    // digits must be carried over as written.
    const auto preview = ZeltoConnectedInvoicePreview::fromResponse(
        R"({"total":1160,"subtotal":1000,"tax":160,"snapshot":{"z":{"b":1,"a":[2,{"y":1,"x":0}]},"version":2,"total":1160,)"
        R"("big":123456789012345678901234567890}})",
        validDraft());
    EXPECT_EQ(preview.snapshot, QByteArray(R"({"big":123456789012345678901234567890,"total":1160,"version":2,)"
                                           R"("z":{"a":[2,{"x":0,"y":1}],"b":1}})"));
    EXPECT_EQ(preview.total, 1160);
    EXPECT_EQ(preview.draft, validDraft());
}

}  // namespace
