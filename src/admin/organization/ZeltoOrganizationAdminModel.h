#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/organization/ZeltoOrganizationAdminService.h"

// The state behind the "Administración POS" pane: the last snapshot, the
// change the journal still holds, and one operation at a time under `busy`.
// Every failure ends as `failure`'s text; nothing is rethrown.
class ZeltoOrganizationAdminModel final : public QObject {
    Q_OBJECT
public:
    using SelectRegister = std::function<QCoro::Task<>(QString)>;
    using RefreshContext = std::function<QCoro::Task<>()>;

    struct State {
        // Shared and never changed once read: states compare it by identity,
        // so a change of `busy` does not copy thousands of operators.
        std::shared_ptr<const ZeltoOrganizationSnapshot> snapshot;
        std::optional<ZeltoOrganizationAdminPending> pending;
        bool busy = false;
        std::optional<QString> failure;
        std::optional<QString> notice;
        bool journalAvailable = false;
        bool operator==(const State&) const = default;
    };

    ZeltoOrganizationAdminModel(ZeltoOrganizationAdminService service, SelectRegister selectRegister,
                                RefreshContext refreshContext, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    const ZeltoOrganizationAdminService& service() const { return m_service; }
    // Not busy, journal read, nothing pending, a snapshot, a register in the
    // scope, the session current and the account free to write.
    bool canEdit() const;
    // "Liberar cambio" may be offered: a change is recorded and nothing runs.
    bool canRelease() const;

    QCoro::Task<> load();
    // True when the editor may close: confirmed, or now recorded as pending.
    QCoro::Task<bool> save(ZeltoOrganizationAdminService::Intent intent);
    // "Consultar resultado".
    QCoro::Task<> recovery();
    // Gives up the recorded change with `reason`, when canRelease().
    QCoro::Task<> release(QString reason);
    QCoro::Task<> select(QString registerID);

Q_SIGNALS:
    void changed();

private:
    using Operation = std::function<QCoro::Task<QString>()>;

    template <typename Change>
    void update(Change&& change);
    QCoro::Task<> loadData();
    void readPending();
    QCoro::Task<bool> performChange(Operation operation);

    ZeltoOrganizationAdminService m_service;
    SelectRegister m_selectRegister;
    RefreshContext m_refreshContext;
    State m_state;
};
