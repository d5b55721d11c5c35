#pragma once

#include <QByteArray>
#include <QString>

#include "domain/ZeltoDemoState.h"

// Writes a local business as the Windows edition writes its files, in the
// forms the import reads: every order with its creation time and the local
// scope ("Local", "Caja local"), one confirmed tender per sale with its
// totals and fiscal block, a cash control per shift (approval "none", its
// denominations, its close), "sale_created" events naming each sale's
// operator, stock below zero as the catalog's adjustment.
namespace WindowsBackupWriter {

enum class Kind {
    // "quembino-zelto-free-backup": the document inline under "data".
    backup,
    // "quembino-zelto-migration": the document as text, photos as assets.
    migration,
};

// The document the file holds, as JSON text.
std::string snapshotText(const ZeltoDemoState& state, Kind kind = Kind::backup);
QByteArray file(const ZeltoDemoState& state, Kind kind = Kind::backup);

// The business the import gives back for a file of `state`: at revision 0,
// unbound, every article with its inventory details, the general public
// among the customers, and each sale's receipt fields as the import fills
// them (branch "Local", register "Caja local", no stock debits).
ZeltoDemoState imported(ZeltoDemoState state);

// A business as the Windows edition can hold it: `state` with one tender per
// sale (a mixed payment paid whole in its first tender), every order timed,
// photos only those the edition can carry, and its closures recounted.
ZeltoDemoState representable(ZeltoDemoState state);

// The large business of support/LargeBusiness.h as the Windows edition can
// hold it: one tender per sale, its order in progress emptied (the
// demonstration's articles it sold are not in the large catalog) and the
// next folio after its last sale.
ZeltoDemoState largeBusiness(const ZeltoClock& clock);

}  // namespace WindowsBackupWriter
