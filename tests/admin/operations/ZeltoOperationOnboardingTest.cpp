/*
 * Checks how a branch's onboarding record is read and when it is turned down. Both tests start
 * from one valid record that matches the sample scope, and the second edits a fresh copy per case.
 * Two kinds of refusal are kept apart: JsonError for a record that cannot be decoded, and the
 * invalid-response error for one that decodes but belongs elsewhere or contradicts itself.
 */
#include <gtest/gtest.h>

#include "OperationSettingsSamples.h"
#include "admin/operations/ZeltoOperationOnboarding.h"
#include "admin/operations/ZeltoOperationSettingsError.h"

namespace {

using Onboarding = ZeltoOperationOnboarding;
using Step = ZeltoOperationOnboardingStep;

// The two document ids equal those of the sample scope, which the refusals below depend on. The
// unknown member extra has to be tolerated.
JsonValue record()
{
    return parseJson(R"({"version":1,"tenantDocumentId":"tdoc-1","branchDocumentId":"branch-1","canManage":true,)"
                     R"("completed":false,"steps":{"business":"reviewed","payments":"pending","operations":"pending"},"extra":0})");
}

TEST(ZeltoOperationOnboardingTest, ReadsTheBranchsProgress)
{
    const Onboarding read = Onboarding::read(writeJsonBytes(record()), OperationSettingsSamples::scope());
    EXPECT_TRUE(read.canManage);
    EXPECT_TRUE(read.isReviewed(Step::business));
    EXPECT_FALSE(read.isReviewed(Step::payments));
    EXPECT_EQ(read.status(Step::operations), Onboarding::Status::pending);
}

TEST(ZeltoOperationOnboardingTest, RecordsOfAnotherPlaceOrThatContradictThemselvesAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(JsonValue&)> edit;
        bool decoding = false;
    };
    // Makes an edit that swaps the whole steps object. The inner lambda copies the pointer, which
    // stays valid because it points to a string literal.
    const auto steps = [](const char* text) { return [text](JsonValue& j) { j.set("steps", parseJson(text)); }; };
    // completed must agree with the steps both ways: true with a step pending and false with all
    // three reviewed are both refused. A fourth step is refused too, unlike the extra member at
    // the top level.
    const Case cases[] = {
        {"version 2", [](JsonValue& j) { j.set("version", 2); }},
        {"another company", [](JsonValue& j) { j.set("tenantDocumentId", "tdoc-2"); }},
        {"another branch", [](JsonValue& j) { j.set("branchDocumentId", "branch-2"); }},
        {"a fourth step", steps(R"({"business":"reviewed","payments":"pending","operations":"pending","team":"pending"})")},
        {"a step missing", steps(R"({"business":"reviewed","payments":"pending"})")},
        {"completed with a step pending", [](JsonValue& j) { j.set("completed", true); }},
        {"not completed with all reviewed", steps(R"({"business":"reviewed","payments":"reviewed","operations":"reviewed"})")},
        {"another status", steps(R"({"business":"done","payments":"pending","operations":"pending"})"), true},
        {"canManage missing", [](JsonValue& j) { j = parseJson(R"({"version":1})"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonValue json = record();
        c.edit(json);
        if (c.decoding) {
            EXPECT_THROW(Onboarding::read(writeJsonBytes(json), OperationSettingsSamples::scope()), JsonError);
            continue;
        }
        try {
            Onboarding::read(writeJsonBytes(json), OperationSettingsSamples::scope());
            ADD_FAILURE() << "accepted";
        } catch (const ZeltoOperationSettingsError& e) {
            EXPECT_EQ(e, ZeltoOperationSettingsError::invalidResponse());
        }
    }
    // Both members change together, since either change alone is one of the refused cases above.
    JsonValue done = record();
    done.set("completed", true);
    done.set("steps", parseJson(R"({"business":"reviewed","payments":"reviewed","operations":"reviewed"})"));
    EXPECT_TRUE(Onboarding::read(writeJsonBytes(done), OperationSettingsSamples::scope()).completed);
}

}  // namespace
