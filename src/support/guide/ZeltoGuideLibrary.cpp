/*
 * Shows the guide as a searchable sidebar of lessons beside a pane with the selected lesson or an
 * empty state. Typing, picking a mode, clicking a row and toggling a mark each change the state or
 * the stored marks and then run refresh(), which searches again, settles the selection and updates
 * both sides. The sidebar's rows are built once and afterwards only shown, hidden or restyled,
 * while the lesson pane is replaced when its content changes. Viewed marks live in the settings
 * store under one key and are read back from there on each refresh.
 */
#include "support/guide/ZeltoGuideLibrary.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/ZeltoSettings.h"
#include "support/guide/ZeltoGuideCatalog.h"
#include "support/guide/ZeltoGuideSearch.h"
#include "support/guide/ZeltoGuideText.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"

namespace {

using ZeltoGuideText::plainLabel;

// Fixed, so long lesson titles wrap at this width and the lesson pane takes the rest of the
// window.
constexpr int kSidebarWidth = 268;

// The line is returned without a parent; the layout it is added to gives it one, and with it an
// owner.
QFrame* divider(QFrame::Shape shape)
{
    auto* line = new QFrame;
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Joins the titles of the lesson's modes in their stored order: modes titled A and B give
// "Disponible en A y B", a single mode just "Disponible en A".
QString availabilityNote(const ZeltoGuideLesson& lesson)
{
    QStringList titles;
    for (ZeltoGuideMode mode : lesson.modes)
        titles.append(ZeltoGuideModes::title(mode));
    return QStringLiteral("Disponible en ") + titles.join(QStringLiteral(" y "));
}


// A lesson row of the sidebar: its symbol and its title, which wraps rather
// than being cut by the sidebar's width; drawn highlighted while selected.
class LessonRow final : public QAbstractButton {
public:
    // The title is a child label, not the button's own text: QAbstractButton keeps QWidget's size
    // hint, so the layout sets the row's height and a wrapped title makes the row taller.
    explicit LessonRow(const QString& title)
    {
        // A click therefore flips the checked state by itself, even on the row already selected;
        // updateSidebar() then sets it again from the selection.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 3, 6, 3);
        row->setSpacing(8);
        m_icon = new QLabel;
        row->addWidget(m_icon, 0, Qt::AlignTop);
        QLabel* label = plainLabel(title, ZeltoTextStyle::body);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        // Draws the first symbol: the unset mark differs from false, so this call is not skipped.
        setViewed(false);
    }

    // Called for each row on every refresh, so an unchanged mark returns before any pixmap is
    // made. The sequence unset, false, false, true draws three times at most: on the first false
    // and on true, with the repeated false skipped.
    void setViewed(bool viewed)
    {
        if (m_viewed == viewed)
            return;
        m_viewed = viewed;
        m_icon->setPixmap(ZeltoCatalogSymbol::icon(viewed ? QStringLiteral("checkmark.circle")
                                                          : QStringLiteral("doc.text"),
                                                   16)
                              .pixmap(16, 16));
    }

protected:
    // QAbstractButton leaves painting to its subclasses. Only the highlight is drawn here; the
    // symbol and the title are child widgets that paint themselves on top of it, so an unchecked
    // row has nothing to add.
    void paintEvent(QPaintEvent*) override
    {
        if (!isChecked())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = ZeltoRegisterStyle::accent(ZeltoRegisterStyle::isDark(this));
        // Mostly transparent, so the title stays readable over the accent colour.
        fill.setAlphaF(0.18f);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    QLabel* m_icon = nullptr;
    // Unset until the first call draws a symbol.
    std::optional<bool> m_viewed;
};

}  // namespace

// The order matters: the controls get their initial values before their signals are connected, so
// nothing refreshes a half-built widget, and the sidebar's rows exist before the first refresh()
// sets their state.
ZeltoGuideLibrary::ZeltoGuideLibrary(ZeltoGuideMode mode, ZeltoSection section, ZeltoSettingsStore& settings,
                                     QString viewedKey, std::function<void(ZeltoSection)> openSection,
                                     std::function<void()> repeatTour, QWidget* parent)
    : QWidget(parent),
      m_mode(mode),
      m_section(section),
      m_settings(settings),
      m_viewedKey(std::move(viewedKey)),
      m_openSection(std::move(openSection)),
      m_repeatTour(std::move(repeatTour))
{
    setObjectName(QStringLiteral("zelto-guide-library"));
    // Only the mode being browsed follows the picker. m_mode keeps the mode given here and decides
    // whether a lesson is available and may offer its section.
    m_state.browseMode = mode;
    const bool dark = ZeltoRegisterStyle::isDark(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("zelto-guide-sidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    sidebar->setAttribute(Qt::WA_StyledBackground);
    // The selector names the sidebar alone; a bare background rule would also apply to the widgets
    // inside it.
    sidebar->setStyleSheet(QStringLiteral("#zelto-guide-sidebar { background: %1; }")
                               .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(dark))));
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(14, 14, 14, 14);
    controls->setSpacing(10);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Buscar en la guía"));
    m_search->setClearButtonEnabled(true);
    ZeltoAccessibility::identify(m_search, QStringLiteral("zelto-guide-search"), QStringLiteral("Buscar en la guía"));
    controls->addWidget(m_search);
    m_modePicker = new QComboBox;
    ZeltoAccessibility::identify(m_modePicker, QStringLiteral("zelto-guide-mode"), QStringLiteral("Modo"));
    // The items follow the order of allCases, because the picker's handler turns an item's index
    // straight back into a position in that list.
    for (ZeltoGuideMode each : ZeltoGuideModes::allCases) {
        const QString title = ZeltoGuideModes::title(each);
        m_modePicker->addItem(each == ZeltoGuideMode::local ? title + QStringLiteral(" · Gratis") : title);
    }
    // Uses the mode's numeric value as the index, so the enumerators must be numbered from 0 in
    // the order of allCases. If the two orders differed, the picker would start on another mode
    // than the one browsed.
    m_modePicker->setCurrentIndex(int(mode));
    controls->addWidget(m_modePicker);
    column->addLayout(controls);
    column->addWidget(divider(QFrame::HLine));

    m_listArea = new QScrollArea;
    m_listArea->setObjectName(QStringLiteral("zelto-guide-lessons"));
    // The list takes the viewport's width instead of its own, which makes the titles wrap; the
    // horizontal bar can then stay off.
    m_listArea->setWidgetResizable(true);
    m_listArea->setFrameShape(QFrame::NoFrame);
    m_listArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listArea->viewport()->setAutoFillBackground(false);
    column->addWidget(m_listArea, 1);
    column->addWidget(divider(QFrame::HLine));

    auto* repeat = new QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("arrow.counterclockwise")),
                                   QStringLiteral("Repetir recorrido"));
    ZeltoAccessibility::identify(repeat, QStringLiteral("zelto-guide-repeat"), QStringLiteral("Repetir recorrido"));
    repeat->setFlat(true);
    repeat->setStyleSheet(QStringLiteral("text-align: left;"));
    connect(repeat, &QPushButton::clicked, this, [this] {
        if (m_repeatTour)
            m_repeatTour();
    });
    auto* repeatRow = new QHBoxLayout;
    repeatRow->setContentsMargins(12, 12, 12, 12);
    repeatRow->addWidget(repeat, 1);
    column->addLayout(repeatRow);
    row->addWidget(sidebar);
    row->addWidget(divider(QFrame::VLine));

