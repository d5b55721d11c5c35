/*
 * Checks when the customer picker searches and which answer it accepts, with a fake clock for the
 * typing delay and a search whose answers the test fills in by hand. Each search started adds an
 * entry to `asked` and then waits; the test writes an answer or a failure into that entry and
 * advances the clock by a millisecond to let the search see it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "connected/quotes/screen/ZeltoConnectedQuoteCustomerPicker.h"
#include "domain/ZeltoError.h"
#include "support/FakeClock.h"
#include "support/LayoutCheck.h"

using Picker = ZeltoConnectedQuoteCustomerPicker;
using Customers = std::vector<ZeltoConnectedCheckoutCustomer>;

namespace {

// A customer search whose answers the test gives, one per text asked.
struct HeldSearch {
    struct Asked {
        QString query;
        // Shared pointers, because the search keeps one copy of the entry and the vector another.
        // What the test writes through `asked` reaches the waiting search, even after the vector
        // has grown and moved its elements.
        std::shared_ptr<std::optional<Customers>> answer = std::make_shared<std::optional<Customers>>();
        std::shared_ptr<std::optional<QString>> failure = std::make_shared<std::optional<QString>>();
    };
    std::vector<Asked> asked;
    FakeClock* clock = nullptr;

    Picker::Search search()
    {
        // The lambda's capture is read again after each pause, so the function object and this
        // HeldSearch must both outlive a search still running.
        return [this](QString query) -> QCoro::Task<Customers> {
            Asked call{query};
            asked.push_back(call);
            // Looks again after each millisecond of fake time. An answer written by the test is
            // therefore noticed only once the clock advances.
            while (!*call.answer && !*call.failure)
                co_await clock->sleep(std::chrono::milliseconds(1));
            if (*call.failure)
                throw ZeltoError::invalid(**call.failure);
            co_return **call.answer;
        };
    }
};

ZeltoConnectedCheckoutCustomer customer(const QString& id, const QString& name)
{
    return {id, name, false, 0, 0};
}

}  // namespace

TEST(ZeltoConnectedQuoteCustomerPicker, SearchesTheTextThatStandsAndDropsOlderAnswers)
{
    FakeClock clock;
    HeldSearch held;
    held.clock = &clock;
    std::vector<std::optional<ZeltoConnectedCheckoutCustomer>> chosen;
    Picker picker(held.search(), [&](auto choice) { chosen.push_back(choice); }, clock);
    picker.show();
    EXPECT_TRUE(picker.loading());
    EXPECT_EQ(LayoutCheck::faults(picker), QStringList());

    // The empty text is searched once it stood for 170 ms.
    clock.advance(std::chrono::milliseconds(169));
    EXPECT_TRUE(held.asked.empty());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(held.asked.size(), 1u);
    EXPECT_EQ(held.asked[0].query, "");
    *held.asked[0].answer = Customers{customer("c-1", "Lucía Ramírez")};
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(picker.loading());
    EXPECT_EQ(picker.findChild<QListWidget*>("zelto-connected-quote-customer-list")->count(), 1);

    // Typed quickly: only the text that stands is searched.
    auto* query = picker.findChild<QLineEdit*>("zelto-connected-quote-customer-search");
    query->setText("Lu");
    clock.advance(std::chrono::milliseconds(100));
    query->setText("Luc");
    // "Luc" came 100 ms after "Lu", so this step ends at 270 ms. A wait for "Lu" left running
    // would have fired at 170 ms and made a third entry.
    clock.advance(std::chrono::milliseconds(170));
    ASSERT_EQ(held.asked.size(), 2u);
    EXPECT_EQ(held.asked[1].query, "Luc");
    // A slow answer for "Luc", arriving after "Lucía" was typed, is dropped.
    query->setText("Lucía");
    *held.asked[1].answer = Customers{customer("c-9", "Otro")};
    // One millisecond delivers the answer for "Luc" but is far short of the 170 ms "Lucía" must
    // stand, so the picker is still loading on the newer text's account.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(picker.loading()) << "the older answer does not end the newer search";
    clock.advance(std::chrono::milliseconds(170));
    ASSERT_EQ(held.asked.size(), 3u);
    *held.asked[2].failure = QStringLiteral("Reduce el texto de búsqueda.");
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(picker.error(), "Reduce el texto de búsqueda.");
    EXPECT_TRUE(picker.findChild<QLabel*>("zelto-connected-quote-customer-error")->isVisible());

    picker.findChild<QPushButton*>("zelto-connected-quote-customer-general")->click();
    ASSERT_EQ(chosen.size(), 1u);
    // The general button reports a choice of no customer, which differs from no choice at all: the
    // callback has run once, with an empty optional.
    EXPECT_EQ(chosen[0], std::nullopt);
}
