/*
 * Turns one fault value into a reply at two moments of a write, before it applies and after, where
 * a fault meant for the other moment falls to the default branch and changes nothing.
 */
#include "support/FakeServiceWriteFault.h"

namespace FakeServiceWriteFaults {

// An empty optional tells the caller to go on: apply the write, then pass its reply through
// after().
std::optional<FakeService::Reply> before(FakeServiceWriteFault fault)
{
    switch (fault) {
    case FakeServiceWriteFault::dropBefore:
        return FakeService::Reply::drop();
    case FakeServiceWriteFault::conflict:
        return FakeService::Reply::empty(409);
    case FakeServiceWriteFault::serverError:
        return FakeService::Reply::empty(500);
    default:
        return std::nullopt;
    }
}

FakeService::Reply after(FakeServiceWriteFault fault, FakeService::Reply reply)
{
    switch (fault) {
    case FakeServiceWriteFault::dropAfter:
        return FakeService::Reply::drop();
    case FakeServiceWriteFault::malformed:
        // Cut in the middle of the object.
        return FakeService::Reply::text(200, "{\"data\":");
    case FakeServiceWriteFault::hold:
        return FakeService::Reply::hold();
    default:
        return reply;
    }
}

}  // namespace FakeServiceWriteFaults