    // Holds two pages, the lesson and the empty state; showDetail() picks one on each refresh.
    m_pane = new QStackedWidget;
    m_detailArea = new QScrollArea;
    m_detailArea->setObjectName(QStringLiteral("zelto-guide-detail"));
    m_detailArea->setWidgetResizable(true);
    m_detailArea->setFrameShape(QFrame::NoFrame);
    // Always shown, so the text keeps the same width, and the same line breaks, for short and long
    // lessons.
    m_detailArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_detailArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pane->addWidget(m_detailArea);

    m_emptyState = new QWidget;
    m_emptyState->setObjectName(QStringLiteral("zelto-guide-empty"));
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setSpacing(8);
    empty->addStretch(1);
    auto* emptyIcon = new QLabel;
    emptyIcon->setPixmap(ZeltoCatalogSymbol::icon(QStringLiteral("magnifyingglass"), 40).pixmap(40, 40));
    emptyIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyIcon);
    QLabel* emptyTitle = plainLabel(QStringLiteral("No encontramos lecciones"), ZeltoTextStyle::title2,
                                    QFont::DemiBold);
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    QLabel* emptyText =
        plainLabel(QStringLiteral("Prueba otro término o consulta otro modo de Zelto."), ZeltoTextStyle::body);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setForegroundRole(QPalette::PlaceholderText);
    empty->addWidget(emptyText);
    m_clearSearch = new QPushButton(QStringLiteral("Limpiar búsqueda"));
    ZeltoAccessibility::identify(m_clearSearch, QStringLiteral("zelto-guide-clear-search"),
                                 QStringLiteral("Limpiar búsqueda"));
    // Reserved while hidden, so the texts above do not move when it appears.
    QSizePolicy keep = m_clearSearch->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_clearSearch->setSizePolicy(keep);
    empty->addWidget(m_clearSearch, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_pane->addWidget(m_emptyState);
    row->addWidget(m_pane, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.query = text;
        refresh();
    });
    connect(m_modePicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports -1 when it has no current item, which must not index the list.
        if (index < 0 || index >= int(ZeltoGuideModes::allCases.size()))
            return;
        m_state.browseMode = ZeltoGuideModes::allCases[size_t(index)];
        refresh();
    });
    // Clearing the field emits textChanged, whose handler updates the query and refreshes, so
    // nothing more is called here.
    connect(m_clearSearch, &QPushButton::clicked, this, [this] { m_search->clear(); });

    // The selection upkeep's first run: no list was shown before.
    m_state.shownIDs = {QStringLiteral("\n")};
    buildSidebar();
    refresh();
}

