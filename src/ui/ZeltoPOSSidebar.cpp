#include "ui/ZeltoPOSSidebar.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoRegisterSurface.h"
#include "ui/ZeltoTypography.h"

namespace {

// The ink of rows that are not selected.
QColor sidebarInk(bool dark)
{
    return dark ? QColor::fromRgbF(0.91f, 0.90f, 0.96f, 1.0f) : QColor::fromRgbF(0.18f, 0.16f, 0.24f, 1.0f);
}

QPushButton* makeRow(const QString& title, const QString& name, QWidget* parent)
{
    auto* row = new QPushButton(title, parent);
    ZeltoAccessibility::identify(row, name, title);
    row->setFlat(true);
    row->setAutoDefault(false);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setFixedHeight(37);
    row->setCursor(Qt::PointingHandCursor);
    return row;
}

}  // namespace

ZeltoPOSSidebar::ZeltoPOSSidebar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zelto-pos-sidebar"));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    // The rows float on glass beside the catalog, which lies on its
    // trailing side.
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(8, 12, 8, 12);
    layout->setSpacing(4);
    m_surface = new ZeltoRegisterSurface(ZeltoRegisterStyle::Surface::glass, ZeltoRegisterStyle::CatalogEdge::trailing,
                                         rows, this);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addWidget(m_surface);
    applyMargins();

    const auto addSection = [&](ZeltoSection section) {
        const std::string_view raw = rawValue(section);
        const QString name = QStringLiteral("zelto-pos-") + QString::fromLatin1(raw.data(), qsizetype(raw.size()));
        auto* row = makeRow(ZeltoSections::title(section), name, rows);
        connect(row, &QPushButton::clicked, this, [this, section] { Q_EMIT sectionChosen(section); });
        m_rows.emplace(section, row);
        layout->addWidget(row);
    };
    for (ZeltoSection section : ZeltoSections::allCases)
        if (section != ZeltoSection::support)
            addSection(section);
    layout->addSpacing(12);
    layout->addStretch(1);
    addSection(ZeltoSection::support);

    // Settings opens the settings window on the section it shows already.
    auto* settings = makeRow(QStringLiteral("Ajustes"), QStringLiteral("zelto-pos-settings"), rows);
    connect(settings, &QPushButton::clicked, this, &ZeltoPOSSidebar::settingsRequested);
    layout->addWidget(settings);
    m_settingsRow = settings;
    restyle();
}

void ZeltoPOSSidebar::setSelection(std::optional<ZeltoSection> selection)
{
    // Always redrawn: a click on a checkable row toggles it by itself.
    m_selection = selection;
    restyle();
}

void ZeltoPOSSidebar::setCatalogReflections(const ZeltoCatalogReflectionColors& colors)
{
    m_surface->setCatalogReflections(colors);
}

const ZeltoCatalogReflectionColors& ZeltoPOSSidebar::catalogReflections() const
{
    return m_surface->catalogReflections();
}

void ZeltoPOSSidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
    if (event->type() == QEvent::LayoutDirectionChange)
        applyMargins();
}

void ZeltoPOSSidebar::applyMargins()
{
    // 8 on the leading side, 3 on the trailing one next to the catalog;
    // layout margins are physical, so they swap by hand.
    const int leading = 8;
    const int trailing = 3;
    layout()->setContentsMargins(isRightToLeft() ? trailing : leading, 8, isRightToLeft() ? leading : trailing, 9);
}

void ZeltoPOSSidebar::restyle()
{
    const bool dark = ZeltoAppearances::isDark(palette());
    for (const auto& [section, row] : m_rows) {
        const bool selected = m_selection == section;
        row->setFont(ZeltoTypography::zelto(ZeltoTextStyle::body, selected ? QFont::DemiBold : QFont::Medium));
        row->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 0 9px; border: none; border-radius: 8px;"
                           " color: %1; background: %2; }")
                .arg(selected ? QStringLiteral("white") : sidebarInk(dark).name(),
                     selected ? ZeltoRegisterStyle::primaryAction().name() : QStringLiteral("transparent")));
        // Checked carries the selected state to assistive technology.
        row->setCheckable(true);
        row->setChecked(selected);
    }
    m_settingsRow->setFont(ZeltoTypography::zelto(ZeltoTextStyle::body, QFont::Medium));
    m_settingsRow->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 0 9px; border: none; color: %1;"
                       " background: transparent; }")
            .arg(sidebarInk(dark).name()));
}
