/*
 * An exception that carries one Case, from which its texts are derived and by which alone it is
 * compared.
 */
#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failures of a card-terminal charge, with the sentences shown for them.
class ZeltoConnectedTerminalError final : public ZeltoDescribedError {
public:
    enum class Case { terminalUnavailable, invalidRequest, invalidResponse, wrongScope, missingReference, pendingConfirmation };

    // m_case must stay declared before m_what: members are initialised in declaration order, and
    // description() reads m_case.
    explicit ZeltoConnectedTerminalError(Case kind) : m_case(kind), m_what(description().toUtf8()) {}
    static ZeltoConnectedTerminalError invalidRequest() { return ZeltoConnectedTerminalError(Case::invalidRequest); }

    Case kind() const { return m_case; }
    QString description() const override;
    // The pointer refers to bytes held by m_what, so it must not outlive this exception object.
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const ZeltoConnectedTerminalError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
    QByteArray m_what;
};
