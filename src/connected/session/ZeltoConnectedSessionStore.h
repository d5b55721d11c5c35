#pragma once

#include <optional>

#include "connected/session/ZeltoConnectedSavedSession.h"

// The saved session as the account reaches it. Every operation runs to its
// end on the calling thread under a cross-process lock taken without
// waiting, and fails with ZeltoConnectedSessionError.
class ZeltoConnectedSessionStore {
public:
    virtual ~ZeltoConnectedSessionStore() = default;
    // Nothing after a sign-out on this computer or when nothing is stored;
    // throws secureStore or corruptSession.
    virtual std::optional<ZeltoConnectedSavedSession> load() = 0;
    // Compare-and-set: writes `replacement` (nothing = sign out) only while
    // the stored session equals `expected`; throws staleSession otherwise.
    virtual void replace(const std::optional<ZeltoConnectedSavedSession>& expected,
                         const std::optional<ZeltoConnectedSavedSession>& replacement) = 0;
    // Clears the stored session only when it is unreadable; throws
    // staleSession when it reads fine.
    virtual void clearCorruptSession() = 0;
};
