#pragma once

#include <memory>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

// Where the "zelto." stored settings live. The program uses the QSettings
// store; tests inject an in-memory one.
class ZeltoSettingsStore {
public:
    virtual ~ZeltoSettingsStore() = default;
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;
    // Writes what was set and reads what other programs wrote meanwhile;
    // false when the store could not be read or written.
    virtual bool sync() { return true; }
    // The file behind the store, empty for one kept in memory.
    virtual QString fileName() const { return {}; }

    bool boolValue(const QString& key, bool fallback = false) const;
    QString stringValue(const QString& key, const QString& fallback = {}) const;
};

class ZeltoQSettingsStore final : public ZeltoSettingsStore {
public:
    // The per-user settings file of the program (~/.config/Quembino/Quembino Zelto.conf).
    ZeltoQSettingsStore();
    // A settings file at an explicit path, for tools and tests.
    explicit ZeltoQSettingsStore(const QString& iniPath);

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    bool sync() override;
    QString fileName() const override;

private:
    std::unique_ptr<QSettings> m_settings;
};

class ZeltoMemorySettingsStore final : public ZeltoSettingsStore {
public:
    QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }
    bool contains(const QString& key) const override { return m_values.contains(key); }

private:
    QVariantMap m_values;
};

namespace ZeltoSettings {

// The launch argument that isolates automated UI runs: an exact,
// whole-argument match.
constexpr const char* kUITestingArgument = "--ui-testing";
bool isUITesting(const QStringList& arguments);
// "zelto.workspace.connected" -> "zelto.ui-testing.workspace.connected".
// Each area moves only its own keys.
QString uiTestingKey(const QString& key);
// uiTestingKey(key) when testing, else key.
QString key(const QString& key, bool uiTesting);

}  // namespace ZeltoSettings
