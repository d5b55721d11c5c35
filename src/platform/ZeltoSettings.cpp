/*
 * Typed reads go through the virtual value(), so both stores share one fallback rule. The
 * QSettings store follows each change with a sync but reports success only through its own sync().
 * UI test runs are kept apart by renamed keys, not by another file.
 */
#include "platform/ZeltoSettings.h"

#include "platform/ZeltoAppInfo.h"

bool ZeltoSettingsStore::boolValue(const QString& key, bool fallback) const
{
    // A key with no valid value takes the fallback; a stored false is still returned as false.
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toBool() : fallback;
}

QString ZeltoSettingsStore::stringValue(const QString& key, const QString& fallback) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toString() : fallback;
}

ZeltoQSettingsStore::ZeltoQSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quembino"),
                                             QString::fromLatin1(ZeltoAppInfo::kDisplayName)))
{
}

ZeltoQSettingsStore::ZeltoQSettingsStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

QVariant ZeltoQSettingsStore::value(const QString& key) const
{
    return m_settings->value(key);
}

void ZeltoQSettingsStore::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    // Written through at once: a crash must not lose a mode switch.
    m_settings->sync();
}

void ZeltoQSettingsStore::remove(const QString& key)
{
    // In the per-user store value() may still find the key afterwards, as QSettings falls back to
    // organization and system-wide files.
    m_settings->remove(key);
    m_settings->sync();
}

bool ZeltoQSettingsStore::contains(const QString& key) const
{
    return m_settings->contains(key);
}

bool ZeltoQSettingsStore::sync()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString ZeltoQSettingsStore::fileName() const
{
    return m_settings->fileName();
}

namespace ZeltoSettings {

bool isUITesting(const QStringList& arguments)
{
    return arguments.contains(QString::fromLatin1(kUITestingArgument), Qt::CaseSensitive);
}

QString uiTestingKey(const QString& key)
{
    static const QString prefix = QStringLiteral("zelto.");
    // A key without the prefix gains it too: "theme" becomes "zelto.ui-testing.theme". Convert a
    // key once only, as a second pass inserts "ui-testing." again.
    if (key.startsWith(prefix))
        return QStringLiteral("zelto.ui-testing.") + key.mid(prefix.size());
    return QStringLiteral("zelto.ui-testing.") + key;
}

QString key(const QString& key, bool uiTesting)
{
    return uiTesting ? uiTestingKey(key) : key;
}

}  // namespace ZeltoSettings
