/*
 * Checks a tab strip that represents thousands of names with a small set of real buttons around
 * the visible part of a scroll area. TabRow hosts the strip, records what its callback reports and
 * reads back the buttons that exist at the moment. The tests scroll, press, focus and rename tabs,
 * then look at which buttons remain, where they stand and whether they were painted again. Buttons
 * come and go with scrolling and new names, so pointers kept across such steps are held in
 * QPointer, which turns null when the button is destroyed.
 */
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "local/ZeltoCatalogTabStrip.h"
#include "ui/ScreenTestSupport.h"

namespace {

using namespace ScreenTest;

// Numbering starts at 0, so names[n] is "Línea n".
QStringList lines(int count)
{
    QStringList names;
    for (int number = 0; number < count; ++number)
        names << QStringLiteral("Línea %1").arg(number);
    return names;
}

// A row of tabs as the catalog shows it, 400 points wide.
struct TabRow {
    QScrollArea area;
    std::vector<std::optional<QString>> chosen;
    ZeltoCatalogTabStrip* strip = nullptr;

    TabRow()
    {
        area.setWidgetResizable(true);
        // Hiding the scroll bars does not disable them: scrollTo still moves the row by setting
        // the horizontal bar's value.
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setFrameShape(QFrame::NoFrame);
        area.resize(400, 33);
        // The callback captures this and appends to chosen, so the recorder must stay at one
        // address. An empty optional stands for the "Todas" tab.
        strip = new ZeltoCatalogTabStrip(&area, QStringLiteral("Todas"),
                                         [this](const std::optional<QString>& name) { chosen.push_back(name); });
        area.show();
    }

    std::vector<QPushButton*> buttons() const
    {
        drain();
        // The list is read anew on each call and the tests take it as running from left to right,
        // with front() as the leftmost button.
        const QList<QPushButton*> made = strip->findChildren<QPushButton*>();
        return {made.begin(), made.end()};
    }

    // What each button shows and where: the title (chosen in brackets),
    // its left edge and its width.
    QStringList drawn() const
    {
        // A chosen tab at 120 that is 60 wide reads "[Línea 3]@120+60", so one list comparison
        // covers title, choice, place and size.
        QStringList shown;
        for (QPushButton* tab : buttons())
            shown << QStringLiteral("%1@%2+%3")
                         .arg(tab->isChecked() ? QStringLiteral("[%1]").arg(tab->text()) : tab->text())
                         .arg(tab->x())
                         .arg(tab->width());
        return shown;
    }

