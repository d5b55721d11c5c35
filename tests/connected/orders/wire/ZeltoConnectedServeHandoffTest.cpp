/*
 * Checks which serve handoffs count as valid and how one is written to and read from JSON. The
 * validity table starts from the smallest valid handoff, lets a row's function change it in place
 * and compares isValid() with the expected flag. The JSON test writes one handoff to an exact
 * text, then reads a looser one back to show what decoding tolerates and what it refuses.
 */
#include <gtest/gtest.h>

#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"

namespace {

using Handoff = ZeltoConnectedServeHandoff;
using Allocation = Handoff::Portion::Allocation;

// The baseline has two ids, a 64-character revision and no optional field. It has to stay valid by
// itself, or the rows expecting false would pass for the wrong reason.
Handoff whole()
{
    return {"reg-1", "mesa-4", QString(64, 'a'), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

// Builds a fixed amount split over units "unit:0", "unit:1" and so on, with a gross remainder of 0
// for each. The gross shares must add up to the amount: 200 + 300 = 500 is valid, 200 + 299 = 499
// is not.
Handoff amount(int64_t fixed, std::vector<int64_t> gross)
{
    Handoff handoff = whole();
    handoff.fixedAmountCents = fixed;
    Handoff::Portion portion;
    for (size_t i = 0; i < gross.size(); ++i)
        portion.allocations.push_back({QStringLiteral("unit:%1").arg(i), 100, gross[i], 0});
    handoff.portion = portion;
    return handoff;
}

TEST(ZeltoConnectedServeHandoff, Validity)
{
    struct Case {
        const char* name;
        std::function<void(Handoff&)> change;
        bool valid;
    };
    // Sets gross and remainder together or leaves both out, and sets no fixed amount. Without
    // gross, the outcome depends on the count alone: 1 to 10,000 allocations.
    const auto units = [](int count, bool gross) {
        return [count, gross](Handoff& h) {
            Handoff::Portion portion;
            for (int i = 0; i < count; ++i)
                portion.allocations.push_back({QStringLiteral("u%1").arg(i), 1, gross ? std::optional<int64_t>(1) : std::nullopt,
                                               gross ? std::optional<int64_t>(0) : std::nullopt});
            h.portion = portion;
        };
    };
    // Zero is accepted for the tip and the table discount but refused for the fixed and terminal
    // amounts. The row with a fixed amount of 0 carries a gross of 0, so the sum agrees and the
    // zero itself is what fails.
    const Case cases[] = {
        {"the whole account", [](Handoff&) {}, true},
        {"a fixed amount without portion", [](Handoff& h) { h.fixedAmountCents = 100; }, false},
        {"a fixed amount of 0", [](Handoff& h) { h = amount(0, {0}); }, false},
        {"tip and table discount of 0", [](Handoff& h) { h.tipCents = 0, h.tableDiscountCents = 0; }, true},
        {"gross one cent short", [](Handoff& h) { h = amount(500, {200, 299}); }, false},
        {"gross adding up", [](Handoff& h) { h = amount(500, {200, 300}); }, true},
        {"gross without its remainder", [](Handoff& h) { h = amount(500, {500}), h.portion->allocations[0].grossRemainderCents.reset(); }, false},
        {"a unit portion with gross", units(1, true), false},
        {"10,000 allocations", units(10'000, false), true},
        {"10,001 allocations", units(10'001, false), false},
        {"no allocation", units(0, false), false},
        {"a unit twice", [](Handoff& h) { h.portion = Handoff::Portion{{Allocation{"u", 1, {}, {}}, Allocation{"u", 2, {}, {}}}}; }, false},
        {"a unit id with a colon", [](Handoff& h) { h.portion = Handoff::Portion{{Allocation{"round:1:u", 1, {}, {}}}}; }, true},
        {"an account id with a colon", [](Handoff& h) { h.accountId = "mesa:4"; }, false},
        {"a revision in capitals", [](Handoff& h) { h.revision = QString(63, 'a') + "A"; }, false},
        {"a terminal amount", [](Handoff& h) { h.terminalCardCents = 100; }, true},
        {"a terminal amount of 0", [](Handoff& h) { h.terminalCardCents = 0; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Handoff handoff = whole();
        c.change(handoff);
        EXPECT_EQ(handoff.isValid(), c.valid);
    }
}

TEST(ZeltoConnectedServeHandoff, Json)
{
    Handoff handoff = whole();
    handoff.tipCents = 500;
    // Unset optionals leave no key at all, rather than a null, and the keys come out in
    // alphabetical order.
    EXPECT_EQ(writeJson(toJson(handoff), {true, false}),
              R"({"accountId":"mesa-4","registerDocumentId":"reg-1","revision":")" + std::string(64, 'a') + R"(","tipCents":500})");
    const JsonValue read = parseJson(std::string_view(
        R"({"registerDocumentId":"reg-1","accountId":"mesa-4","revision":"x","tipCents":null,"unknown":true})"));
    // A null tip reads as absent and the unknown key is skipped, whereas a missing revision,
    // below, throws.
    const Handoff decoded = ZeltoConnectedJson::fromJson<Handoff>(read);
    EXPECT_FALSE(decoded.tipCents);
    EXPECT_FALSE(decoded.portion);
    EXPECT_THROW(ZeltoConnectedJson::fromJson<Handoff>(parseJson(std::string_view(R"({"registerDocumentId":"r","accountId":"a"})"))),
                 JsonError);
}

}  // namespace
