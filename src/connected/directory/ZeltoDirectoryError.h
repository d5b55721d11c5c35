#pragma once

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The back-office directory's own failures, each with the sentence the
// screens show unchanged.
class ZeltoDirectoryError final : public ZeltoDescribedError {
public:
    enum class Case {
        // A write that may or may not have reached the service.
        uncertain,
        // A stock movement of this owner is recorded and not yet settled.
        pendingMovement,
    };

    static ZeltoDirectoryError uncertain() { return ZeltoDirectoryError(Case::uncertain); }
    static ZeltoDirectoryError pendingMovement() { return ZeltoDirectoryError(Case::pendingMovement); }

    Case kind() const { return m_case; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const ZeltoDirectoryError& other) const { return m_case == other.m_case; }

private:
    explicit ZeltoDirectoryError(Case kind) : m_case(kind), m_what(description().toUtf8()) {}
    Case m_case;
    QByteArray m_what;
};
