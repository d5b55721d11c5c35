/*
 * Pins the contents of the guide's catalogue: how many lessons and chapters each mode and section
 * has, the form of ids, steps and keywords, and the wording of keys. Some tests read
 * ZeltoGuideCatalog directly, while the mode counts go through ZeltoGuideSearch with an empty
 * query. The totals are literal, so adding or removing a lesson means updating them here.
 */
#include <map>
#include <set>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "support/guide/ZeltoGuideCatalog.h"
#include "support/guide/ZeltoGuideSearch.h"

namespace {

// Flattens the chapters in catalogue order. The pointers refer to the catalogue's own lessons, so
// chapters() has to return storage that outlives this call.
std::vector<const ZeltoGuideLesson*> allLessons()
{
    std::vector<const ZeltoGuideLesson*> lessons;
    for (const ZeltoGuideChapter& chapter : ZeltoGuideCatalog::chapters())
        for (const ZeltoGuideLesson& lesson : chapter.lessons)
            lessons.push_back(&lesson);
    return lessons;
}

TEST(ZeltoGuideCatalogTest, ModesViewAsTheCatalogueCountsThem)
{
    struct Case {
        const char* name;
        ZeltoGuideMode mode;
        size_t lessons;
        size_t chapters;
    };
    const Case cases[] = {
        {"demonstration", ZeltoGuideMode::demonstration, 37, 9},
        {"local", ZeltoGuideMode::local, 35, 9},
        {"connected", ZeltoGuideMode::connected, 54, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = ZeltoGuideSearch::chapters(c.mode, QString());
        size_t lessons = 0;
        for (const ZeltoGuideChapter& chapter : view)
            lessons += chapter.lessons.size();
        EXPECT_EQ(lessons, c.lessons);
        EXPECT_EQ(view.size(), c.chapters);
        const bool hasIntegrations =
            std::any_of(view.begin(), view.end(), [](const ZeltoGuideChapter& ch) { return ch.id == "integrations"; });
        // Compares two booleans, so it fails both when the connected mode lacks the chapter and
        // when another mode shows it.
        EXPECT_EQ(hasIntegrations, c.mode == ZeltoGuideMode::connected);
    }
    const auto local = ZeltoGuideSearch::chapters(ZeltoGuideMode::local, QString());
    // An assertion that stops the test, since the next line reads the first lesson.
    ASSERT_EQ(local.front().lessons.size(), 1u);
    EXPECT_EQ(local.front().lessons.front().id, "workspace.choose-mode");
}

TEST(ZeltoGuideCatalogTest, SectionsCountAsTabulated)
{
    // Lessons without a section are counted under nullopt, which is a valid key of the map.
    std::map<std::optional<ZeltoSection>, int> counts;
    for (const ZeltoGuideLesson* lesson : allLessons())
        ++counts[lesson->section];
    struct Case {
        const char* name;
        std::optional<ZeltoSection> section;
        int lessons;
    };
    const Case cases[] = {
        {"register", ZeltoSection::register_, 21}, {"sales", ZeltoSection::sales, 5},
        {"cash", ZeltoSection::cash, 5},           {"inventory", ZeltoSection::inventory, 6},
        {"customers", ZeltoSection::customers, 3}, {"support", ZeltoSection::support, 2},
        {"none", std::nullopt, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(counts[c.section], c.lessons);
    }
    // The rows above add up to this number (21 + 5 + 5 + 6 + 3 + 2 + 15 = 57), so a lesson in a
    // section not listed would show up as a mismatch.
    EXPECT_EQ(allLessons().size(), 57u);
    EXPECT_EQ(ZeltoGuideCatalog::chapters().size(), 10u);
}

TEST(ZeltoGuideCatalogTest, EveryLessonKeepsItsShape)
{
    // Two parts joined by one dot, each of lowercase words separated by single hyphens:
    // "workspace.choose-mode" fits, while a digit, a capital or a second dot does not.
    const QRegularExpression idForm(QStringLiteral("^[a-z]+(-[a-z]+)*\\.[a-z]+(-[a-z]+)*$"));
    std::set<QString> ids;
    std::set<QString> chapterIds;
    for (const ZeltoGuideChapter& chapter : ZeltoGuideCatalog::chapters()) {
        EXPECT_TRUE(chapterIds.insert(chapter.id).second) << chapter.id.toStdString();
        EXPECT_FALSE(chapter.lessons.empty());
        for (const ZeltoGuideLesson& lesson : chapter.lessons) {
            SCOPED_TRACE(lesson.id.toStdString());
            EXPECT_TRUE(ids.insert(lesson.id).second);
            EXPECT_TRUE(idForm.match(lesson.id).hasMatch());
            // Three steps is the rule, with two lessons named as exceptions.
            const qsizetype expectedSteps =
                lesson.id == "inventory.new-item" ? 4 : lesson.id == "support.find-help" ? 2 : 3;
            EXPECT_EQ(lesson.steps.size(), expectedSteps);
            EXPECT_GE(lesson.keywords.size(), 3);
            EXPECT_LE(lesson.keywords.size(), 9);
            for (const QString& keyword : lesson.keywords)
                EXPECT_EQ(keyword, keyword.toLower()) << keyword.toStdString();
            ASSERT_FALSE(lesson.modes.empty());
            // Strictly ascending by enumerator value, which rules out repeated modes as well as a
            // wrong order.
            for (size_t i = 1; i < lesson.modes.size(); ++i)
                EXPECT_LT(int(lesson.modes[i - 1]), int(lesson.modes[i]));
            EXPECT_FALSE(lesson.summary.isEmpty());
            // The desktop names its own keys and computer.
            const QString text = lesson.summary + lesson.steps.join(' ') + lesson.keywords.join(' ');
            EXPECT_FALSE(text.contains(QStringLiteral("⌘")));
            EXPECT_FALSE(text.contains(QStringLiteral("⇧")));
            EXPECT_FALSE(text.contains(QStringLiteral("Mac ")));
        }
    }
}

// A lesson names its keys as the program names them everywhere, its
// shortcuts sheet included ("Ctrl Mayús P", "Intro"), never as another
// keyboard or system does.
TEST(ZeltoGuideCatalogTest, EveryLessonNamesItsKeysAsTheProgramDoes)
{
    // The plus sign is part of the pattern, so "Ctrl+K" is refused and "Ctrl K" passes. Matching
    // is case-sensitive, and any curly brace is refused too.
    static const QRegularExpression foreign(QStringLiteral("Ctrl\\+|Shift|Alt\\+|⌘|⇧|Cmd|Comando|Retorno|[{}]"));
    std::map<QString, QStringList> steps;
    for (const ZeltoGuideLesson* lesson : allLessons()) {
        steps[lesson->id] = lesson->steps;
        for (const QString& text : QStringList{lesson->title, lesson->summary} + lesson->steps)
            EXPECT_FALSE(foreign.match(text).hasMatch()) << lesson->id.toStdString() << ": " << text.toStdString();
    }
    // Index 1 is the second step. If the lesson were missing, the map would give an empty list and
    // value() an empty string, so the comparison fails without reading out of range.
    EXPECT_EQ(steps[QStringLiteral("register.quick-number")].value(1),
              QStringLiteral("En Vender, presiona Ctrl K o pulsa Agregar por número. Escribe el número asignado y presiona "
                             "Intro."));
    EXPECT_TRUE(steps[QStringLiteral("settings.appearance-and-shortcuts")].value(2).endsWith(
        QStringLiteral("usa Ctrl F para buscar, Ctrl K para un número rápido y Ctrl Mayús P para pausar la orden.")));
}

// The raw text must match in full: a capital letter, a leading space or an empty text gives no
// mode, with neither trimming nor a default.
TEST(ZeltoGuideCatalogTest, ModesComeOnlyFromTheirExactRawValues)
{
    struct Case {
        const char* name;
        const char* raw;
        std::optional<ZeltoGuideMode> mode;
    };
    const Case cases[] = {
        {"demonstration", "demonstration", ZeltoGuideMode::demonstration},
        {"local", "local", ZeltoGuideMode::local},
        {"connected", "connected", ZeltoGuideMode::connected},
        {"capital", "Local", std::nullopt},
        {"leading space", " local", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoGuideModes::fromRaw(c.raw), c.mode);
    }
    EXPECT_EQ(ZeltoGuideModes::title(ZeltoGuideMode::local), "Zelto Ondravel");
}

}  // namespace
