#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "domain/ZeltoDemoState.h"

// The highest folio known printed on this computer before the free local
// business it holds now was stored, kept in a small file beside its database.
// A restore raises it, synced, before it stores the business it read: that
// business and with it the counter its orders take their numbers from
// replace the stored one, and this record outlives them, so a restored
// business numbers its new sales after every ticket the replaced one had
// printed instead of printing the same folios again. Sales are not recorded
// here as they are made: between restores the business's own sales and
// counter are what proves its folios. A database put back by hand, not by a
// restore, is numbered after the record as the last restore left it, and may
// print again folios that the business it replaced printed since.
namespace ZeltoIssuedFolios {

constexpr const char* kFileName = "issued-folios";
constexpr int64_t kFileLimit = 4'096;
// What the name of a record set aside carries after kFileName.
constexpr const char* kSetAsideMark = ".ilegible-";

// The folio kept in `folder`: 0 when none is kept. Nothing when a record is
// there that cannot be read as one: anything but a regular file of at most
// kFileLimit bytes holding one positive number, as record() writes it.
// Reads only.
std::optional<int64_t> recorded(const QString& folder);
// Keeps `folio` in `folder`, whole and synced before it returns, unless a
// folio at least as high is kept already: the record never goes down. A
// record that cannot be read is set aside first.
void record(const QString& folder, int64_t folio);

// The folio of the record in `folder` that the orders of `state` not sold
// yet can be numbered after (continueAfter()): 0 when none is kept. Nothing
// when the record cannot be read, or when its number leaves those orders,
// or the business after them, no folio to take: such a record is no
// record of folios printed, and is set aside. Reads only.
std::optional<int64_t> floorFor(const QString& folder, const ZeltoDemoState& state);
// Moves the record in `folder` aside, under a name of its own beside it
// (kFileName, kSetAsideMark and a few letters), where it is kept: the
// business's own sales and counter then stand alone. Returns its new path.
// Throws its ZeltoFileError.
QString setAside(const QString& folder);

// The highest folio among the sales of `state`, cancelled ones included;
// 0 when it has none.
int64_t highestSold(const ZeltoDemoState& state);
// Gives every order of `state` that is not sold yet (the current one first,
// then the held ones) and whose number is at or below `floor` a new number
// after it, and moves the counter past them: the next folio printed is
// above `floor`. False when nothing had to change.
bool continueAfter(ZeltoDemoState& state, int64_t floor);

}  // namespace ZeltoIssuedFolios
