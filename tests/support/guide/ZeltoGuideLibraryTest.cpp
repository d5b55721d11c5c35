/*
 * Drives the lesson library through its widgets, found by object name, and checks the selection,
 * search, availability note, jump and viewed marks that result. The fixture opens a library on a
 * shared in-memory store and records its jump callbacks; its helpers type, browse and pick, then
 * let events settle where the pane must catch up. Expectations are read from the library's state,
 * from the visible widgets and from the text left in the store. The last test goes through a whole
 * sheet instead, since the choice of key for the marks is made above the library.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ZeltoSettings.h"
#include "support/guide/GuideTestSupport.h"
#include "support/guide/ZeltoGuideLibrary.h"
#include "support/guide/ZeltoGuideSheet.h"

using GuideTest::named;
using GuideTest::press;

namespace {

// Holds the viewed lesson ids as one string, separated by newlines.
const QString kViewed = QStringLiteral("zelto.guide.viewed.v1");

// The store is declared before the library, so at teardown the library is destroyed first and
// never outlives the settings it was given.
class LibraryTest : public ::testing::Test {
protected:
    ZeltoMemorySettingsStore settings;
    std::unique_ptr<ZeltoGuideLibrary> library;
    std::vector<ZeltoSection> jumps;
    int repeats = 0;

    // Replaces any library opened earlier in the test, while settings and jumps carry over. Marks
    // and recorded jumps therefore add up across calls within one test, but not between tests, as
    // each gets a new fixture.
    ZeltoGuideLibrary& open(ZeltoGuideMode mode, ZeltoSection section)
    {
        library = std::make_unique<ZeltoGuideLibrary>(
            mode, section, settings, kViewed, [this](ZeltoSection s) { jumps.push_back(s); }, [this] { ++repeats; });
        library->resize(1024, 700);
        library->show();
        GuideTest::drain();
        return *library;
    }
    void type(const QString& query)
    {
        named<QLineEdit>(*library, QStringLiteral("zelto-guide-search"))->setText(query);
        GuideTest::drain();
    }
    void browse(ZeltoGuideMode mode)
    {
        // Uses the enum value as the row index, so the picker must list the modes in the order of
        // ZeltoGuideMode.
        named<QComboBox>(*library, QStringLiteral("zelto-guide-mode"))->setCurrentIndex(int(mode));
        GuideTest::drain();
    }
    bool pick(const QString& id) { return press(*library, QStringLiteral("zelto-guide-lesson-") + id); }
    QString shownTitle() const { return GuideTest::text(*library, QStringLiteral("zelto-guide-lesson-title")); }
};

TEST_F(LibraryTest, SelectionFollowsTheUpkeepRules)
{
    struct Case {
        const char* name;
        ZeltoSection section;
        QString query;
        std::optional<ZeltoGuideMode> switchTo;
        QString picked;
        // Empty means that no lesson is selected and the empty state must be on show.
        std::optional<QString> selected;
    };
    // Starting in demonstration, inventory.search survives the switch to local because it is
    // listed there too. workspace.demo-roles is not, so the selection falls back to
    // cash.open-shift, the same lesson that opening from Caja gives. A query works alike: "sku"
    // moves the selection from the Caja lesson to register.add-items, and "cfdi" leaves none.
    const Case cases[] = {
        {"opened from Caja", ZeltoSection::cash, {}, {}, {}, QStringLiteral("cash.open-shift")},
        {"opened from Ayuda", ZeltoSection::support, {}, {}, {}, QStringLiteral("workspace.choose-mode")},
        {"opened from Caja with a query", ZeltoSection::cash, QStringLiteral("sku"), {}, {},
         QStringLiteral("register.add-items")},
        {"picker keeps a lesson still listed", ZeltoSection::register_, {}, ZeltoGuideMode::local,
         QStringLiteral("inventory.search"), QStringLiteral("inventory.search")},
        {"picker loses a lesson no longer listed", ZeltoSection::cash, {}, ZeltoGuideMode::local,
         QStringLiteral("workspace.demo-roles"), QStringLiteral("cash.open-shift")},
        {"a query found nowhere in the mode", ZeltoSection::cash, QStringLiteral("cfdi"), {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(ZeltoGuideMode::demonstration, c.section);
        // The pick must come before the query and the mode switch, since the rows test what those
        // do to a selection already made.
        if (!c.picked.isEmpty()) {
            ASSERT_TRUE(pick(c.picked));
        }
        if (!c.query.isEmpty())
            type(c.query);
        if (c.switchTo)
            browse(*c.switchTo);
        EXPECT_EQ(library->state().selectedID, c.selected);
        // Ties the empty pane to the selection in both directions: shown when nothing is selected,
        // hidden otherwise.
        EXPECT_EQ(GuideTest::shows(*library, QStringLiteral("zelto-guide-empty")), !c.selected);
    }
}

// The lesson shown stays shown when its row is clicked again: the pane never
// says "No encontramos lecciones" beside the lessons it lists.
TEST_F(LibraryTest, ClickingTheShownLessonAgainKeepsItShown)
{
    open(ZeltoGuideMode::demonstration, ZeltoSection::sales);
    EXPECT_EQ(library->state().selectedID, QStringLiteral("sales.receipts"));
    ASSERT_TRUE(pick(QStringLiteral("sales.receipts")));
    EXPECT_EQ(library->state().selectedID, QStringLiteral("sales.receipts"));
    EXPECT_FALSE(GuideTest::shows(*library, QStringLiteral("zelto-guide-empty")));
    EXPECT_EQ(shownTitle(), QStringLiteral("Buscar una venta y reimprimir su comprobante"));
    // A checkable button can turn itself off on a second click, so the row's own checked state is
    // tested besides the library's selection.
    EXPECT_TRUE(named<QAbstractButton>(*library, QStringLiteral("zelto-guide-lesson-sales.receipts"))->isChecked());
    // Another row shows its own lesson.
    ASSERT_TRUE(pick(QStringLiteral("workspace.demo-roles")));
    EXPECT_EQ(library->state().selectedID, QStringLiteral("workspace.demo-roles"));
    EXPECT_FALSE(GuideTest::shows(*library, QStringLiteral("zelto-guide-empty")));
}

TEST_F(LibraryTest, EmptyStateOffersToClearTheSearch)
{
    open(ZeltoGuideMode::demonstration, ZeltoSection::register_);
    // Demonstration has no lesson for this word, which brings up the empty state and with it the
    // button pressed below.
    type(QStringLiteral("cfdi"));
    EXPECT_TRUE(GuideTest::shows(*library, QStringLiteral("zelto-guide-empty")));
    ASSERT_TRUE(press(*library, QStringLiteral("zelto-guide-clear-search")));
    EXPECT_EQ(library->state().query, QString());
    // Clearing the query must also select a lesson again; an emptied search box with nothing
    // selected would leave the pane blank beside a full list.
    EXPECT_EQ(library->state().selectedID, QStringLiteral("workspace.demo-roles"));
}

TEST_F(LibraryTest, AvailabilityNoteAndJumpFollowTheRegistersMode)
{
    struct Case {
        const char* name;
        ZeltoGuideMode mode;
        // The mode picked for browsing, which may differ from the mode the library was opened
        // with. The note and the jump are judged against the latter.
        std::optional<ZeltoGuideMode> browseMode;
        QString lesson;
        QString note;
        QString jump;
    };
    // In the first row a connected register browses demonstration and picks register.notes-date:
    // the note names the modes that have it and no jump is offered. In the last, a local register
    // browses demonstration too, but customers.directory is also available locally, so there is no
    // note and the jump stays.
    const Case cases[] = {
        {"another mode's lesson", ZeltoGuideMode::connected, ZeltoGuideMode::demonstration,
         QStringLiteral("register.notes-date"), QStringLiteral("Disponible en Demostración y Zelto Ondravel"), {}},
        {"available lesson with a section", ZeltoGuideMode::demonstration, {}, QStringLiteral("cash.movements"), {},
         QStringLiteral("Ir a Caja")},
        {"available lesson without a section", ZeltoGuideMode::demonstration, {}, QStringLiteral("settings.printer"),
         {}, {}},
        {"available in both modes", ZeltoGuideMode::local, ZeltoGuideMode::demonstration,
         QStringLiteral("customers.directory"), {}, QStringLiteral("Ir a Clientes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.mode, ZeltoSection::register_);
        if (c.browseMode)
            browse(*c.browseMode);
        ASSERT_TRUE(pick(c.lesson));
        EXPECT_EQ(GuideTest::text(*library, QStringLiteral("zelto-guide-availability")), c.note);
        auto* jump = named<QPushButton>(*library, QStringLiteral("zelto-guide-go-to-section"));
        // A missing button counts as an empty label, so rows with an empty jump require that there
        // is no button or that it has no text.
        EXPECT_EQ(jump ? jump->text() : QString(), c.jump);
    }
    open(ZeltoGuideMode::demonstration, ZeltoSection::register_);
    ASSERT_TRUE(pick(QStringLiteral("cash.movements")));
    ASSERT_TRUE(press(*library, QStringLiteral("zelto-guide-go-to-section")));
    // The rows above never press the jump button, so the record must hold exactly this one.
    EXPECT_EQ(jumps, std::vector<ZeltoSection>{ZeltoSection::cash});
    // Jumping marks nothing.
    EXPECT_EQ(library->viewedText(), QString());
}

TEST_F(LibraryTest, MarksStoreSortedIdsAndKeepUnknownOnes)
{
    open(ZeltoGuideMode::demonstration, ZeltoSection::register_);
    // Marked in the reverse of alphabetical order, so the stored text can match only if the ids
    // are sorted on writing.
    ASSERT_TRUE(pick(QStringLiteral("workspace.choose-mode")));
    ASSERT_TRUE(press(*library, QStringLiteral("zelto-guide-mark-viewed")));
    ASSERT_TRUE(pick(QStringLiteral("register.add-items")));
    ASSERT_TRUE(press(*library, QStringLiteral("zelto-guide-mark-viewed")));
    EXPECT_EQ(settings.stringValue(kViewed), QStringLiteral("register.add-items\nworkspace.choose-mode"));
    auto* row = named<QAbstractButton>(*library, QStringLiteral("zelto-guide-lesson-register.add-items"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleDescription(), QStringLiteral("Lección vista"));
    EXPECT_EQ(named<QPushButton>(*library, QStringLiteral("zelto-guide-mark-viewed"))->text(),
              QStringLiteral("Marcar como pendiente"));

    // Changes the store behind the open library. The next press must work from this text, not from
    // marks remembered earlier, or old.lesson would be lost.
    settings.setValue(kViewed, QStringLiteral("old.lesson\nregister.add-items\nworkspace.choose-mode"));
    ASSERT_TRUE(pick(QStringLiteral("workspace.choose-mode")));
    // The lesson is already marked, so the same button now takes the mark away: three ids become
    // two, and the one this catalogue does not know stays.
    ASSERT_TRUE(press(*library, QStringLiteral("zelto-guide-mark-viewed")));
    EXPECT_EQ(settings.stringValue(kViewed), QStringLiteral("old.lesson\nregister.add-items"));
}

TEST_F(LibraryTest, UITestingKeepsMarksUnderTheirOwnKey)
{
    settings.setValue(kViewed, QStringLiteral("register.add-items"));
    // The true argument turns on UI testing, which moves the marks to a separate key.
    ZeltoGuideSheet sheet(ZeltoGuideMode::demonstration, ZeltoSection::register_, ZeltoGuideScreen::library, settings,
                          true, [](std::optional<ZeltoSection>) {});
    sheet.show();
    GuideTest::drain();
    auto* row = named<QAbstractButton>(sheet, QStringLiteral("zelto-guide-lesson-register.add-items"));
    ASSERT_NE(row, nullptr);
    // The lesson is marked under the ordinary key, yet its row must not say so here.
    EXPECT_EQ(row->accessibleDescription(), QString());
    ASSERT_TRUE(press(sheet, QStringLiteral("zelto-guide-lesson-register.add-items")));
    // Had the sheet started from the ordinary marks, this press would remove the mark instead of
    // adding it.
    ASSERT_TRUE(press(sheet, QStringLiteral("zelto-guide-mark-viewed")));
    EXPECT_EQ(settings.stringValue(QStringLiteral("zelto.ui-testing.guide.viewed.v1")),
              QStringLiteral("register.add-items"));
    EXPECT_EQ(settings.stringValue(kViewed), QStringLiteral("register.add-items"));
}

}  // namespace
