/*
 * Offers a two-button choice between cards and list and keeps it in the settings store, so that
 * open pickers agree. A toggled button writes the preference, and a changed value goes out through
 * one process-wide notifier. Each picker answers by reading the store again and checking the
 * matching button.
 */
#include "ui/ZeltoCatalogLayoutPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

#include "platform/ZeltoSettings.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"

namespace {

// Tells the open pickers that the stored layout changed: the settings store
// itself has no change notice.
class LayoutNotifier final : public QObject {
    Q_OBJECT

public:
    static LayoutNotifier& instance()
    {
        static LayoutNotifier notifier;
        return notifier;
    }

Q_SIGNALS:
    void changed();
};

}  // namespace

QString ZeltoCatalogLayoutPicker::preferenceKey(bool uiTesting)
{
    return ZeltoSettings::key(QStringLiteral("zelto.catalog.grid"), uiTesting);
}

bool ZeltoCatalogLayoutPicker::storedUseGrid(const ZeltoSettingsStore& settings, bool uiTesting)
{
    // With nothing stored yet the answer is true, so cards are the default.
    return settings.boolValue(preferenceKey(uiTesting), true);
}

void ZeltoCatalogLayoutPicker::storeUseGrid(ZeltoSettingsStore& settings, bool uiTesting, bool useGrid)
{
    // Read before the write, since afterwards the old value is gone. Listeners read the store
    // again when notified, so the write must also come before the signal.
    const bool before = storedUseGrid(settings, uiTesting);
    settings.setValue(preferenceKey(uiTesting), useGrid);
    if (before != useGrid)
        Q_EMIT LayoutNotifier::instance().changed();
}

// The signal carries no value, so `changed` has to read the setting itself. The connection ends
// when `context` is destroyed.
QMetaObject::Connection ZeltoCatalogLayoutPicker::watch(QObject* context, std::function<void()> changed)
{
    return QObject::connect(&LayoutNotifier::instance(), &LayoutNotifier::changed, context, std::move(changed));
}

ZeltoCatalogLayoutPicker::ZeltoCatalogLayoutPicker(ZeltoSettingsStore& settings, bool uiTesting, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-catalog-layout"), QStringLiteral("Vista del catálogo"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* segments = new QHBoxLayout(this);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the other.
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
    // Connected after the initial check, so building a picker neither stores nor signals. One
    // switch toggles both buttons, and the unchecked one is skipped.
    connect(group, &QButtonGroup::buttonToggled, this, [this, uiTesting](QAbstractButton* option, bool checked) {
        if (!checked)
            return;
        const bool grid = option == m_cards;
        // A choice taken up from another picker is already stored.
        storeUseGrid(m_settings, uiTesting, grid);
        Q_EMIT useGridChanged(grid);
    });
    // The round ends by itself: if Lista is clicked here, another picker checks its own Lista and
    // stores false again, which is no change and notifies nobody.
    watch(this, [this, uiTesting] { setUseGrid(storedUseGrid(m_settings, uiTesting)); });
}

bool ZeltoCatalogLayoutPicker::useGrid() const
{
    return m_cards->isChecked();
}

// A real change runs the toggle handler, so it is also stored and signalled; choosing the current
// layout does nothing.
void ZeltoCatalogLayoutPicker::setUseGrid(bool useGrid)
{
    (useGrid ? m_cards : m_list)->setChecked(true);
}

#include "ZeltoCatalogLayoutPicker.moc"
