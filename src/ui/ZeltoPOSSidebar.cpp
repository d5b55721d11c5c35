/*
 * Shows the section buttons as a column in one of two layouts and reports clicks and arrow keys
 * through signals. Each switch of layout goes through build(), which drops the old page, lets
 * buildRegister() or buildStandard() fill m_rows and m_settingsRow, and then applies margins and
 * colours. The highlight travels in a loop: sectionChosen goes out, setSelection() stores the
 * answer in m_selection, and restyle() copies it into each row's checked state, which the two
 * style methods then read. Palette and direction changes need no new page and run only restyle()
 * or applyMargins().
 */
#include "ui/ZeltoPOSSidebar.h"

#include <algorithm>

#include <QEvent>
#include <QKeyEvent>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoRegisterSurface.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoTypography.h"
#include "ui/ZeltoWordmark.h"

namespace {

// Used both to draw the symbols and as the buttons' icon size, so that a symbol is not scaled on
// its way to the screen.
constexpr int kSymbolSize = 15;

// The ink of register rows that are not selected.
QColor sidebarInk(bool dark)
{
    return dark ? QColor::fromRgbF(0.91f, 0.90f, 0.96f, 1.0f) : QColor::fromRgbF(0.18f, 0.16f, 0.24f, 1.0f);
}

// Help is a question mark among the register's rows and a life preserver
// under the standard list.
QString rowSymbol(ZeltoSection section, bool registerStyle)
{
    return section == ZeltoSection::support && registerStyle ? QStringLiteral("questionmark.circle")
                                                             : ZeltoSections::symbol(section);
}

QString sectionName(ZeltoSection section)
{
    const std::string_view raw = rawValue(section);
    // The size is passed along because a string_view need not end in a null character.
    return QStringLiteral("zelto-pos-") + QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

QPushButton* makeRow(const QString& title, const QString& name, QWidget* parent)
{
    auto* row = new QPushButton(title, parent);
    ZeltoAccessibility::identify(row, name, title);
    row->setFlat(true);
    // Inside a dialog a push button is auto-default unless told otherwise, and would then answer
    // Enter.
    row->setAutoDefault(false);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setCursor(Qt::PointingHandCursor);
    row->setIconSize(QSize(kSymbolSize, kSymbolSize));
    return row;
}

// QColor::name() leaves out the alpha, so a translucent colour has to be spelled out for a style
// sheet. The alpha is written from 0 to 255: the 0.13 wash of the help row comes out as 33.
QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

}  // namespace

ZeltoPOSSidebar::ZeltoPOSSidebar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zelto-pos-sidebar"));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    // build() reaches this layout through layout(), so it has to exist before the first call.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build();
}

void ZeltoPOSSidebar::setRegisterStyle(bool registerStyle)
{
    // Asking for the layout already shown keeps its page and focus. A real switch replaces every
    // button, so pointers taken earlier from row(), settingsRow() or surface() must be fetched
    // again.
    if (registerStyle == m_registerStyle)
        return;
    m_registerStyle = registerStyle;
    build();
}

void ZeltoPOSSidebar::build()
{
    // The layout that goes may still be running the click that led here.
    if (m_page)
        ZeltoOperationWidgets::discard(m_page);
    // These pointers belong to the page just discarded. The map must be empty before the builders
    // run, since emplace() keeps an existing entry and would leave the old button in place of the
    // new one.
    m_rows.clear();
    m_settingsRow = nullptr;
    m_surface = nullptr;
    m_page = m_registerStyle ? buildRegister() : buildStandard();
    layout()->addWidget(m_page);
    // A page added to a sidebar on screen would otherwise wait for the
    // event loop to appear.
    m_page->show();
    // Both steps work on what the builder has just made, so they come last. The selection survives
    // the switch because m_selection is not reset.
    applyMargins();
    restyle();
}

// The new row's parent is the widget the layout is set on, so the layout must already be installed
// on one when it is passed in.
QAbstractButton* ZeltoPOSSidebar::addSection(ZeltoSection section, QBoxLayout* layout)
{
    auto* row = makeRow(ZeltoSections::title(section), sectionName(section), layout->parentWidget());
    // Checked carries the highlight to assistive technology.
    row->setCheckable(true);
    connect(row, &QPushButton::clicked, this, [this, section] {
        // A receiver of the signal may delete the sidebar or switch its layout. The guard covers
        // the first case; in the second, restyle() works on the new rows.
        QPointer self(this);
        Q_EMIT sectionChosen(section);
        // The click toggled the row by itself; a builder that keeps its
        // selection does not call back, so the highlight is set again here.
        if (self)
            restyle();
    });
    m_rows.emplace(section, row);
    layout->addWidget(row);
    return row;
}

