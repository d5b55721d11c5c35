#pragma once

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDemoState.h"
#include "migration/windows/ZeltoWindowsBackupFailure.h"
#include "migration/windows/ZeltoWindowsPictures.h"
#include "migration/windows/ZeltoWindowsSnapshot.h"

// The import of the backup and migration files of the Windows edition: all
// or nothing. The file is decoded whole into compact records, then its
// records are converted in a fixed order and the assembled business checked
// by the free local rules. Pure: no file, no lock, no shared state; any
// thread.
namespace ZeltoWindowsBackup {

// At most 80 MiB of file, and of embedded document text.
constexpr qsizetype kMaxFileBytes = 83'886'080;

// The two formats the Windows edition writes.
bool recognized(const QString& format);

// The business of a Windows edition file, unbound and at revision 0, or a
// Failure, ZeltoFreeBackup::Error (tooLarge, invalidFormat) or the
// ZeltoError of a local rule.
ZeltoDemoState convert(const QByteArray& bytes);

// The conversion of a decoded document with the file's checked pictures.
// Each sale's record is let go once converted, so that the file's history
// and its local form are not both held whole.
ZeltoDemoState convertDocument(Snapshot snapshot, const ZeltoWindowsPictures::AssetTable& assets);

}  // namespace ZeltoWindowsBackup
