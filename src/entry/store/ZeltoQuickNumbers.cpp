/*
 * Keeps which product holds which number, per scope, as JSON bytes in a single settings value.
 * Changes run through change, which takes a lock, reloads, edits a copy, saves it and only then
 * replaces what memory holds. Looking up a product by number reloads first, while looking up a
 * number by product answers from memory. A stored value that cannot be decoded sets m_readable to
 * false, and checkStorage then stops a change from overwriting it.
 */
#include "entry/store/ZeltoQuickNumbers.h"

#include <utility>

#include "domain/ZeltoError.h"
#include "entry/store/ZeltoQuickNumberInput.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoSettings.h"

namespace {

constexpr int64_t kLowest = 1;
constexpr int64_t kHighest = 9999;

QString trimmed(const QString& text)
{
    return text.trimmed();
}

// Beside the settings file, held only while one change is made. Not the
// settings' own lock file, which the settings library takes by other means.
std::optional<ZeltoLockFile> lockBeside(const ZeltoSettingsStore& defaults)
{
    const QString file = defaults.fileName();
    // With no file name there is no place for a lock file, and the change goes on without one.
    if (file.isEmpty())
        return std::nullopt;
    return ZeltoLockFile::acquireWaiting(file + QStringLiteral(".quick-numbers.lock"));
}

}  // namespace

