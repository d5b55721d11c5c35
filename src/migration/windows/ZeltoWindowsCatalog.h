#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QUuid>

#include "domain/ZeltoCustomer.h"
#include "domain/ZeltoLocalCategory.h"
#include "domain/ZeltoLocalOperationPreferences.h"
#include "domain/ZeltoProduct.h"
#include "migration/windows/ZeltoWindowsPictures.h"
#include "migration/windows/ZeltoWindowsSnapshot.h"

// The business-wide records of a Windows edition file as local records:
// sales preferences, the category tree, customers and catalog products.
// Each refuses what only a connected account holds with a Failure, and
// passes the local validations' own ZeltoError on.
namespace ZeltoWindowsCatalog {

ZeltoLocalOperationPreferences preferences(const ZeltoWindowsBackup::Settings& settings);

// The local UUID of a Windows category id under `prefix`
// ("local-categories-" or "local-subcategories-"): the UUID the id holds,
// else the first 16 bytes of SHA-256("zelto-windows-" + prefix + id).
QUuid categoryUuid(const QString& id, const QString& prefix);
std::vector<ZeltoLocalCategory> categories(const ZeltoWindowsBackup::Classifications& tree);

// An empty text is no text.
std::optional<QString> value(const std::optional<QString>& text);
ZeltoCustomer customer(const ZeltoWindowsBackup::Customer& record);

// `adjustment` is the catalog's stock correction of the product (0 inside an
// order line); `forCatalog` refuses quick lines.
ZeltoProduct product(const ZeltoWindowsBackup::Product& record, const ZeltoWindowsPictures::AssetTable& assets,
                     int64_t adjustment, bool forCatalog);

}  // namespace ZeltoWindowsCatalog
