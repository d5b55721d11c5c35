#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include <QString>

#include "domain/ZeltoDescribedError.h"

// The common failure of connected requests. Its description is the Spanish
// text the screens show unchanged; what() gives the same text in UTF-8.
//
// An error may also carry proof that no byte of its request left this
// program. Only the transport and the account's last step before it give
// that proof; every other error may have followed a request that reached
// the service, which is what a write must assume unless told otherwise.
class ZeltoConnectedError final : public ZeltoDescribedError {
public:
    enum class Case {
        status,
        invalidResponse,
        unavailable,
        accountChanged,
        scopeChanged,
        invalidScope,
        registerRequired,
        // The TLS handshake failed: a certificate expired, of another host
        // or of an unknown issuer, or the peer refused the handshake. Unlike
        // `unavailable`, trying again does not help.
        untrustedService,
    };

    static ZeltoConnectedError status(int64_t code) { return ZeltoConnectedError(Case::status, code); }
    static ZeltoConnectedError invalidResponse() { return ZeltoConnectedError(Case::invalidResponse); }
    static ZeltoConnectedError unavailable() { return ZeltoConnectedError(Case::unavailable); }
    static ZeltoConnectedError accountChanged() { return ZeltoConnectedError(Case::accountChanged); }
    static ZeltoConnectedError scopeChanged() { return ZeltoConnectedError(Case::scopeChanged); }
    static ZeltoConnectedError invalidScope() { return ZeltoConnectedError(Case::invalidScope); }
    static ZeltoConnectedError registerRequired() { return ZeltoConnectedError(Case::registerRequired); }
    static ZeltoConnectedError untrustedService() { return ZeltoConnectedError(Case::untrustedService); }

    Case kind() const { return m_case; }
    // The HTTP status of a `status` error; 0 for every other case.
    int64_t code() const { return m_code; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.c_str(); }

    // True when no byte of the request was handed to the connection: the
    // write it carried can be sent again without asking the service first.
    bool nothingSent() const { return m_nothingSent; }
    // This error, as proof that nothing of its request left.
    ZeltoConnectedError markedNothingSent() const;

    // Same case and, for `status`, the same code. Whether the request left
    // is not part of what the error says to a person.
    bool operator==(const ZeltoConnectedError& other) const { return m_case == other.m_case && m_code == other.m_code; }

private:
    explicit ZeltoConnectedError(Case kind, int64_t code = 0);
    Case m_case;
    int64_t m_code;
    std::string m_what;
    bool m_nothingSent = false;
};