// Read from the store on each call rather than cached, so a refresh right after a toggle sees the
// new marks.
QString ZeltoGuideLibrary::viewedText() const
{
    return m_settings.stringValue(m_viewedKey);
}

// The stored text holds one id per line. Skipping empty parts makes an empty value give an empty
// set instead of a set with one empty id, and repeated lines collapse into one. Ids are not
// checked against the catalogue, so unknown ones survive a later save.
std::set<QString> ZeltoGuideLibrary::viewedSet() const
{
    std::set<QString> ids;
    for (const QString& id : viewedText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ids.insert(id);
    return ids;
}

// Flips one mark and saves the whole set. With "a" and "b" stored, toggling "a" leaves "b", and
// toggling it again stores "a" and "b" once more.
void ZeltoGuideLibrary::toggleViewed(const QString& id)
{
    std::set<QString> ids = viewedSet();
    // erase() returns how many ids it removed: 0 means the lesson was not marked, so it is added
    // now.
    if (!ids.erase(id))
        ids.insert(id);
    // std::set orders by QString's operator<, a plain comparison of UTF-16
    // units, which for the ASCII ids is the plain string order.
    QStringList sorted(ids.begin(), ids.end());
    m_settings.setValue(m_viewedKey, sorted.join(QLatin1Char('\n')));
    m_settings.sync();
    // The list of lessons is unchanged, so the selection stays; the row's symbol and the open
    // lesson's button pick up the new mark.
    refresh();
}

// Expects the id of a lesson now listed. The refresh leaves the list as it was, so the selection
// upkeep does not run and the id is taken as given.
void ZeltoGuideLibrary::select(const QString& id)
{
    m_state.selectedID = id;
    refresh();
}

// The one place where the state reaches the widgets. The selection is settled first, because both
// the sidebar and the lesson pane read it.
void ZeltoGuideLibrary::refresh()
{
    // A local copy of the results: references into it end with this call, so handlers made further
    // down must copy what they need.
    const std::vector<ZeltoGuideChapter> chapters = ZeltoGuideSearch::chapters(m_state.browseMode, m_state.query);
    QStringList shown;
    for (const ZeltoGuideChapter& chapter : chapters)
        for (const ZeltoGuideLesson& lesson : chapter.lessons)
            shown.append(lesson.id);

    // The selection is reconsidered only when the listed lessons change. A longer query that finds
    // the same lessons leaves it alone.
    if (shown != m_state.shownIDs) {
        m_state.shownIDs = shown;
        const auto holds = [&](const std::optional<QString>& id) { return id && shown.contains(*id); };
        // A selected lesson that is still listed stays open, even if its place in the list has
        // moved.
        if (holds(m_state.selectedID)) {
        } else if (shown.isEmpty()) {
            // Without a selection showDetail() turns to the empty state. The lesson open before is
            // not remembered: once the search is cleared, the choice is made afresh by the branch
            // below.
            m_state.selectedID = std::nullopt;
        } else if (m_state.query.trimmed().isEmpty() && m_section != ZeltoSection::support) {
            // The fallback when no listed lesson is about the window's section. Otherwise the
            // first such lesson in list order replaces it: with lessons a, b and c, where b and c
            // are about that section, b opens.
            m_state.selectedID = shown.front();
            for (const ZeltoGuideChapter& chapter : chapters) {
                const auto found = std::find_if(chapter.lessons.begin(), chapter.lessons.end(),
                                                [&](const ZeltoGuideLesson& l) { return l.section == m_section; });
                if (found != chapter.lessons.end()) {
                    m_state.selectedID = found->id;
                    break;
                }
            }
        } else {
            // Reached during a search, where the first result opens, and from the support section,
            // where the guide starts at its first lesson.
            m_state.selectedID = shown.front();
        }
    }
    updateSidebar(chapters);
    showDetail(chapters);
}

void ZeltoGuideLibrary::buildSidebar()
{
    // Every row exists once, in catalogue order; a search only hides rows,
    // since results keep that order. Typing never rebuilds the list.
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(0);
    // Built from the whole catalogue, not from a search, since updateSidebar() can only show rows
    // that exist here.
    for (const ZeltoGuideChapter& chapter : ZeltoGuideCatalog::chapters()) {
        auto* header = new QWidget;
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 8, 0, 2);
        headerRow->setSpacing(6);
        auto* headerIcon = new QLabel;
        headerIcon->setPixmap(ZeltoCatalogSymbol::icon(chapter.symbol, 14).pixmap(14, 14));
        headerRow->addWidget(headerIcon, 0, Qt::AlignTop);
        QLabel* headerTitle = plainLabel(chapter.title, ZeltoTextStyle::subheadline, QFont::DemiBold);
        headerTitle->setWordWrap(true);
        headerTitle->setForegroundRole(QPalette::PlaceholderText);
        headerRow->addWidget(headerTitle, 1);
        column->addWidget(header);
        // Ids must be unique across the catalogue. Each map holds one widget per id, so a repeated
        // id would push the earlier widget out of the map and leave it visible through every
        // search.
        m_headers[chapter.id] = header;
        for (const ZeltoGuideLesson& lesson : chapter.lessons) {
            auto* rowButton = new LessonRow(lesson.title);
            ZeltoAccessibility::identify(rowButton, QStringLiteral("zelto-guide-lesson-") + lesson.id, lesson.title);
            connect(rowButton, &QAbstractButton::clicked, this, [this, id = lesson.id] {
                // Clicking the shown lesson again keeps it shown: an empty
                // pane beside a list of lessons would say none was found.
                select(id);
            });
            column->addWidget(rowButton);
            m_rows[lesson.id] = rowButton;
        }
    }
    // Takes up the spare height, so the rows that a search leaves gather at the top instead of
    // spreading out.
    column->addStretch(1);
    // The scroll area becomes the list's owner. The layout has to be in place before this call, or
    // the list would not be shown.
    m_listArea->setWidget(list);
}

