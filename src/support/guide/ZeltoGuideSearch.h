#pragma once

#include <vector>

#include <QString>

#include "support/guide/ZeltoGuideChapter.h"

// The guide's search over the catalogue: the view of one mode, narrowed by
// the query typed in the library. No index: the catalogue is small and each
// call folds every candidate lesson's text anew.
namespace ZeltoGuideSearch {

// The chapters holding at least one lesson that is available in `mode` and
// whose text holds every term of `query`, each with only those lessons, in
// catalogue order. Case and accents never affect a match; terms are split at
// every white-space character, and a query without terms keeps every lesson
// of the mode.
std::vector<ZeltoGuideChapter> chapters(ZeltoGuideMode mode, const QString& query);

}  // namespace ZeltoGuideSearch
