#pragma once

#include <QObject>
#include <QString>

// Tells this program's screens, as it happens, that a migration froze a free
// local business or gave it back: the repository that stored the change
// emits it, from whatever thread stored it, with the business's database.
// A change another program makes is not heard here.
class ZeltoMigrationHold final : public QObject {
    Q_OBJECT
public:
    static ZeltoMigrationHold& notifier();

Q_SIGNALS:
    void changed(const QString& databasePath);

private:
    ZeltoMigrationHold() = default;
};
