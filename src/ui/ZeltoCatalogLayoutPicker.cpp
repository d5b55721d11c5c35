#include "ui/ZeltoCatalogLayoutPicker.h"

#include "platform/ZeltoSettings.h"
#include "ui/ZeltoAccessibility.h"

QString ZeltoCatalogLayoutPicker::preferenceKey(bool uiTesting)
{
    return ZeltoSettings::key(QStringLiteral("zelto.catalog.grid"), uiTesting);
}

bool ZeltoCatalogLayoutPicker::storedUseGrid(const ZeltoSettingsStore& settings, bool uiTesting)
{
    return settings.boolValue(preferenceKey(uiTesting), true);
}

ZeltoCatalogLayoutPicker::ZeltoCatalogLayoutPicker(ZeltoSettingsStore& settings, bool uiTesting, QWidget* parent)
    : QComboBox(parent), m_settings(settings), m_key(preferenceKey(uiTesting))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-catalog-layout"), QStringLiteral("Vista del catálogo"));
    setToolTip(QStringLiteral("Vista del catálogo"));
    addItem(QStringLiteral("Tarjetas"));
    addItem(QStringLiteral("Lista"));
    setCurrentIndex(storedUseGrid(settings, uiTesting) ? 0 : 1);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        const bool grid = index == 0;
        m_settings.setValue(m_key, grid);
        Q_EMIT useGridChanged(grid);
    });
}