QAbstractButton* ZeltoPOSSidebar::addSettings(QBoxLayout* layout)
{
    // Settings opens the settings window on the section it shows already.
    auto* settings = makeRow(QStringLiteral("Ajustes"), QStringLiteral("zelto-pos-settings"), layout->parentWidget());
    connect(settings, &QPushButton::clicked, this, &ZeltoPOSSidebar::settingsRequested);
    layout->addWidget(settings);
    // Kept apart from m_rows and not checkable, so the loops over the sections pass it by and each
    // style method dresses it separately.
    m_settingsRow = settings;
    return settings;
}

QWidget* ZeltoPOSSidebar::buildRegister()
{
    auto* page = new QWidget(this);
    // The rows float on glass beside the catalog, which lies on its
    // trailing side.
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(8, 12, 8, 12);
    layout->setSpacing(4);
    m_surface = new ZeltoRegisterSurface(ZeltoRegisterStyle::Surface::glass, ZeltoRegisterStyle::CatalogEdge::trailing,
                                         rows, page);
    // A surface made by a later switch starts with the colours last handed to
    // setCatalogReflections(), even if they came while the standard layout was shown.
    m_surface->setCatalogReflections(m_reflections);
    auto* column = new QVBoxLayout(page);
    // The margins of this layout are left to applyMargins(), as they depend on the reading
    // direction.
    column->setSpacing(0);
    column->addWidget(m_surface);

    for (ZeltoSection section : ZeltoSections::allCases)
        if (section != ZeltoSection::support)
            addSection(section, layout)->setFixedHeight(37);
    // The gap above help is at least 12; the stretch adds whatever height is left, which keeps
    // help and settings at the bottom.
    layout->addSpacing(12);
    layout->addStretch(1);
    addSection(ZeltoSection::support, layout)->setFixedHeight(37);
    addSettings(layout)->setFixedHeight(37);
    return page;
}

QWidget* ZeltoPOSSidebar::buildStandard()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 9, 0, 0);
    column->setSpacing(0);

    // Box layouts mirror under right-to-left, so the space stays leading.
    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(0, 0, 0, 0);
    brand->addSpacing(16);
    brand->addWidget(new ZeltoWordmark(QSize(96, 39), page));
    brand->addStretch(1);
    column->addLayout(brand);
    column->addSpacing(9 + 10);

    auto* list = new QWidget(page);
    list->setObjectName(QStringLiteral("zelto-pos-list"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(9, 0, 9, 0);
    rows->setSpacing(2);
    for (ZeltoSection section : listSections()) {
        QAbstractButton* row = addSection(section, rows);
        row->setFixedHeight(28);
        // Only the list's rows are watched, so arrow keys on the help and settings entries keep
        // the button's usual handling.
        row->installEventFilter(this);
    }
    rows->addStretch(1);
    // The stretch factor gives the list all spare height and so holds the entries below at the
    // bottom edge.
    column->addWidget(list, 1);

    auto* entries = new QWidget(page);
    auto* bottom = new QVBoxLayout(entries);
    bottom->setContentsMargins(9, 0, 9, 10);
    bottom->setSpacing(7);
    // Unlike the list's rows, these two get no fixed height; the 6px vertical padding in
    // restyleStandard() makes their height instead.
    addSection(ZeltoSection::support, bottom);
    addSettings(bottom);
    column->addWidget(entries);
    return page;
}

// buildStandard() lays out its rows from this list and eventFilter() steps through it, so the
// arrow keys follow the order on screen.
std::vector<ZeltoSection> ZeltoPOSSidebar::listSections() const
{
    std::vector<ZeltoSection> sections;
    for (ZeltoSection section : ZeltoSections::allCases)
        if (section != ZeltoSection::support)
            sections.push_back(section);
    return sections;
}

bool ZeltoPOSSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (m_registerStyle || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return QWidget::eventFilter(watched, event);
    const std::vector<ZeltoSection> sections = listSections();
    // at() finds an entry for each of these sections, because the standard layout adds a row for
    // all of them.
    const auto from = std::find_if(sections.begin(), sections.end(),
                                   [&](ZeltoSection section) { return m_rows.at(section) == watched; });
    if (from == sections.end())
        return QWidget::eventFilter(watched, event);
    // The choice stops at the ends instead of wrapping: Up on the second row gives the first, and
    // Up again leaves `to` equal to `from`, so nothing is reported.
    const auto to = key == Qt::Key_Up ? (from == sections.begin() ? from : from - 1)
                                      : (from + 1 == sections.end() ? from : from + 1);
    if (to != from) {
        // Focus moves before the signal goes out, since a receiver may replace the rows or delete
        // the sidebar. After the signal no member is touched, and `to` points into a local vector.
        m_rows.at(*to)->setFocus(Qt::OtherFocusReason);
        Q_EMIT sectionChosen(*to);
    }
    // Consumed at the ends too; otherwise the button's own arrow handling could carry the focus
    // out of the list.
    return true;
}

void ZeltoPOSSidebar::setSelection(std::optional<ZeltoSection> selection)
{
    // Always redrawn: a click on a checkable row toggles it by itself.
    m_selection = selection;
    restyle();
}

void ZeltoPOSSidebar::setCatalogReflections(const ZeltoCatalogReflectionColors& colors)
{
    m_reflections = colors;
    if (m_surface)
        m_surface->setCatalogReflections(colors);
}

void ZeltoPOSSidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Icons and style sheets hold colours as fixed values, so a new palette shows only once they
    // are made again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
    if (event->type() == QEvent::LayoutDirectionChange)
        applyMargins();
}