// Goes through all the headers and rows, not just the results, since those missing from the
// results have to be hidden.
void ZeltoGuideLibrary::updateSidebar(const std::vector<ZeltoGuideChapter>& chapters)
{
    const std::set<QString> viewed = viewedSet();
    std::set<QString> shownChapters;
    std::set<QString> shownLessons;
    for (const ZeltoGuideChapter& chapter : chapters) {
        shownChapters.insert(chapter.id);
        for (const ZeltoGuideLesson& lesson : chapter.lessons)
            shownLessons.insert(lesson.id);
    }
    for (const auto& [id, header] : m_headers)
        header->setVisible(shownChapters.count(id) > 0);
    for (const auto& [id, row] : m_rows) {
        // buildSidebar() puts nothing but LessonRow in this map, so the cast holds. Another kind
        // of row there would make it undefined behaviour.
        auto* lessonRow = static_cast<LessonRow*>(row);
        const bool isViewed = viewed.count(id) > 0;
        lessonRow->setViewed(isViewed);
        // Puts into words, for screen readers, what the row's symbol shows.
        lessonRow->setAccessibleDescription(isViewed ? QStringLiteral("Lección vista") : QString());
        // Without a selection the comparison is false for each row, so none stays highlighted.
        lessonRow->setChecked(m_state.selectedID == id);
        lessonRow->setVisible(shownLessons.count(id) > 0);
    }
}

