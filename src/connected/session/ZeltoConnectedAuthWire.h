#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/session/ZeltoConnectedAuth.h"

// The browser sign-in's own replies, each read whole; a reply that does not
// read is ZeltoConnectedAuthError invalidResponse.
namespace ZeltoConnectedAuthWire {

constexpr int kMaximumPollInterval = 30;

// What the start call answers: a request of 43 base64url characters, a
// code "XXXXX-XXXXX" of capital hexadecimal digits, its life (1 to 1,800 s)
// and the polling interval (1 to 30 s).
struct Started {
    QString requestID;
    QString userCode;
    int64_t expiresIn = 0;
    int64_t pollInterval = 0;

    bool operator==(const Started&) const = default;
};

// 1 to 128 bytes of base64url characters, '.' and '~'.
bool isDeviceIdentifier(const QString& text);

// 43 base64url characters.
bool isRequestIdentifier(const QString& text);

Started started(const QByteArray& reply);

// A poll's answer: nothing while the request is pending, the tokens once it
// is approved; denied and expired are thrown as such.
std::optional<ZeltoConnectedAuthCredentials> polled(const QByteArray& reply);

}  // namespace ZeltoConnectedAuthWire
