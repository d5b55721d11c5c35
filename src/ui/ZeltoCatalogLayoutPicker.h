#pragma once

#include <functional>

#include <QWidget>

class QToolButton;
class ZeltoSettingsStore;

// "Vista del catálogo": a two-segment switch between cards ("Tarjetas") and
// a list ("Lista"), shown as icons, kept in the stored setting shared by
// every catalog of the program.
class ZeltoCatalogLayoutPicker final : public QWidget {
    Q_OBJECT

public:
    // "zelto.catalog.grid", or its UI-testing twin.
    static QString preferenceKey(bool uiTesting);
    // The stored choice; cards when nothing is stored.
    static bool storedUseGrid(const ZeltoSettingsStore& settings, bool uiTesting);
    // Stores the choice made elsewhere (the settings window): every open
    // picker takes it up and announces it to its catalog.
    static void storeUseGrid(ZeltoSettingsStore& settings, bool uiTesting, bool useGrid);
    // Calls `changed` after each stored change, for as long as `context` lives.
    static QMetaObject::Connection watch(QObject* context, std::function<void()> changed);

    ZeltoCatalogLayoutPicker(ZeltoSettingsStore& settings, bool uiTesting, QWidget* parent = nullptr);

    bool useGrid() const;
    // As if the person chose it: stored, and announced when it changes.
    void setUseGrid(bool useGrid);

Q_SIGNALS:
    // The choice changed; it is already stored.
    void useGridChanged(bool useGrid);

private:
    ZeltoSettingsStore& m_settings;
    QToolButton* m_cards = nullptr;
    QToolButton* m_list = nullptr;
};