    void scrollTo(int left)
    {
        area.horizontalScrollBar()->setValue(left);
        drain();
    }
};

TEST(ZeltoCatalogTabStripTest, OnlyTheTabsInSightAndAScreenOnEitherSideAreButtons)
{
    TabRow row;
    const QStringList names = lines(5'000);
    row.strip->setTabs(names, std::nullopt);

    std::vector<QPushButton*> made = row.buttons();
    ASSERT_GE(made.size(), 2u);
    // The row has 5,001 tabs counting "Todas", so a limit of 60 shows that buttons are made for a
    // small part of it.
    EXPECT_LT(made.size(), 60u);
    EXPECT_EQ(made.front()->text(), QStringLiteral("Todas"));
    EXPECT_TRUE(made.front()->isChecked());
    for (size_t at = 1; at < made.size(); ++at) {
        SCOPED_TRACE(at);
        // Button 0 is "Todas", which shifts the names by one: button 3 shows names[2].
        EXPECT_EQ(made[at]->text(), names[qsizetype(at) - 1]);
        EXPECT_FALSE(made[at]->isChecked());
        // Side by side, five points apart, each wide enough for its title.
        EXPECT_EQ(made[at]->x(), made[at - 1]->x() + made[at - 1]->width() + 5);
        // These tabs are not chosen, yet each must have room for its title in the heavier weight
        // plus 20 points.
        QFont heavier = made[at]->font();
        heavier.setWeight(QFont::DemiBold);
        EXPECT_LE(QFontMetrics(heavier).horizontalAdvance(made[at]->text()) + 20, made[at]->width());
    }
    // The view covers 400 points and a further screen reaches 800. The last button must end at 600
    // or later, which leaves 200 points of leeway.
    EXPECT_GE(made.back()->x() + made.back()->width(), 2 * 400 - 200);
    // The strip is as wide as the whole row although few buttons exist, which is what gives the
    // scroll area its full range.
    EXPECT_GT(row.strip->width(), 100 * 400);
}

TEST(ZeltoCatalogTabStripTest, ScrollingMakesTheTabsThatComeNearAndThePressedOneIsChosen)
{
    const QStringList names = lines(5'000);
    // A name whose tab is in sight halfway along the row.
    QString halfway;
    {
        // Tab widths depend on the font, so a separate row is scrolled to find which name lies at
        // the middle instead of assuming a number.
        TabRow probe;
        probe.strip->setTabs(names, std::nullopt);
        probe.scrollTo(probe.strip->width() / 2);
        for (QPushButton* tab : probe.buttons())
            if (tab->x() >= probe.strip->width() / 2 && halfway.isEmpty())
                halfway = tab->text();
    }
    ASSERT_FALSE(halfway.isEmpty());

    TabRow row;
    row.strip->setTabs(names, halfway);
    const QPointer<QPushButton> first = row.buttons().front();
    // The keyboard is elsewhere (a tab that holds it stays a button).
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    row.scrollTo(row.strip->width() / 2);
    QPushButton* chosen = nullptr;
    for (QPushButton* tab : row.buttons()) {
        EXPECT_NE(tab->text(), QStringLiteral("Todas"));
        if (tab->text() == halfway)
            chosen = tab;
        else
            EXPECT_FALSE(tab->isChecked()) << tab->text().toStdString();
    }
    EXPECT_TRUE(first.isNull()) << "a tab far out of sight stayed a button";
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isChecked());
    chosen->click();
    // Exactly one entry means that setTabs and scrolling reported nothing by themselves, and that
    // pressing a tab already chosen still reports it.
    EXPECT_EQ(row.chosen, (std::vector<std::optional<QString>>{halfway}));

    row.scrollTo(0);
    EXPECT_EQ(row.buttons().front()->text(), QStringLiteral("Todas"));
    // The "Todas" button made on the way back must take its unchecked state from the current
    // choice, which is still the name halfway along.
    EXPECT_FALSE(row.buttons().front()->isChecked());
    row.buttons().front()->click();
    EXPECT_EQ(row.chosen.back(), std::nullopt);
}

// Taking the button of the focused tab away would hand the focus to
// another tab, which the scroll area would bring back into sight.
TEST(ZeltoCatalogTabStripTest, TheFocusedTabStaysAButtonAndTheScrollStaysWhereItWent)
{
    TabRow row;
    row.strip->setTabs(lines(5'000), std::nullopt);
    const QPointer<QPushButton> focused = row.buttons()[3];
    focused->setFocus();
    // Half the width is well inside the scroll range, so the bar does not clamp the value and the
    // check for equality below is exact.
    const int far = row.strip->width() / 2;

    row.scrollTo(far);
    EXPECT_EQ(row.area.horizontalScrollBar()->value(), far);
    ASSERT_FALSE(focused.isNull());
    EXPECT_EQ(focused->text(), QStringLiteral("Línea 2"));
    EXPECT_TRUE(focused->hasFocus());

    // Its name gone, it goes too.
    row.strip->setTabs(lines(2), std::nullopt);
    drain();
    EXPECT_TRUE(focused.isNull());
}

// A change of names keeps the buttons of the names that stay and leaves
// the row as a strip made for the new names draws it.
TEST(ZeltoCatalogTabStripTest, ChangedNamesDrawAsAFreshStripDrawsThem)
{
    struct Case {
        const char* name;
        QStringList names;
    };
    const QStringList start = lines(40);
    QStringList wider = start;
    wider[2] = QStringLiteral("Línea 2 con un nombre mucho más largo");
    QStringList fewer = start;
    fewer.removeAt(1);
    // After the first removal, index 5 holds "Línea 6", so the names gone are "Línea 1" and "Línea
    // 6". "Línea 3", the chosen one, stays.
    fewer.removeAt(5);
    QStringList more = start;
    more.insert(0, QStringLiteral("Abarrotes"));
    // With "Abarrotes" in front, index 10 lies between "Línea 8" and "Línea 9".
    more.insert(10, QStringLiteral("Línea 9 bis"));
    const Case cases[] = {
        {"the same names", start},
        {"a name made longer", wider},
        {"two names gone", fewer},
        {"names come before and among the others", more},
        {"every name but one gone", {QStringLiteral("Única")}},
        {"a much longer list", lines(3'000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabRow changed;
        changed.strip->setTabs(start, QStringLiteral("Línea 3"));
        QPointer<QPushButton> kept;
        for (QPushButton* tab : changed.buttons())
            if (tab->text() == QStringLiteral("Línea 3"))
                kept = tab;
        changed.strip->setTabs(c.names, QStringLiteral("Línea 3"));

        TabRow fresh;
        fresh.strip->setTabs(c.names, QStringLiteral("Línea 3"));
        EXPECT_EQ(changed.drawn(), fresh.drawn());
        EXPECT_EQ(changed.strip->width(), fresh.strip->width());
        // One case drops the chosen name altogether. There the drawing is still compared, but no
        // button is expected to survive.
        if (c.names.contains(QStringLiteral("Línea 3"))) {
            EXPECT_FALSE(kept.isNull()) << "the tab of a name that stayed was made again";
        }
    }
}

// A tab row grows and shrinks with every name a store change adds or
// removes; the tabs that stay where they were are not drawn again.
TEST(ZeltoCatalogTabStripTest, OnlyTabsThatMovedAreDrawnAgain)
{
    struct PaintCount : QObject {
        int tabs = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && qobject_cast<QPushButton*>(watched))
                ++tabs;
            // Returning false lets the event go on to its button, so counting does not alter the
            // painting.
            return false;
        }
    };
    struct Case {
        const char* name;
        QStringList names;
        bool redrawn;
    };
    const QStringList start = lines(40);
    const Case cases[] = {
        {"a name added past sight", start + QStringList{QStringLiteral("Línea nueva")}, false},
        {"the last name gone", start.mid(0, 39), false},
        {"a name added before the others", QStringList{QStringLiteral("Abarrotes")} + start, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabRow row;
        row.strip->setTabs(start, std::nullopt);
        // The first paint has to be over before the filter is installed, or it would be counted as
        // a redraw.
        drain();
        PaintCount painted;
        qApp->installEventFilter(&painted);
        row.strip->setTabs(c.names, std::nullopt);
        drain();
        qApp->removeEventFilter(&painted);
        // Only whether any tab was painted is compared, as the number of paint events is not
        // fixed. A name put first shifts every named tab to the right, so there painting is
        // expected.
        EXPECT_EQ(painted.tabs > 0, c.redrawn) << painted.tabs;
    }
}

}  // namespace
