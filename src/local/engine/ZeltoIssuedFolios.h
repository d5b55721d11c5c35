#pragma once

#include <cstdint>

#include <QString>

#include "domain/ZeltoDemoState.h"

// The highest folio the free local business of this computer has printed,
// kept in a small file beside its database. A restore replaces the business
// and with it the counter its orders take their numbers from; this record
// outlives that, so a restored business numbers its new sales after every
// ticket already on paper instead of printing the same folios again.
namespace ZeltoIssuedFolios {

constexpr const char* kFileName = "issued-folios";
constexpr int64_t kFileLimit = 4'096;

// The folio kept in `folder`: 0 when none is kept or the file holds no
// number (the business's own counter then stands alone). A file that
// cannot be read throws its ZeltoFileError.
int64_t recorded(const QString& folder);
// Keeps `folio` in `folder`, whole and synced before it returns, unless a
// folio at least as high is kept already: the record never goes down.
void record(const QString& folder, int64_t folio);

// The highest folio among the sales of `state`, cancelled ones included;
// 0 when it has none.
int64_t highestSold(const ZeltoDemoState& state);
// Gives every order of `state` that is not sold yet (the current one first,
// then the held ones) and whose number is at or below `floor` a new number
// after it, and moves the counter past them: the next folio printed is
// above `floor`. False when nothing had to change.
bool continueAfter(ZeltoDemoState& state, int64_t floor);

}  // namespace ZeltoIssuedFolios
