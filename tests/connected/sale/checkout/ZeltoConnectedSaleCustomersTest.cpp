/*
 * Tests the customer picker of the checkout by typing into its search field, moving a fake clock
 * past the typing pause and reading the status line, the rows and the picks reported. The
 * fixture's search callback notes each query and then answers or throws as the test has set it. A
 * search starts only once the clock has moved past the pause, so a test must advance it before
 * expecting new rows or a final status.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "connected/sale/checkout/ZeltoConnectedSaleCustomers.h"
#include "domain/ZeltoError.h"
#include "support/FakeClock.h"

namespace {

using Customer = ZeltoConnectedCheckoutCustomer;
using namespace std::chrono_literals;

// The ids are also the object names of the rows, so row("cus-1") finds this customer's button.
const Customer kAna{"cus-1", "Ana López", false, 0, 0};
const Customer kBeto{"cus-2", "Beto Ruiz", true, 50'000, 0};

// The panel with a search that records what it was asked and answers from
// `answer`.
struct SaleCustomersPanel {
    // The panel is the last member, so the clock and the records its callbacks use are built
    // before it and destroyed after it.
    explicit SaleCustomersPanel(std::optional<Customer> selection = std::nullopt)
        : panel(
              selection,
              [this](QString query) -> QCoro::Task<std::vector<Customer>> {
                  searches.append(query);
                  if (failing)
                      throw ZeltoError::invalid(QStringLiteral("La búsqueda es demasiado larga."));
                  // A copy: the answer stays for the next search.
                  std::vector<Customer> found = answer;
                  co_return found;
              },
              [this](std::optional<Customer> picked) { chosen.push_back(picked); }, clock)
    {
        panel.show();
    }
    // Replaces the whole text in one step, unlike keyClicks, which enters it letter by letter.
    void type(const QString& text) { panel.findChild<QLineEdit*>("zelto-connected-sale-customer-search")->setText(text); }
    QString status() const
    {
        auto* label = panel.findChild<QLabel*>("zelto-connected-sale-customer-status");
        return label->isVisible() ? label->text() : QString();
    }
    // Gives null until a search has brought the customer. The general public has its own fixed
    // name and is there from the start.
    QPushButton* row(const QString& id) const { return panel.findChild<QPushButton*>(id); }

    FakeClock clock;
    QStringList searches;
    std::vector<Customer> answer{kAna, kBeto};
    bool failing = false;
    std::vector<std::optional<Customer>> chosen;
    ZeltoConnectedSaleCustomers panel;
};

}  // namespace

TEST(ZeltoConnectedSaleCustomers, SearchesOnlyTwoCharactersLeftStill)
{
    SaleCustomersPanel p;
    EXPECT_EQ(p.status(), "Escribe al menos dos caracteres.");
    EXPECT_TRUE(p.row("zelto-connected-sale-customer-general")->isChecked());
    EXPECT_EQ(p.clock.pendingSleeps(), 0);

    struct Case {
        const char* name;
        QStringList typed;
        QStringList searches;
        QString status;
    };
    // The hint counts what was typed, but the search uses the trimmed text: " a" is two characters
    // long, so the hint goes, yet one letter is left and nothing is searched. In the quick row
    // each text replaces the last within the pause, so only "ana" is asked for.
    const Case cases[] = {
        {"one character", {"a"}, {}, "Escribe al menos dos caracteres."},
        {"a space and a letter", {" a"}, {}, "Sin resultados."},
        {"two characters", {"an"}, {"an"}, ""},
        {"three typed quickly", {"a", "an", "ana"}, {"ana"}, ""},
        {"spaces around", {"  ana "}, {"ana"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.searches.clear();
        for (const QString& text : c.typed) {
            p.type(text);
            p.clock.advance(100ms);
        }
        p.clock.advance(ZeltoConnectedSaleCustomers::kPause);
        EXPECT_EQ(p.searches, c.searches);
        EXPECT_EQ(p.status(), c.status);
        // Empties the field, so the next row does not start from this one's text.
        p.type("");
    }
}

TEST(ZeltoConnectedSaleCustomers, ResultsFailuresAndPicks)
{
    SaleCustomersPanel p(kBeto);
    EXPECT_FALSE(p.row("zelto-connected-sale-customer-general")->isChecked());
    p.answer = {};
    p.type("zz");
    // Said at once, before the pause is over and before the search has been called.
    EXPECT_EQ(p.status(), QString::fromUtf8("Buscando clientes…"));
    p.clock.advance(ZeltoConnectedSaleCustomers::kPause);
    EXPECT_EQ(p.status(), "Sin resultados.");

    p.failing = true;
    p.type("zzz");
    p.clock.advance(ZeltoConnectedSaleCustomers::kPause);
    EXPECT_EQ(p.status(), QString::fromUtf8("La búsqueda es demasiado larga."));
    p.failing = false;
    p.answer = {kAna, kBeto};
    p.type("zzzz");
    EXPECT_EQ(p.status(), QString::fromUtf8("Buscando clientes…"));
    p.clock.advance(ZeltoConnectedSaleCustomers::kPause);
    EXPECT_EQ(p.status(), "");
    ASSERT_NE(p.row("cus-1"), nullptr);
    EXPECT_FALSE(p.row("cus-1")->isChecked());
    // The selection given at the start is still marked after an empty answer and a failure.
    EXPECT_TRUE(p.row("cus-2")->isChecked());

    // Choosing the customer already chosen reports it again.
    p.row("cus-2")->click();
    p.row("cus-1")->click();
    p.row("zelto-connected-sale-customer-general")->click();
    ASSERT_EQ(p.chosen.size(), 3u);
    EXPECT_EQ(p.chosen[0], kBeto);
    EXPECT_EQ(p.chosen[1], kAna);
    EXPECT_EQ(p.chosen[2], std::nullopt);
}

// By keys: from the search, Tab reaches the general public and then the
// customers found, in the order listed; Return on a row picks it.
TEST(ZeltoConnectedSaleCustomers, TabReachesTheRowsInOrderAndReturnPicks)
{
    SaleCustomersPanel p;
    // Keyboard focus belongs to the active window; without this, focusWidget could be null when
    // Tab is sent.
    QApplication::setActiveWindow(&p.panel);
    auto* search = p.panel.findChild<QLineEdit*>("zelto-connected-sale-customer-search");
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("ana"));
    // The customers' rows must exist before the first Tab, or there would be nothing after the
    // general public to reach.
    p.clock.advance(ZeltoConnectedSaleCustomers::kPause);
    ASSERT_NE(p.row("cus-2"), nullptr);

    QStringList reached;
    for (int stop = 0; stop < 3; ++stop) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(reached, (QStringList{"zelto-connected-sale-customer-general", "cus-1", "cus-2"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Exactly one pick: moving through the rows with Tab reports nothing, and Return picks the row
    // reached last, cus-2.
    ASSERT_EQ(p.chosen.size(), 1u);
    EXPECT_EQ(p.chosen[0], kBeto);
}