// Looks the selected id up in the results to get the lesson together with its chapter. With no
// selection, or one that is not listed, the loops run out and the empty state is shown.
void ZeltoGuideLibrary::showDetail(const std::vector<ZeltoGuideChapter>& chapters)
{
    // Tests the query as typed, so one made only of spaces still offers the button although the
    // selection upkeep treats it as blank.
    m_clearSearch->setVisible(!m_state.query.isEmpty());
    const std::set<QString> viewed = viewedSet();
    for (const ZeltoGuideChapter& chapter : chapters)
        for (const ZeltoGuideLesson& lesson : chapter.lessons)
            if (m_state.selectedID == lesson.id) {
                // Rebuilt only when the lesson or its mark changes, so it
                // starts at the top for a new lesson and typing costs nothing.
                const std::pair<QString, bool> shown{lesson.id, viewed.count(lesson.id) > 0};
                // Marking the open lesson changes its pair from (id, false) to (id, true), which
                // rebuilds it with the opposite button. The widget check covers a pane that is
                // still empty.
                if (m_detailShown != shown || !m_detailArea->widget()) {
                    // Taken out and deleted later, because setWidget() would delete the old
                    // content at once, and a click on its mark button may still be running.
                    if (QWidget* old = m_detailArea->takeWidget())
                        old->deleteLater();
                    m_detailArea->setWidget(lessonDetail(lesson, chapter, viewed));
                    m_detailShown = shown;
                }
                m_pane->setCurrentWidget(m_detailArea);
                return;
            }
    if (QWidget* old = m_detailArea->takeWidget())
        old->deleteLater();
    // Forgets the lesson, so the next one found is built again, even if it is the same.
    m_detailShown.reset();
    m_pane->setCurrentWidget(m_emptyState);
}