void ZeltoPOSSidebar::applyMargins()
{
    if (!m_registerStyle)
        return;
    // 8 on the leading side, 3 on the trailing one next to the catalog;
    // layout margins are physical, so they swap by hand.
    const int leading = 8;
    const int trailing = 3;
    // Left, top, right and bottom come to 8, 8, 3, 9 when reading left to right, and 3, 8, 8, 9
    // when reading right to left.
    m_page->layout()->setContentsMargins(isRightToLeft() ? trailing : leading, 8, isRightToLeft() ? leading : trailing,
                                         9);
}

void ZeltoPOSSidebar::restyle()
{
    // An empty selection equals no section, so every row is unchecked. setChecked() does not emit
    // clicked, so drawing the highlight never reports a choice. This must precede the style
    // methods, which read isChecked().
    for (const auto& [section, row] : m_rows)
        row->setChecked(m_selection == section);
    if (m_registerStyle)
        restyleRegister(ZeltoAppearances::isDark(palette()));
    else
        restyleStandard();
}

void ZeltoPOSSidebar::restyleRegister(bool dark)
{
    for (const auto& [section, row] : m_rows) {
        const bool selected = row->isChecked();
        row->setIcon(ZeltoCatalogSymbol::icon(rowSymbol(section, true), kSymbolSize,
                                              selected ? QColor(Qt::white) : sidebarInk(dark)));
        row->setFont(ZeltoTypography::zelto(ZeltoTextStyle::body, selected ? QFont::DemiBold : QFont::Medium));
        row->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 0 9px; "
                           "border: none; border-radius: 8px;"
                           " color: %1; background: %2; }")
                .arg(selected ? QStringLiteral("white") : sidebarInk(dark).name(),
                     selected ? ZeltoRegisterStyle::primaryAction().name() : QStringLiteral("transparent")));
    }
    m_settingsRow->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("gearshape"), kSymbolSize, sidebarInk(dark)));
    m_settingsRow->setFont(ZeltoTypography::zelto(ZeltoTextStyle::body, QFont::Medium));
    m_settingsRow->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 9px; border: "
                                                "none; color: %1;"
                                                " background: transparent; }")
                                     .arg(sidebarInk(dark).name()));
}

// Sets no fonts: the rows are new after each switch of layout, so none carries over a weight given
// by restyleRegister().
void ZeltoPOSSidebar::restyleStandard()
{
    // The list draws its choice as the desktop draws a selected item; help,
    // below it, only takes a faint wash of the application's accent.
    const QPalette colors = palette();
    // The symbols take the application's tint.
    const QColor tint = ZeltoAppearances::accent();
    for (const auto& [section, row] : m_rows) {
        const bool selected = row->isChecked();
        row->setIcon(ZeltoCatalogSymbol::icon(rowSymbol(section, false), kSymbolSize, tint));
        QString sheet;
        if (section == ZeltoSection::support) {
            QColor wash = ZeltoAppearances::accent();
            wash.setAlphaF(0.13f);
            sheet = QStringLiteral("QPushButton { text-align: left; padding: 6px "
                                   "8px; border: none; border-radius: 7px;"
                                   " color: %1; background: %2; }")
                        .arg(colors.color(QPalette::WindowText).name(),
                             selected ? rgba(wash) : QStringLiteral("transparent"));
        } else {
            sheet = QStringLiteral("QPushButton { text-align: left; padding: 0 8px; "
                                   "border: none; border-radius: 6px;"
                                   " color: %1; background: %2; }")
                        .arg(colors.color(selected ? QPalette::HighlightedText : QPalette::WindowText).name(),
                             selected ? colors.color(QPalette::Highlight).name() : QStringLiteral("transparent"));
        }
        row->setStyleSheet(sheet);
    }
    m_settingsRow->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("gearshape"), kSymbolSize, tint));
    m_settingsRow->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; "
                                                "border: none; color: %1;"
                                                " background: transparent; }")
                                     .arg(colors.color(QPalette::WindowText).name()));
}
