#pragma once

#include <cstdint>
#include <exception>
#include <optional>

#include <QString>

#include "local/freelocal/ZeltoFreeBackup.h"
#include "local/freelocal/ZeltoFreeBackupCopies.h"
#include "local/freelocal/ZeltoFreeDepartures.h"
#include "local/freelocal/ZeltoFreeRestoreJournal.h"

// The sentences of the free local restore: the confirmation, the names the
// backups panel gives its copies, what a start says about a restore the
// program stopped in the middle of and about files beside the business it
// set aside, and how the panel tells a failure.
namespace ZeltoFreeRestoreWording {

// What the owner is asked to confirm before a file replaces the business.
struct Confirmation {
    ZeltoFreeBackup::Summary summary;
    ZeltoFreeDepartures::Departures departures;
    // A business is stored, so a safety copy of it is made at `copyMadeAt`.
    bool replacesBusiness = false;
    ZeltoDate copyMadeAt;
    // The highest folio already printed here, when the file's business
    // would number its next sales at or below it.
    std::optional<int64_t> folioFloor;
    // The name a Windows file puts on its tickets and this business's own,
    // when they differ.
    std::optional<QString> fileReceiptName;
    QString businessName;
};

// "Antes de restaurar · 16 dic 2026, 10:42:07", "Original de Windows · …",
// "Antes de restaurar · fecha desconocida".
QString copyName(const ZeltoFreeBackupCopies::Copy& copy);
QString confirmationText(const Confirmation& confirmation);
// Whether a restored Windows file's ticket name and the business's own
// name both head its tickets.
bool twoReceiptNames(const QString& fileReceiptName, const QString& businessName);
// What the start says about a restore that `outcome` tells the end of;
// `copy` is the safety copy it made, when it is still there.
QString interruptedText(ZeltoFreeRestoreJournal::Outcome outcome,
                        const std::optional<ZeltoFreeBackupCopies::Copy>& copy);

// The files beside the business that a start or a restore sets aside when
// they cannot be read; the installation's identifier, replaced by the one
// the business records or, without a business, by a new one.
enum class SideFile { issuedFolios, restoreNote, backupsFolder, installation, newInstallation };
// What the owner is told, once, of `file` set aside at `path`.
QString setAsideText(SideFile file, const QString& path);
// The same of the `count` files named like copies that could not be one,
// set aside beside them (ZeltoFreeBackupCopies::tidy()): not by their
// names, which are long enough to take the panel's place for notices.
QString copiesSetAsideText(size_t count);

// What the panel shows of `failure`: its own Spanish sentence, or for a file
// that could not be used, what to look at, never the system's name for the
// error.
QString failureText(const std::exception_ptr& failure);

}  // namespace ZeltoFreeRestoreWording
