#pragma once

#include <QString>

// Where the program keeps its data. The "Application Support" folder of the
// product is the XDG data folder (~/.local/share).
namespace ZeltoPaths {

// The product's own folder inside applicationSupport().
constexpr const char* kProductFolder = "Quembino Zelto";

// The XDG data folder itself; not created.
QString applicationSupport();
// applicationSupport()/relative, created with 0700 folders where missing.
QString dataFolder(const QString& relative);
// The system's temporary folder.
QString temporary();

}  // namespace ZeltoPaths
