/*
 * Builds, checks and edits the category tree of products that name their category as plain text.
 * Names are matched through key(), so spellings that differ only in what it folds away count as
 * one. visible() merges the stored list with what products name, while replace() and uses() walk
 * those same products through forEachClassified(). Nothing is kept between calls.
 */
#include "local/engine/ZeltoLocalClassification.h"

#include <unordered_set>

#include <QHash>
#include <QSet>

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoLocalText.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoText.h"

namespace ZeltoLocalClassification {

namespace {

// Calls `visit` with every classified product in the fixed order: catalog,
// current order's lines, each held order's lines.
template <class State, class Visit>
void forEachClassified(State& state, Visit&& visit)
{
    // The order decides results: visible() takes the spelling and the place of a derived category
    // from the first product met here.
    for (auto& product : state.catalog)
        visit(product);
    for (auto& line : state.order.lines)
        visit(line.product);
    for (auto& held : state.heldOrders)
        for (auto& line : held.lines)
            visit(line.product);
}

QString canonical(const QUuid& id)
{
    // This form is hashed into derived subcategory ids, so another case or added braces would
    // change those ids.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool validName(const QString& name, const QString& description)
{
    // An untrimmed name is refused rather than corrected, so callers trim first. The description
    // is held only to its length.
    return name == ZeltoLocalText::trimmed(name) && !name.isEmpty() && name.size() <= 100
           && !ZeltoLocalText::hasControlCharacter(name) && description.size() <= 500;
}

}  // namespace

QString key(const QString& name)
{
    // Trimmed before folding, so " Café " and "cafe" share one key.
    return ZeltoText::folded(ZeltoLocalText::trimmed(name));
}

QUuid legacyID(const QString& text)
{
    // Depends on the text alone, so a category that is not stored keeps the same id from call to
    // call. The bytes go in as they are, without UUID version bits being set.
    const QByteArray digest = ZeltoCrypto::sha256(text.toUtf8());
    return QUuid::fromRfc4122(QByteArrayView(digest).first(16));
}

std::vector<ZeltoLocalCategory> visible(const ZeltoDemoState& state)
{
    // A copy: derived entries exist only in the result and `state` stays as it was. An absent list
    // counts as empty.
    std::vector<ZeltoLocalCategory> categories = state.localCategories.value_or(std::vector<ZeltoLocalCategory>{});
    // The tree's keys, computed once per call. A key maps to the first
    // category that has it, so the first match still wins.
    QHash<QString, size_t> categoryByKey;
    // Runs parallel to `categories`, one set for each index: whatever appends to one must append
    // to the other.
    std::vector<QSet<QString>> subcategoryKeys(categories.size());
    for (size_t index = 0; index < categories.size(); ++index) {
        const QString nameKey = key(categories[index].name);
        // Without this test a later duplicate would overwrite the index of the first.
        if (!categoryByKey.contains(nameKey))
            categoryByKey.insert(nameKey, index);
        for (const ZeltoLocalCategory::Subcategory& subcategory : categories[index].subcategories)
            subcategoryKeys[index].insert(key(subcategory.name));
    }
    // Thousands of products name a handful of texts: each distinct text is
    // trimmed and folded once.
    QHash<QString, std::pair<QString, QString>> known;
    const auto trimmedAndKey = [&known](const QString& text) {
        auto found = known.constFind(text);
        if (found == known.constEnd()) {
            const QString trimmedText = ZeltoLocalText::trimmed(text);
            found = known.insert(text, {trimmedText, ZeltoText::folded(trimmedText)});
        }
        // Returned by copy, because the next call may insert into the hash and move its entries.
        return *found;
    };

    forEachClassified(state, [&](const ZeltoProduct& product) {
        const auto [name, nameKey] = trimmedAndKey(product.category);
        if (name.isEmpty())
            return;
        auto category = categoryByKey.constFind(nameKey);
        if (category == categoryByKey.constEnd()) {
            ZeltoLocalCategory derived;
            // Hashed from the key, not the spelling, so the id does not depend on which product
            // was met first.
            derived.id = legacyID(QStringLiteral("zelto-local-category:") + nameKey);
            derived.name = name;
            categories.push_back(std::move(derived));
            subcategoryKeys.emplace_back();
            // An index is kept, not a pointer, since push_back may move the categories.
            category = categoryByKey.insert(nameKey, categories.size() - 1);
        }
        const auto [subName, subKey] = trimmedAndKey(product.subcategory());
        // A product without a subcategory has still added its category above.
        if (subName.isEmpty())
            return;
        const size_t index = *category;
        if (subcategoryKeys[index].contains(subKey))
            return;
        subcategoryKeys[index].insert(subKey);
        ZeltoLocalCategory::Subcategory derived;
        // The parent's id is part of the text, so the same subcategory name under two categories
        // gets two different ids.
        derived.id = legacyID(QStringLiteral("zelto-local-subcategory:") + canonical(categories[index].id)
                              + QLatin1Char(':') + subKey);
        derived.name = subName;
        categories[index].subcategories.push_back(std::move(derived));
    });
    return categories;
}

void validate(const std::vector<ZeltoLocalCategory>& categories)
{
    const auto nameFailure = [] {
        return ZeltoError::invalid(QStringLiteral("Escribe un nombre de hasta 100 caracteres y una descripción de hasta 500."));
    };
    // Ids are unique across the whole tree, so a subcategory cannot reuse a category's id.
    // Subcategory names are unique only within their category: two categories may each hold an
    // "Otros".
    std::unordered_set<QString> seenIDs;
    std::unordered_set<QString> seenCategoryKeys;
    for (const ZeltoLocalCategory& category : categories) {
        if (!validName(category.name, category.description))
            throw nameFailure();
        if (!seenIDs.insert(canonical(category.id)).second || !seenCategoryKeys.insert(key(category.name)).second)
            throw ZeltoError::invalid(QStringLiteral("Hay categorías duplicadas en el catálogo local."));
        std::unordered_set<QString> subcategoryKeys;
        for (const ZeltoLocalCategory::Subcategory& subcategory : category.subcategories) {
            if (!validName(subcategory.name, subcategory.description))
                throw nameFailure();
            if (!seenIDs.insert(canonical(subcategory.id)).second
                || !subcategoryKeys.insert(key(subcategory.name)).second)
                throw ZeltoError::invalid(QStringLiteral("Hay subcategorías duplicadas en esta categoría."));
        }
    }
}

void replace(ZeltoDemoState& state, const QString& category, const QString& newCategory,
             const std::optional<QString>& subcategory, const std::optional<QString>& newSubcategory)
{
    const QString categoryKey = key(category);
    // Without a subcategory, each product of the category matches, whatever its subcategory.
    const std::optional<QString> subcategoryKey = subcategory ? std::optional(key(*subcategory)) : std::nullopt;
    forEachClassified(state, [&](ZeltoProduct& product) {
        if (key(product.category) != categoryKey)
            return;
        if (subcategoryKey && key(product.subcategory()) != *subcategoryKey)
            return;
        product.category = newCategory;
        // Tested apart from the `subcategory` filter: a new subcategory given without an old one
        // goes to each product of the category, and with none given products keep theirs.
        if (newSubcategory) {
            if (!product.inventoryDetails)
                product.inventoryDetails = ZeltoProductInventoryDetails();
            product.inventoryDetails->subcategory = *newSubcategory;
        }
    });
}

bool uses(const ZeltoDemoState& state, const QString& category, const std::optional<QString>& subcategory)
{
    const QString categoryKey = key(category);
    const std::optional<QString> subcategoryKey = subcategory ? std::optional(key(*subcategory)) : std::nullopt;
    bool used = false;
    forEachClassified(state, [&](const ZeltoProduct& product) {
        // The walk cannot stop early, but once a match is found the short circuit spares folding
        // the remaining texts.
        used = used
               || (key(product.category) == categoryKey
                   && (!subcategoryKey || key(product.subcategory()) == *subcategoryKey));
    });
    return used;
}

}  // namespace ZeltoLocalClassification
