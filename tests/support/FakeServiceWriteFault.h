#pragma once

#include <optional>

#include "support/FakeService.h"

// What the next write to a stateful fake meets, once: before it applies,
// or after it applied, in place of the reply.
enum class FakeServiceWriteFault {
    none,
    dropBefore,   // the connection closes before the write applies
    dropAfter,    // the write applies, then the connection closes
    conflict,     // 409, nothing applied
    serverError,  // 500, nothing applied
    malformed,    // the write applies, the reply is not JSON
    hold,         // the write applies, the reply never comes
};

namespace FakeServiceWriteFaults {

// The reply that ends the write before it applies, if the fault is one.
std::optional<FakeService::Reply> before(FakeServiceWriteFault fault);
// The reply of a write that applied: `reply` unless the fault replaces it.
FakeService::Reply after(FakeServiceWriteFault fault, FakeService::Reply reply);

}  // namespace FakeServiceWriteFaults