ZeltoQuickNumbers::ZeltoQuickNumbers(ZeltoSettingsStore& defaults, QString storageKey, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_storageKey(std::move(storageKey))
{
    if (std::optional<Workspaces> read = decode(m_defaults.value(m_storageKey)))
        m_workspaces = std::move(*read);
    else
        m_readable = false;
}

// All or nothing: one bad entry makes the whole value unreadable, because skipping it would lose
// it at the next save. No result means unreadable, which differs from an empty result.
std::optional<ZeltoQuickNumbers::Workspaces> ZeltoQuickNumbers::decode(const QVariant& stored)
{
    // A value that was not stored yet is a valid empty start, not a failure.
    if (!stored.isValid())
        return Workspaces{};
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    Workspaces workspaces;
    try {
        const JsonValue root = parseJson(stored.toByteArray());
        if (!root.isObject())
            return std::nullopt;
        for (const auto& [scopeKey, scopeValue] : root.object()) {
            if (!scopeValue.isObject())
                return std::nullopt;
            std::map<QString, Assignment> assignments;
            std::set<int64_t> numbers;
            for (const auto& [productID, entry] : scopeValue.object()) {
                if (!entry.isObject())
                    return std::nullopt;
                const JsonValue* number = entry.find("number");
                const JsonValue* name = entry.find("productName");
                if (!number || !number->isNumber() || !number->isIntegerLiteral() || !name || !name->isString())
                    return std::nullopt;
                const std::optional<int64_t> value = number->exactInteger();
                if (!value || *value < kLowest || *value > kHighest)
                    return std::nullopt;
                assignments[QString::fromStdString(productID)] = Assignment{*value, name->toQString()};
            }
            for (const auto& [productID, assignment] : assignments)
                numbers.insert(assignment.number);
            // Two products with the same number make the set smaller than the map: products A and
            // B both on 7 give 1 number for 2 assignments, and the value is refused.
            if (numbers.size() != assignments.size())
                return std::nullopt;
            workspaces[QString::fromStdString(scopeKey)] = std::move(assignments);
        }
    } catch (const JsonError&) {
        return std::nullopt;
    }
    return workspaces;
}

QByteArray ZeltoQuickNumbers::encode(const Workspaces& workspaces)
{
    JsonValue root = JsonValue::emptyObject();
    for (const auto& [scopeKey, assignments] : workspaces) {
        JsonValue scope = JsonValue::emptyObject();
        for (const auto& [productID, assignment] : assignments) {
            JsonValue entry = JsonValue::emptyObject();
            // The field names and the integer form must match what decode requires, or the next
            // reload would find the value unreadable.
            entry.append("number", JsonValue(assignment.number));
            entry.append("productName", JsonValue(assignment.productName));
            scope.append(productID.toStdString(), std::move(entry));
        }
        root.append(scopeKey.toStdString(), std::move(scope));
    }
    return writeJsonBytes(root);
}

void ZeltoQuickNumbers::reload()
{
    // Brings in what another running copy of the program has written since the last read.
    m_defaults.sync();
    std::optional<Workspaces> read = decode(m_defaults.value(m_storageKey));
    const bool readable = read.has_value();
    // An unreadable value leaves memory empty instead of keeping the last good numbers.
    Workspaces workspaces = read ? std::move(*read) : Workspaces{};
    // Without a difference nothing is signalled, so frequent reloads do not make listeners redraw.
    if (readable == m_readable && workspaces == m_workspaces)
        return;
    m_readable = readable;
    m_workspaces = std::move(workspaces);
    Q_EMIT changed();
}

void ZeltoQuickNumbers::checkStorage() const
{
    if (!m_readable)
        throw ZeltoError::storage(QString::fromUtf8(kUnreadable));
}

QString ZeltoQuickNumbers::productID(int64_t number, const ZeltoQuickNumberScope& scope)
{
    reload();
    checkStorage();
    // The map is keyed by product, so finding a number means walking the scope. Numbers are unique
    // within a scope, so the first match is the one.
    if (const auto found = m_workspaces.find(scope.storageKey()); found != m_workspaces.end())
        for (const auto& [productID, assignment] : found->second)
            if (assignment.number == number)
                return productID;
    throw ZeltoError::invalid(QStringLiteral("El número ") + QString::number(number) +
                              QStringLiteral(" no está asignado en este inventario."));
}

// Neither reloads nor throws: an unassigned product and unreadable storage both give no number.
std::optional<int64_t> ZeltoQuickNumbers::number(const QString& productID, const ZeltoQuickNumberScope& scope) const
{
    const auto found = m_workspaces.find(scope.storageKey());
    if (found == m_workspaces.end())
        return std::nullopt;
    const auto assignment = found->second.find(productID);
    if (assignment == found->second.end())
        return std::nullopt;
    return assignment->second.number;
}

template <class Edit>
void ZeltoQuickNumbers::change(const ZeltoQuickNumberScope& scope, Edit&& edit)
{
    // Taken before the reload and held to the end, so that another copy using the same lock cannot
    // write between this read and this save and lose its change.
    const std::optional<ZeltoLockFile> lock = lockBeside(m_defaults);
    reload();
    checkStorage();

    const QString key = scope.storageKey();
    // The edit works on a copy. If it throws, neither memory nor the settings have been touched by
    // it.
    std::map<QString, Assignment> assignments;
    if (const auto found = m_workspaces.find(key); found != m_workspaces.end())
        assignments = found->second;
    edit(assignments);

    Workspaces next = m_workspaces;
    // A scope without assignments is dropped rather than stored as an empty object.
    if (assignments.empty())
        next.erase(key);
    else
        next[key] = std::move(assignments);
    const QByteArray data = encode(next);

    // Read before it is overwritten, since a failed save puts it back, or removes the key if there
    // was none.
    const QVariant previous = m_defaults.value(m_storageKey);
    m_defaults.setValue(m_storageKey, data);
    if (!m_defaults.sync()) {
        // What this copy of the program holds must not run ahead of the file.
        if (previous.isValid())
            m_defaults.setValue(m_storageKey, previous);
        else
            m_defaults.remove(m_storageKey);
        throw ZeltoError::storage(
            QStringLiteral("No se pudieron guardar los números rápidos en esta computadora."));
    }
    // Compared before the move empties next. An edit that changes nothing is still written but
    // does not signal.
    const bool differs = next != m_workspaces;
    m_workspaces = std::move(next);
    if (differs)
        Q_EMIT changed();
}

void ZeltoQuickNumbers::save(const QString& text, const QString& productID, const QString& productName,
                             const ZeltoQuickNumberScope& scope)
{
    change(scope, [&](std::map<QString, Assignment>& assignments) {
        // Blank text frees the product's number; for a product without one, nothing happens.
        if (trimmed(text).isEmpty()) {
            assignments.erase(productID);
            return;
        }
        // Throws from inside the edit, before anything is saved, so the old number stays.
        const int64_t number = ZeltoQuickNumberInput::number(text);
        // The product itself is passed over, so it can save its own number again with a new name.
        // If A holds 12, saving 12 for B is refused with A's name in the message.
        for (const auto& [holder, assignment] : assignments)
            if (holder != productID && assignment.number == number)
                throw ZeltoError::invalid(QStringLiteral("El número ") + QString::number(number) +
                                          QStringLiteral(" ya está asignado a ") + assignment.productName +
                                          QStringLiteral("."));
        // Replaces the product's earlier assignment, which frees its old number in the same save.
        assignments[productID] = Assignment{number, productName};
    });
}

// Frees the numbers of products that are not in productIDs and returns how many there were; an
// empty set therefore clears the whole scope.
int64_t ZeltoQuickNumbers::removeAbsent(const std::set<QString>& productIDs, const ZeltoQuickNumberScope& scope)
{
    reload();
    checkStorage();
    // Nothing to free is the usual case: no write then.
    const auto stored = m_workspaces.find(scope.storageKey());
    bool anyAbsent = false;
    if (stored != m_workspaces.end())
        for (const auto& [productID, assignment] : stored->second)
            anyAbsent = anyAbsent || !productIDs.contains(productID);
    if (!anyAbsent)
        return 0;
    int64_t removed = 0;
    change(scope, [&](std::map<QString, Assignment>& assignments) {
        std::erase_if(assignments, [&](const auto& entry) {
            // Tested again because change has reloaded under the lock and the assignments may
            // differ from those checked above. Counting here makes the result match what was
            // really removed.
            const bool absent = !productIDs.contains(entry.first);
            removed += absent ? 1 : 0;
            return absent;
        });
    });
    return removed;
}
