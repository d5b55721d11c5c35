#pragma once

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The failure of every organization operation: one of sixteen cases, each
// with the sentence the pane and its editors show unchanged.
class ZeltoOrganizationAdminError final : public ZeltoDescribedError {
public:
    enum class Case {
        server,
        permission,
        scope,
        invalidResponse,
        invalidFields,
        storage,
        busy,
        pending,
        duplicateBranch,
        duplicateRegister,
        duplicateOperator,
        protectedOperator,
        separateChanges,
        reactivateFirst,
        noChanges,
        capacity,
    };

    // The service refused with this HTTP status.
    static ZeltoOrganizationAdminError server(int status);
    // Any case but `server`.
    static ZeltoOrganizationAdminError make(Case kind);

    Case kind() const { return m_case; }
    // The status of a `server` refusal; 0 for the other cases.
    int status() const { return m_status; }
    QString description() const override;
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const ZeltoOrganizationAdminError& other) const
    {
        return m_case == other.m_case && m_status == other.m_status;
    }

private:
    ZeltoOrganizationAdminError(Case kind, int status);
    Case m_case;
    int m_status;
    QByteArray m_what;
};
