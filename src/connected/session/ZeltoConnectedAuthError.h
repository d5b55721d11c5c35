#pragma once

#include <exception>
#include <string>

#include <QString>

#include "domain/ZeltoDescribedError.h"

// Failures of the browser sign-in. The description is the Spanish text the
// sign-in screen shows; what() gives the same text.
class ZeltoConnectedAuthError final : public ZeltoDescribedError {
public:
    enum class Case {
        alreadyInProgress,
        cancelled,
        invalidDevice,
        invalidResponse,
        browser,
        denied,
        expired,
        unavailable,
        rateLimited,
        remoteCancellationFailed,
        // The service's identity could not be verified (ZeltoConnectedError::untrustedService).
        untrustedService,
    };

    explicit ZeltoConnectedAuthError(Case kind);
    Case kind() const { return m_case; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.c_str(); }
    bool operator==(const ZeltoConnectedAuthError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
    std::string m_what;
};
