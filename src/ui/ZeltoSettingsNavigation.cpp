/*
 * Holds the request, the draft notice, the local store and the locked scope as independent values.
 * Each change is stored first and then announced by a signal without arguments, so receivers read
 * the new value through the getters.
 */
#include "ui/ZeltoSettingsNavigation.h"

ZeltoSettingsNavigation::ZeltoSettingsNavigation(QObject* parent) : QObject(parent) {}

void ZeltoSettingsNavigation::open(const Destination& destination)
{
    m_request = Request{QUuid::createUuid(), destination};
    Q_EMIT requestChanged();
}

void ZeltoSettingsNavigation::handled(const QUuid& id)
{
    // A stale id, or one already handled, changes nothing and emits nothing.
    if (!m_request || m_request->id != id)
        return;
    m_request.reset();
    Q_EMIT requestChanged();
}

void ZeltoSettingsNavigation::notifyImportedDraftChange(const ZeltoConnectedScope& scope)
{
    m_importedDraftChange = ImportedDraftChange{QUuid::createUuid(), scope};
    Q_EMIT importedDraftChangeChanged();
}

void ZeltoSettingsNavigation::setLocalRegister(QObject* store)
{
    // Without this, the destruction of the previous store would still be announced after another
    // has taken its place.
    disconnect(m_localRegisterGone);
    m_localRegister = store;
    if (store)
        // The reference reads null by itself; readers learn it now.
        m_localRegisterGone =
            connect(store, &QObject::destroyed, this, &ZeltoSettingsNavigation::localRegisterChanged);
    Q_EMIT localRegisterChanged();
}

void ZeltoSettingsNavigation::hide(QObject* store)
{
    // The null check matters: null would otherwise match an already empty reference and emit a
    // needless change.
    if (!store || m_localRegister.data() != store)
        return;
    disconnect(m_localRegisterGone);
    m_localRegister.clear();
    Q_EMIT localRegisterChanged();
}

bool ZeltoSettingsNavigation::canChange(const std::optional<ZeltoConnectedScope>& scope) const
{
    return !scope || !m_lockedScope || *m_lockedScope != *scope;
}

void ZeltoSettingsNavigation::setScopeLocked(bool locked, const ZeltoConnectedScope& scope)
{
    if (locked) {
        // An empty lock equals no scope, so a first lock goes through and an unlock without a lock
        // stays silent.
        if (m_lockedScope == scope)
            return;
        m_lockedScope = scope;
        Q_EMIT lockedScopeChanged();
    } else if (m_lockedScope == scope) {
        m_lockedScope.reset();
        Q_EMIT lockedScopeChanged();
    }
}
