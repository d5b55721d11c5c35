#pragma once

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

    ZeltoCatalogLayoutPicker(ZeltoSettingsStore& settings, bool uiTesting, QWidget* parent = nullptr);

    bool useGrid() const;
    // As if the person chose it: stored, and announced when it changes.
    void setUseGrid(bool useGrid);

Q_SIGNALS:
    // The choice changed; it is already stored.
    void useGridChanged(bool useGrid);

private:
    ZeltoSettingsStore& m_settings;
    QString m_key;
    QToolButton* m_cards = nullptr;
    QToolButton* m_list = nullptr;
};
