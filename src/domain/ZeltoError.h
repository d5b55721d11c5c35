#pragma once

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The user-facing error of every area without an error type of its own. It
// carries the final Spanish sentence that screens show unchanged.
class ZeltoError : public ZeltoDescribedError {
public:
    enum class Kind {
        // A business rule was broken by the input or the state.
        invalid,
        // Reading or writing persistent data failed.
        storage,
    };

    static ZeltoError invalid(QString message) { return ZeltoError(Kind::invalid, std::move(message)); }
    static ZeltoError storage(QString message) { return ZeltoError(Kind::storage, std::move(message)); }

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    // What screens show: exactly the message, for both kinds.
    QString description() const override { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    bool operator==(const ZeltoError& other) const { return m_kind == other.m_kind && m_message == other.m_message; }

protected:
    ZeltoError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};