// Builds the page without a parent; the caller hands it to the scroll area, which then owns it.
// The lesson and the chapter are needed only during the call.
QWidget* ZeltoGuideLibrary::lessonDetail(const ZeltoGuideLesson& lesson, const ZeltoGuideChapter& chapter,
                                         const std::set<QString>& viewed)
{
    const bool dark = ZeltoRegisterStyle::isDark(this);
    const QColor accent = ZeltoRegisterStyle::accent(dark);
    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(27, 27, 27, 27);
    auto* column = new QVBoxLayout;
    column->setSpacing(20);
    outer->addLayout(column, 1);
    outer->addStretch(0);
    // The limit includes the side margins: 550 for the text plus 27 on each side gives 604.
    content->setMaximumWidth(550 + 2 * 27);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    auto* chapterRow = new QHBoxLayout;
    chapterRow->setSpacing(6);
    auto* chapterIcon = new QLabel;
    chapterIcon->setPixmap(ZeltoCatalogSymbol::icon(chapter.symbol, 16, accent).pixmap(16, 16));
    chapterRow->addWidget(chapterIcon);
    QLabel* chapterTitle = plainLabel(chapter.title, ZeltoTextStyle::subheadline, QFont::DemiBold);
    chapterTitle->setStyleSheet(QStringLiteral("color: %1;").arg(ZeltoRegisterStyle::css(accent)));
    chapterRow->addWidget(chapterTitle);
    chapterRow->addStretch(1);
    header->addLayout(chapterRow);
    QLabel* title = plainLabel(lesson.title, ZeltoTextStyle::largeTitle, QFont::Bold);
    title->setWordWrap(true);
    ZeltoAccessibility::identify(title, QStringLiteral("zelto-guide-lesson-title"), lesson.title);
    header->addWidget(title);
    QLabel* summary = plainLabel(lesson.summary, ZeltoTextStyle::title3);
    summary->setObjectName(QStringLiteral("zelto-guide-lesson-summary"));
    summary->setWordWrap(true);
    summary->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(summary);
    column->addLayout(header);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(15);
    // Steps count from 0 here and from 1 on screen: the first gets the badge "1", "Paso 1" as its
    // accessible name and an object name ending in 1.
    for (qsizetype i = 0; i < lesson.steps.size(); ++i) {
        auto* stepRow = new QHBoxLayout;
        stepRow->setSpacing(12);
        QLabel* badge = plainLabel(QString::number(i + 1), ZeltoTextStyle::subheadline, QFont::DemiBold);
        // The style's 13 px radius is half of this side, which makes the badge a circle; the two
        // change together.
        badge->setFixedSize(26, 26);
        badge->setAlignment(Qt::AlignCenter);
        badge->setAccessibleName(QStringLiteral("Paso ") + QString::number(i + 1));
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 13px;")
                                 .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(dark)),
                                      ZeltoRegisterStyle::css(accent)));
        stepRow->addWidget(badge, 0, Qt::AlignTop);
        QLabel* text = plainLabel(lesson.steps.at(i), ZeltoTextStyle::body);
        text->setObjectName(QStringLiteral("zelto-guide-step-%1").arg(i + 1));
        text->setWordWrap(true);
        text->setContentsMargins(0, 3, 0, 0);
        stepRow->addWidget(text, 1);
        steps->addLayout(stepRow);
    }
    column->addLayout(steps);

    // Compared with the window's own mode, not the one browsed. A lesson found by browsing another
    // mode can be read in full, but it carries this note and gets no button to its section.
    if (!lesson.isAvailable(m_mode)) {
        auto* noteRow = new QHBoxLayout;
        noteRow->setSpacing(6);
        auto* noteIcon = new QLabel;
        noteIcon->setPixmap(ZeltoCatalogSymbol::icon(QStringLiteral("info.circle"), 14).pixmap(14, 14));
        noteRow->addWidget(noteIcon);
        QLabel* note = plainLabel(availabilityNote(lesson), ZeltoTextStyle::subheadline);
        note->setObjectName(QStringLiteral("zelto-guide-availability"));
        note->setWordWrap(true);
        note->setForegroundRole(QPalette::PlaceholderText);
        noteRow->addWidget(note, 1);
        column->addLayout(noteRow);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    // Both conditions are needed: a lesson may have no section, and one from another mode must not
    // lead this window to its section.
    if (lesson.section && lesson.isAvailable(m_mode)) {
        const ZeltoSection target = *lesson.section;
        auto* jump = new QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("arrow.forward")),
                                     QStringLiteral("Ir a ") + ZeltoSections::title(target));
        ZeltoAccessibility::identify(jump, QStringLiteral("zelto-guide-go-to-section"), jump->text());
        ZeltoRegisterStyle::makeProminent(jump);
        // The section is copied into the handler, since the lesson it comes from is gone by the
        // time of a click.
        connect(jump, &QPushButton::clicked, this, [this, target] {
            if (m_openSection)
                m_openSection(target);
        });
        actions->addWidget(jump);
    }
    // The button names what a click will do, the opposite of the present mark. It never changes
    // its own text; the whole page is rebuilt after the toggle.
    const bool isViewed = viewed.count(lesson.id) > 0;
    auto* mark = new QPushButton(
        ZeltoCatalogSymbol::icon(isViewed ? QStringLiteral("arrow.counterclockwise") : QStringLiteral("checkmark")),
        isViewed ? QStringLiteral("Marcar como pendiente") : QStringLiteral("Marcar como vista"));
    ZeltoAccessibility::identify(mark, QStringLiteral("zelto-guide-mark-viewed"), mark->text());
    // Captures a copy of the id, which must outlive the search results. The click leads back
    // through refresh() to the replacement of the page that holds this button.
    connect(mark, &QPushButton::clicked, this, [this, id = lesson.id] { toggleViewed(id); });
    actions->addWidget(mark);
    actions->addStretch(1);
    column->addLayout(actions);
    // Keeps a short lesson at the top of the pane rather than stretched over its height.
    column->addStretch(1);
    return content;
}
