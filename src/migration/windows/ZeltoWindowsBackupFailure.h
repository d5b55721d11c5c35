#pragma once

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDescribedError.h"

namespace ZeltoWindowsBackup {

// The one refusal of the Windows edition import: a Spanish sentence saying
// what in the file this system cannot keep, shown behind a fixed opening.
// The local rules' own ZeltoError and the backup reader's errors pass by
// the import unwrapped.
class Failure final : public ZeltoDescribedError {
public:
    static constexpr const char* kPrefix = "El respaldo de Windows no se puede restaurar en este equipo. ";
    // Every file the reader cannot decode, wherever the fault sits.
    static constexpr const char* kUnreadable = "Faltan campos requeridos o hay valores inesperados en el archivo.";

    static Failure incompatible(QString detail) { return Failure(std::move(detail)); }
    static Failure unreadable() { return Failure(QString::fromUtf8(kUnreadable)); }

    // The sentence after the opening.
    const QString& detail() const { return m_detail; }
    QString description() const override { return QString::fromUtf8(kPrefix) + m_detail; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    bool operator==(const Failure& other) const { return m_detail == other.m_detail; }

private:
    explicit Failure(QString detail) : m_detail(std::move(detail)), m_utf8(description().toUtf8()) {}

    QString m_detail;
    QByteArray m_utf8;
};

}  // namespace ZeltoWindowsBackup
