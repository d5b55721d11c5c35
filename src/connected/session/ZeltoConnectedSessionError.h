/*
 * Declares one exception type for the whole session store, told apart by a kind rather than by
 * subclasses. Callers build it through the named factories and branch on kind(), as the keychain
 * does to single out a corrupt session.
 */
#pragma once

#include <exception>
#include <string>

#include <QString>

#include "domain/ZeltoDescribedError.h"

// Failures of the session records and of the saved session store. The
// description is the Spanish text shown to the user; what() is the same text.
class ZeltoConnectedSessionError final : public ZeltoDescribedError {
public:
    enum class Case { invalidResponse, corruptSession, secureStore, staleSession, signOutMarker, invalidDestination };

    static ZeltoConnectedSessionError invalidResponse() { return ZeltoConnectedSessionError(Case::invalidResponse); }
    static ZeltoConnectedSessionError corruptSession() { return ZeltoConnectedSessionError(Case::corruptSession); }
    static ZeltoConnectedSessionError secureStore() { return ZeltoConnectedSessionError(Case::secureStore); }
    static ZeltoConnectedSessionError staleSession() { return ZeltoConnectedSessionError(Case::staleSession); }
    static ZeltoConnectedSessionError signOutMarker() { return ZeltoConnectedSessionError(Case::signOutMarker); }
    static ZeltoConnectedSessionError invalidDestination() { return ZeltoConnectedSessionError(Case::invalidDestination); }

    Case kind() const { return m_case; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.c_str(); }
    // The kind alone decides, because the text is derived from it.
    bool operator==(const ZeltoConnectedSessionError& other) const { return m_case == other.m_case; }

private:
    explicit ZeltoConnectedSessionError(Case kind);
    // Must stay declared before m_what: members are initialised in this order, and the text is
    // computed from the kind.
    Case m_case;
    // Kept as a member so that what() can return a pointer that lives as long as the error.
    std::string m_what;
};
