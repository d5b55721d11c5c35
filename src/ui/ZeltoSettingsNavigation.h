#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QUuid>

#include "domain/ZeltoConnectedScope.h"
#include "ui/ZeltoSection.h"

// The one go-between of the settings window and the register windows, made
// once by the program and kept for its whole run. The two sides share no
// view state; what one must tell the other passes through here:
//  - a request to show a place in the register window (one of its sections,
//    or the options of the free local business), set by the settings window
//    and taken by the register window that can show it, which then marks it
//    handled;
//  - a notice that the held drafts of one connected register changed
//    outside its register screen;
//  - the store of the local register window on screen, which the settings
//    window's local panes edit;
//  - the connected scope whose register must not change now because an
//    order is in progress there.
// Each has its own change signal. Main thread only.
class ZeltoSettingsNavigation final : public QObject {
    Q_OBJECT

public:
    struct Destination {
        enum class Kind { section, localOptions };

        Kind kind = Kind::section;
        // The section of a section destination.
        ZeltoSection section = ZeltoSection::register_;

        static Destination to(ZeltoSection section) { return {Kind::section, section}; }
        static Destination localOptions() { return {Kind::localOptions, ZeltoSection::register_}; }

        bool operator==(const Destination&) const = default;
    };

    struct Request {
        // Fresh for every request: consumers tell a new request by it and
        // mark it handled with it.
        QUuid id;
        Destination destination;

        bool operator==(const Request&) const = default;
    };

    struct ImportedDraftChange {
        // Fresh for every notice, so the same scope notified twice is two
        // notices.
        QUuid id;
        ZeltoConnectedScope scope;

        bool operator==(const ImportedDraftChange&) const = default;
    };

    explicit ZeltoSettingsNavigation(QObject* parent = nullptr);

    const std::optional<Request>& request() const { return m_request; }
    // Replaces any pending request with a new one to `destination`.
    void open(const Destination& destination);
    // Clears the pending request only when it is the one with `id`, so a
    // consumer acting on an older request never drops a newer one.
    void handled(const QUuid& id);

    const std::optional<ImportedDraftChange>& importedDraftChange() const { return m_importedDraftChange; }
    // A new notice that the drafts of `scope` changed.
    void notifyImportedDraftChange(const ZeltoConnectedScope& scope);

    // The store of the local register window on screen, or null; never kept
    // alive by this reference.
    QObject* localRegisterObject() const { return m_localRegister.data(); }
    template <class Store>
    Store* localRegister() const
    {
        return qobject_cast<Store*>(m_localRegister.data());
    }
    void setLocalRegister(QObject* store);
    // Forgets the store only when it is this very object (a window leaving
    // the screen never clears a newer window's store).
    void hide(QObject* store);

    const std::optional<ZeltoConnectedScope>& lockedScope() const { return m_lockedScope; }
    // False only for the locked scope itself; true without a scope.
    bool canChange(const std::optional<ZeltoConnectedScope>& scope) const;
    // Locking takes over from a lock held for another scope; unlocking
    // releases only a lock held for `scope`.
    void setScopeLocked(bool locked, const ZeltoConnectedScope& scope);

Q_SIGNALS:
    void requestChanged();
    void importedDraftChangeChanged();
    // Also when the store goes away.
    void localRegisterChanged();
    void lockedScopeChanged();

private:
    std::optional<Request> m_request;
    std::optional<ImportedDraftChange> m_importedDraftChange;
    QPointer<QObject> m_localRegister;
    QMetaObject::Connection m_localRegisterGone;
    std::optional<ZeltoConnectedScope> m_lockedScope;
};
