#pragma once

#include <optional>

#include <QByteArray>

// Where the bytes of the saved session live: the seam between the store's
// logic and the user's keyring. Every failure is
// ZeltoConnectedSessionError::secureStore.
class ZeltoConnectedSessionCredentialBacking {
public:
    virtual ~ZeltoConnectedSessionCredentialBacking() = default;
    // Nothing when there is no item.
    virtual std::optional<QByteArray> read() = 0;
    // Creates or overwrites the item.
    virtual void write(const QByteArray& bytes) = 0;
    // A missing item is no failure.
    virtual void remove() = 0;
};
