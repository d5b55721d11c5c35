#pragma once

#include <QComboBox>

class ZeltoSettingsStore;

// "Vista del catálogo": cards ("Tarjetas") or a list ("Lista"), kept in the
// stored setting shared by every catalog of the program.
class ZeltoCatalogLayoutPicker final : public QComboBox {
    Q_OBJECT

public:
    // "zelto.catalog.grid", or its UI-testing twin.
    static QString preferenceKey(bool uiTesting);
    // The stored choice; cards when nothing is stored.
    static bool storedUseGrid(const ZeltoSettingsStore& settings, bool uiTesting);

    ZeltoCatalogLayoutPicker(ZeltoSettingsStore& settings, bool uiTesting, QWidget* parent = nullptr);

    bool useGrid() const { return currentIndex() == 0; }

Q_SIGNALS:
    // The user chose the other layout; it is already stored.
    void useGridChanged(bool useGrid);

private:
    ZeltoSettingsStore& m_settings;
    QString m_key;
};
