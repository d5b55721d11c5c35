#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include <QObject>
#include <QString>

#include "entry/store/ZeltoQuickNumberScope.h"

class ZeltoSettingsStore;

// The quick numbers of this computer: whole numbers from 1 to 9999 given to
// articles, one set per inventory scope, kept in one stored setting as the
// UTF-8 JSON {scope key: {product id: {"number", "productName"}}}.
//
// Several copies of the program may run at once, so a change never trusts
// what this object read before: under a lock file beside the settings file
// it reads the setting again, applies its one change, writes, flushes and
// checks that the write reached the file. A setting that cannot be read is
// never written: every lookup and change is refused until it is removed or
// mended from outside. Main thread only.
class ZeltoQuickNumbers final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kUnreadable = "No se pudieron leer los números rápidos guardados en esta computadora.";

    // Reads the setting at once; never fails (an unusable value only makes
    // the store unreadable).
    ZeltoQuickNumbers(ZeltoSettingsStore& defaults, QString storageKey, QObject* parent = nullptr);

    const QString& storageKey() const { return m_storageKey; }
    bool isReadable() const { return m_readable; }

    // The product that holds `number` in `scope`, read from the setting as it
    // is now. Throws ZeltoError (unreadable store, number not assigned).
    QString productID(int64_t number, const ZeltoQuickNumberScope& scope);
    // The product's number in `scope` as last read; none also while the
    // store is unreadable.
    std::optional<int64_t> number(const QString& productID, const ZeltoQuickNumberScope& scope) const;
    // Assigns or changes the product's number from typed text, or removes it
    // when the trimmed text is empty. A number held by another product of
    // the scope is refused: its holder must give it up first. Throws
    // ZeltoError and then leaves the setting as it was.
    void save(const QString& text, const QString& productID, const QString& productName,
              const ZeltoQuickNumberScope& scope);
    // Frees, in one write, the numbers of `scope` whose product is not among
    // `productIDs` (articles deleted while their number could not be freed).
    // Answers how many were freed. Throws like save().
    int64_t removeAbsent(const std::set<QString>& productIDs, const ZeltoQuickNumberScope& scope);

    // Reads the setting again (another copy of the program may have
    // changed it); emits changed() when what it holds differs.
    void reload();

Q_SIGNALS:
    void changed();

private:
    struct Assignment {
        int64_t number = 0;
        QString productName;
        bool operator==(const Assignment&) const = default;
    };
    // Scope key → product id → assignment.
    using Workspaces = std::map<QString, std::map<QString, Assignment>>;

    static std::optional<Workspaces> decode(const QVariant& stored);
    static QByteArray encode(const Workspaces& workspaces);
    void checkStorage() const;
    // Runs `edit` on the scope's assignments as stored now, under the lock,
    // and writes the result.
    template <class Edit>
    void change(const ZeltoQuickNumberScope& scope, Edit&& edit);

    ZeltoSettingsStore& m_defaults;
    QString m_storageKey;
    Workspaces m_workspaces;
    bool m_readable = true;
};
