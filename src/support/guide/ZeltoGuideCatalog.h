#pragma once

#include <vector>

#include "support/guide/ZeltoGuideChapter.h"

// The guide's fixed content, built into the program: the same on every
// computer, never read from a file nor changed while the program runs.
namespace ZeltoGuideCatalog {

// Every chapter in presentation order; built once, on first use, from any
// thread.
const std::vector<ZeltoGuideChapter>& chapters();

}  // namespace ZeltoGuideCatalog
