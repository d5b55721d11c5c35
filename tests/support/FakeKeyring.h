#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/session/ZeltoConnectedSessionCredentialBacking.h"

// A keyring item for tests. In memory by default; given a file path it keeps
// the item in that file instead, so that several processes share it (the
// cross-process store tests). Each operation can be made to fail, and the
// calls are counted.
class FakeKeyring final : public ZeltoConnectedSessionCredentialBacking {
public:
    FakeKeyring() = default;
    explicit FakeKeyring(QString sharedFile) : m_file(std::move(sharedFile)) {}

    std::optional<QByteArray> read() override;
    void write(const QByteArray& bytes) override;
    void remove() override;

    // What the item holds, bypassing the counters and failures.
    std::optional<QByteArray> stored() const;
    void setStored(const std::optional<QByteArray>& bytes);

    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    int reads = 0;
    int writes = 0;
    int removes = 0;

private:
    std::optional<QString> m_file;
    std::optional<QByteArray> m_bytes;
};
