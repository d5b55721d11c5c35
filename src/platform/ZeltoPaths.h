#pragma once

#include <QString>

// Where the program keeps its data. The "Application Support" folder of the
// product is the XDG data folder (~/.local/share).
namespace ZeltoPaths {

// The product's own folder inside applicationSupport().
constexpr const char* kProductFolder = "Quembino Zelto";

// The XDG data folder itself; not created.
QString applicationSupport();
// applicationSupport()/relative: the data folder reached however the user
// arranged it, the folders of `relative` the program's own (never a link),
// made 0700 where missing.
QString dataFolder(const QString& relative);
// The system's temporary folder.
QString temporary();

}  // namespace ZeltoPaths
