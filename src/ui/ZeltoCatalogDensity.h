#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QMetaObject>
#include <QString>

#include "domain/ZeltoJsonRecord.h"

class QObject;
class ZeltoSettingsStore;

// How tightly the catalog tiles are packed, one choice for every catalog of
// this computer. Stored as its raw value.
enum class ZeltoCatalogDensity { comfortable, compact };

// "comfortable", "compact".
std::string_view rawValue(ZeltoCatalogDensity density);
template <> std::optional<ZeltoCatalogDensity> fromRaw<ZeltoCatalogDensity>(std::string_view raw);

namespace ZeltoCatalogDensities {

constexpr std::array<ZeltoCatalogDensity, 2> allCases{ZeltoCatalogDensity::comfortable, ZeltoCatalogDensity::compact};

// "Cómodo", "Compacto".
QString label(ZeltoCatalogDensity density);

// "zelto.catalog.density", or its UI-testing twin.
QString preferenceKey(bool uiTesting);
// The stored choice; comfortable when nothing, or no raw value, is stored.
ZeltoCatalogDensity stored(const ZeltoSettingsStore& settings, bool uiTesting);
// Stores the choice; every catalog watching it repacks at once.
void store(ZeltoSettingsStore& settings, bool uiTesting, ZeltoCatalogDensity density);
// Calls `changed` after each store(), for as long as `context` lives.
QMetaObject::Connection watch(QObject* context, std::function<void()> changed);

}  // namespace ZeltoCatalogDensities
