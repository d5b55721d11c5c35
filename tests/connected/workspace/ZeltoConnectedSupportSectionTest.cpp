/*
 * Opens the support section from the sidebar and walks its three parts, help, contact and tickets,
 * checking what each shows. The ticket and the article are placed in the fake support before the
 * window opens, and the layout is checked at the start and at the end of the walk.
 */
#include <QAbstractButton>
#include <QLabel>

#include "connected/workspace/WorkspaceTestFixture.h"
#include "support/FakeServiceSupport.h"
#include "support/LayoutCheck.h"
#include "support/tickets/ZeltoSupportTicketsView.h"

// The register's help and support section, reached by its sidebar row in
// the real window of 1,024 × 700, over the loopback service's support.

namespace {

class SupportSectionTest : public RegisterSaleTest {
protected:
    // Built after the base's service, which it answers for, and gone before it.
    FakeServiceSupport support{service};
};

}  // namespace

TEST_F(SupportSectionTest, TheSupportRowOpensHelpContactAndTheTicketsOfTheAccount)
{
    support.add("Caja sin red");
    support.help = parseJson(R"({"categories":[],"articles":[{"documentId":"a1","title":"Cortes de caja"}]})");
    settled();
    workspace->resize(1024, 700);
    named<QAbstractButton>("zelto-pos-support")->click();
    ASSERT_TRUE(until([&] { return shown("zelto-connected-support-article-0"); }));
    EXPECT_TRUE(shown("zelto-connected-support-sections"));
    EXPECT_EQ(service.requests("/api/support/help-center").last().queryValue("q"), QString(""));
    EXPECT_TRUE(LayoutCheck::faults(*workspace).isEmpty()) << LayoutCheck::faults(*workspace).join("\n").toStdString();
    named<QAbstractButton>("zelto-connected-support-section-contact")->click();
    ASSERT_TRUE(until([&] { return shown("zelto-connected-support-contact"); }));
    named<QAbstractButton>("zelto-connected-support-section-tickets")->click();
    // Both are needed: the list can be on view while its tickets are still loading, and the count
    // is read right after.
    ASSERT_TRUE(until([&] { return shown("zelto-support-tickets-recent") && !shown("zelto-support-tickets-loading"); }));
    EXPECT_EQ(named<QLabel>("zelto-support-tickets-count-open")->text(), "1");
    EXPECT_TRUE(LayoutCheck::faults(*workspace).isEmpty()) << LayoutCheck::faults(*workspace).join("\n").toStdString();
}
