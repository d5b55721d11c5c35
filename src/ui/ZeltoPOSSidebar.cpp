#include "ui/ZeltoPOSSidebar.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoRegisterStyle.h"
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 12);
    layout->setSpacing(4);

    const auto addSection = [&](ZeltoSection section) {
        const std::string_view raw = rawValue(section);
        const QString name = QStringLiteral("zelto-pos-") + QString::fromLatin1(raw.data(), qsizetype(raw.size()));
        auto* row = makeRow(ZeltoSections::title(section), name, this);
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
    auto* settings = makeRow(QStringLiteral("Ajustes"), QStringLiteral("zelto-pos-settings"), this);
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

void ZeltoPOSSidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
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
