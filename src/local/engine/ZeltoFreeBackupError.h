#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

// The error of the free local backup file (local/freelocal/ZeltoFreeBackup),
// which the local register database also raises for migration operations
// that do not belong to the free local business or that exceed its capacity.
namespace ZeltoFreeBackup {

class Error final : public ZeltoDescribedError {
public:
    enum class Case { wrongWorkspace, emptyWorkspace, invalidFormat, fileChanged, tooLarge, staleWorkspace };

    explicit Error(Case kind);

    Case kind() const { return m_case; }
    // The Spanish sentence shown to the user, unchanged.
    QString description() const override { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    bool operator==(const Error& other) const { return m_case == other.m_case; }

private:
    Case m_case;
    QString m_description;
    QByteArray m_utf8;
};

}  // namespace ZeltoFreeBackup
