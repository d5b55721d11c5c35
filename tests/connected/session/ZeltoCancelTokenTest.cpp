#include <new>

#include <gtest/gtest.h>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoCancelToken.h"

namespace {

// A wait outlives the token it was started on when the frame that held the
// token is gone before the gate opens; it must still judge by its own
// token, not by whatever now lies where that one was.
TEST(ZeltoCancelToken, AWaitJudgesByItsOwnTokenAfterTheOneItWasCalledOnIsGone)
{
    // One place that first holds the token the wait starts on, then
    // another, cancelled one.
    alignas(ZeltoCancelToken) unsigned char place[sizeof(ZeltoCancelToken)];
    auto* first = new (place) ZeltoCancelToken;
    const auto gate = first->openedOnCancel();
    auto waiting = first->waitOpen(gate);

    first->~ZeltoCancelToken();
    auto* second = new (place) ZeltoCancelToken;
    second->cancel();
    gate->open();

    EXPECT_NO_THROW(ConnectedTest::await(std::move(waiting)));
    second->~ZeltoCancelToken();
}

TEST(ZeltoCancelToken, AWaitOnACancelledTokenThrows)
{
    const ZeltoCancelToken token;
    const auto gate = token.openedOnCancel();
    auto waiting = token.waitOpen(gate);
    token.cancel();

    EXPECT_THROW(ConnectedTest::await(std::move(waiting)), ZeltoCancelled);
}

// A token joined from two ends with either of them, already cancelled or
// cancelled later, and its own end reaches neither.
TEST(ZeltoCancelToken, EitherEndsWithEachOfItsTwoTokensAndCancelsNeither)
{
    for (const bool before : {true, false}) {
        for (const int which : {0, 1}) {
            SCOPED_TRACE(testing::Message() << (before ? "cancelled before" : "cancelled after") << ", token " << which);
            const ZeltoCancelToken tokens[2];
            if (before)
                tokens[which].cancel();
            const ZeltoCancelToken joined = tokens[0].either(tokens[1]);
            EXPECT_EQ(joined.isCancelled(), before);
            tokens[which].cancel();
            EXPECT_TRUE(joined.isCancelled());
            EXPECT_FALSE(tokens[1 - which].isCancelled());
        }
    }
    const ZeltoCancelToken first;
    const ZeltoCancelToken second;
    first.either(second).cancel();
    EXPECT_FALSE(first.isCancelled());
    EXPECT_FALSE(second.isCancelled());
}

}  // namespace
