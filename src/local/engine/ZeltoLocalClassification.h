#pragma once

#include <vector>

#include "domain/ZeltoDemoState.h"

// The two-level category tree of the local catalog. Products carry their
// classification as text, so the tree shown is the stored list plus every
// name some product carries.
namespace ZeltoLocalClassification {

// The comparison key of a name: trimmed, lower case, without diacritics.
QString key(const QString& name);
// The stored categories followed by those only named by the catalog and the
// lines of the current and held orders, with identifiers derived from the
// names. Deterministic.
std::vector<ZeltoLocalCategory> visible(const ZeltoDemoState& state);
// Throws ZeltoError::invalid for a bad name or description or a duplicate
// category or subcategory.
void validate(const std::vector<ZeltoLocalCategory>& categories);
// The identifier derived from a text: the first 16 bytes of its SHA-256.
QUuid legacyID(const QString& text);

// Renames a category (and, when given, a subcategory) in the catalog and the
// lines of the current and held orders. Sales, quotes and stock movements
// keep their texts.
void replace(ZeltoDemoState& state, const QString& category, const QString& newCategory,
             const std::optional<QString>& subcategory, const std::optional<QString>& newSubcategory);
// Whether a product of the catalog or of the current or held orders' lines
// carries that category (and subcategory).
bool uses(const ZeltoDemoState& state, const QString& category, const std::optional<QString>& subcategory);

}  // namespace ZeltoLocalClassification
