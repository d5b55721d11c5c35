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

}  // namespace
