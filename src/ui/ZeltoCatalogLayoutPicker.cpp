#include "ui/ZeltoCatalogLayoutPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

#include "platform/ZeltoSettings.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"

QString ZeltoCatalogLayoutPicker::preferenceKey(bool uiTesting)
{
    return ZeltoSettings::key(QStringLiteral("zelto.catalog.grid"), uiTesting);
}

bool ZeltoCatalogLayoutPicker::storedUseGrid(const ZeltoSettingsStore& settings, bool uiTesting)
{
    return settings.boolValue(preferenceKey(uiTesting), true);
}

ZeltoCatalogLayoutPicker::ZeltoCatalogLayoutPicker(ZeltoSettingsStore& settings, bool uiTesting, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_key(preferenceKey(uiTesting))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-catalog-layout"), QStringLiteral("Vista del catálogo"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* segments = new QHBoxLayout(this);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(this);
    auto segment = [&](const QString& label, const QString& symbol, const QString& help) {
        auto* option = new QToolButton(this);
        option->setCheckable(true);
        option->setIcon(ZeltoCatalogSymbol::icon(symbol));
        option->setToolButtonStyle(Qt::ToolButtonIconOnly);
        option->setText(label);
        option->setToolTip(help);
        ZeltoAccessibility::label(option, label);
        group->addButton(option);
        segments->addWidget(option);
        return option;
    };
    m_cards = segment(QStringLiteral("Tarjetas"), QStringLiteral("square.grid.2x2"), QStringLiteral("Ver en tarjetas"));
    m_list = segment(QStringLiteral("Lista"), QStringLiteral("list.bullet"), QStringLiteral("Ver como lista"));
    (storedUseGrid(settings, uiTesting) ? m_cards : m_list)->setChecked(true);
    connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* option, bool checked) {
        if (!checked)
            return;
        const bool grid = option == m_cards;
        m_settings.setValue(m_key, grid);
        Q_EMIT useGridChanged(grid);
    });
}

bool ZeltoCatalogLayoutPicker::useGrid() const
{
    return m_cards->isChecked();
}

void ZeltoCatalogLayoutPicker::setUseGrid(bool useGrid)
{
    (useGrid ? m_cards : m_list)->setChecked(true);
}
