#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// Some values take longer to free than to replace: a whole local business is
// hundreds of thousands of small blocks. Such a value is handed to one worker
// thread, which destroys the values in the order they came, so that the
// thread replacing it (the window's) does not wait. A value handed over is
// moved in and must own what it holds, or share it only through thread-safe
// counts (as Qt's implicitly shared values do): nothing reaches it afterwards.
namespace ZeltoDeferredRelease {

using Owned = std::unique_ptr<void, void (*)(void*)>;

void hand(Owned value);

template <class T>
    requires(!std::is_lvalue_reference_v<T> && !std::is_const_v<T>)
void release(T&& value)
{
    hand(Owned(new T(std::move(value)), [](void* held) { delete static_cast<T*>(held); }));
}

// Returns once every value handed over before the call is destroyed.
void settle();

}  // namespace ZeltoDeferredRelease
