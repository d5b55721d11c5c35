#pragma once

#include <optional>

#include <QHash>
#include <QString>

#include "migration/windows/ZeltoWindowsSnapshot.h"

// The pictures of a Windows edition file and the names taken from it.
namespace ZeltoWindowsPictures {

// The data URL of each checked asset, by its path in the file.
using AssetTable = QHash<QString, QString>;

// The asset's data URL, or Failure "Una imagen del archivo portable está
// dañada o no se puede validar." for a path, type, Base64 text, picture or
// digest that breaks the file's rules.
QString raster(const ZeltoWindowsBackup::Asset& asset);

// The local `image` of a product's picture reference: nothing for no
// picture or a placeholder of the Windows edition, an asset's or a valid
// inline data URL, or the name of a packaged sample; Failure otherwise. The
// reference is only ever compared with known texts and the table: it never
// names a file or a resource.
std::optional<QString> photo(const std::optional<QString>& value, const AssetTable& assets, bool quick);

// The text trimmed, when it then has 1 to 160 UTF-16 units and no control
// character.
std::optional<QString> printableName(const std::optional<QString>& text);

}  // namespace ZeltoWindowsPictures
