#pragma once

#include <exception>

// The work was given up because its caller cancelled it or the session it
// belonged to went away. It is not a failure: no screen ever shows it.
class ZeltoCancelled final : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }

    // Whether a failure handed back through an awaited result is this one.
    static bool holds(const std::exception_ptr& error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const ZeltoCancelled&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};
