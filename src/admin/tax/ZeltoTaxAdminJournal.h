#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/tax/ZeltoTaxAdminIntent.h"
#include "domain/ZeltoConnectedScope.h"

// The change journal of the administration panes: one folder per company,
// branch and operator, one file per section holding its one pending intent,
// and one ".lock" that serialises every access across windows and
// processes. The lock waits without limit on a worker thread, so the window
// keeps painting while another holder finishes.
class ZeltoTaxAdminJournal {
public:
    // The owner's folder under the data folder: "Quembino Zelto/Configuration/"
    // and the identity key of tenant, company document, branch and operator.
    ZeltoTaxAdminJournal(const ZeltoConnectedScope& scope, const QString& operatorID);
    // A journal over `directory`, made on first use.
    explicit ZeltoTaxAdminJournal(QString directory);

    const QString& directory() const { return m_directory; }

    // The section's pending intent, or nothing; a foreign or damaged file fails.
    QCoro::Task<std::optional<ZeltoTaxAdminIntent>> pending(QString section) const;
    // Stores the intent durably (file and folder synced) before anything is
    // sent; refused while the section holds any file.
    QCoro::Task<> reserve(ZeltoTaxAdminIntent intent) const;
    // Removes the section's intent when it is this one (same id).
    QCoro::Task<> finish(ZeltoTaxAdminIntent intent) const;

    // Notes, durably and before the request leaves, when this intent is sent
    // (again): the time after which its absence from the service's records
    // means it will not apply any more.
    QCoro::Task<> noteSending(ZeltoTaxAdminIntent intent, QDateTime at) const;
    // When the section's intent was last about to be sent; nothing when it
    // never was, so it never left.
    QCoro::Task<std::optional<QDateTime>> lastSent(QString section) const;
    // Gives the intent up for good: it is kept with `reason` and the time in
    // "released/<id>.json", then removed like a finished one.
    QCoro::Task<> release(ZeltoTaxAdminIntent intent, QString reason, QDateTime at) const;
    // A change given up without a proven refusal waits this long after its
    // last send, far past any reply the service could still give.
    static constexpr qint64 kReleaseAfterSeconds = 600;
    // The reason kept with such a change; before the wait is over, a
    // failure with the sentence the person sees.
    static QString releaseReason(const std::optional<QDateTime>& lastSent, const QDateTime& now);

    // The owner key: SHA-256 hex of the four texts as a compact JSON array.
    static QString ownerKey(const ZeltoConnectedScope& scope, const QString& operatorID);

private:
    // Where the user's folders end and the program's own begin.
    QString m_root;
    QString m_ownFolders;
    QString m_directory;
};
