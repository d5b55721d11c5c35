/*
 * Drives the small widgets and the request value of the directory screens directly, with no
 * service behind them. Each widget gets a callback that writes into a local variable, and the
 * tests compare that record with what was clicked or typed. The variables are declared before the
 * widgets, so they outlive the callbacks that refer to them.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "connected/directory/screen/ZeltoConnectedDirectoryFailure.h"
#include "connected/directory/screen/ZeltoConnectedDirectoryPagination.h"
#include "connected/directory/screen/ZeltoConnectedDirectoryRequest.h"
#include "connected/directory/screen/ZeltoConnectedDirectorySearch.h"
#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"

namespace {

TEST(DirectoryControls, ThePageNavigatorOnlyAsks)
{
    QList<int64_t> asked;
    ZeltoConnectedDirectoryPagination pages([&](int64_t page) { asked << page; });
    struct Case {
        const char* name;
        int64_t page;
        int64_t count;
        bool disabled;
        bool previous;
        bool next;
        const char* caption;
    };
    // Previous is on when the page is above 1 and next when it is below the count, unless
    // `disabled` turns both off. Page 3 of 2 therefore still offers the way back. One widget
    // serves all rows, so `show()` has to set both buttons anew each time.
    const Case cases[] = {
        {"1 of 1", 1, 1, false, false, false, "Página 1 de 1"},
        {"1 of 0", 1, 0, false, false, false, "Página 1 de 0"},
        {"3 of 5", 3, 5, false, true, true, "Página 3 de 5"},
        {"5 of 5", 5, 5, false, true, false, "Página 5 de 5"},
        {"3 of 5 while loading", 3, 5, true, false, false, "Página 3 de 5"},
        {"3 of 2", 3, 2, false, true, false, "Página 3 de 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pages.show(c.page, c.count, c.disabled);
        EXPECT_EQ(pages.caption()->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(pages.previous()->isEnabled(), c.previous);
        EXPECT_EQ(pages.next()->isEnabled(), c.next);
    }
    pages.show(3, 5, false);
    pages.next()->click();
    pages.previous()->click();
    // Both clicks count from the shown page 3, giving 3+1=4 and 3-1=2. Had the first click moved
    // the widget to 4, the second would have asked for 3.
    EXPECT_EQ(asked, (QList<int64_t>{4, 2}));
    EXPECT_EQ(pages.caption()->text(), QStringLiteral("Página 3 de 5")) << "the owner decides the page";
}

TEST(DirectoryControls, TheSearchBarHandsOverTrimmedTextOnlyWhenSubmitted)
{
    QStringList searched;
    QWidget window;
    auto* bar = new ZeltoConnectedDirectorySearch("Buscar", "zelto-test-search", [&](const QString& q) { searched << q; },
                                                  &window);
    window.resize(500, 60);
    // `isVisible()` is true only when the parents are shown as well, so the checks of the clear
    // button need the window shown.
    window.show();
    QLineEdit* field = ScreenTest::named<QLineEdit>(window, "zelto-test-search");
    ASSERT_EQ(field, bar->field());
    ScreenTest::type(field, "  abc ");
    EXPECT_TRUE(searched.isEmpty()) << "typing searches nothing";
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(searched, QStringList{"abc"});
    EXPECT_EQ(field->text(), QStringLiteral("  abc ")) << "the field keeps what was typed";

    field->setText("   ");
    EXPECT_TRUE(bar->clear()->isVisible()) << "blanks count as text";
    bar->submitButton()->click();
    bar->clear()->click();
    // `click()` also works on a hidden button, so the second clear still hands over an empty
    // search. With the submitted blanks, which trim to "", that makes three empty entries after
    // "abc".
    bar->clear()->click();
    EXPECT_EQ(searched, (QStringList{"abc", "", "", ""}));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(bar->clear()->isVisible());
    EXPECT_EQ(LayoutCheck::faults(window), QStringList());
}

TEST(DirectoryControls, RequestsAreNewEachTime)
{
    const ZeltoConnectedDirectoryRequest first{"ana", 2};
    const ZeltoConnectedDirectoryRequest second{"ana", 2};
    EXPECT_NE(first, second);
    EXPECT_NE(first.renewed(), first);
    EXPECT_EQ(first.renewed().query, "ana");
    EXPECT_EQ(first.renewed().page, 2);
    // What a running load keeps is still the current request; the same id
    // with another query or page is not.
    const ZeltoConnectedDirectoryRequest kept = first;
    EXPECT_EQ(kept, first);
    // Sharing `first.id` leaves the page, and below it the capital letter, as the only difference.
    EXPECT_NE((ZeltoConnectedDirectoryRequest{"ana", 3, first.id}), first);
    EXPECT_NE((ZeltoConnectedDirectoryRequest{"Ana", 2, first.id}), first);
}

TEST(DirectoryControls, TheFailurePanelRetries)
{
    int retries = 0;
    ZeltoConnectedDirectoryFailure panel("No se pudo consultar a los clientes", "Sin conexión.", [&] { ++retries; });
    panel.resize(400, 300);
    panel.show();
    panel.retryButton()->click();
    EXPECT_EQ(retries, 1);
    QStringList texts;
    for (QLabel* label : panel.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("No se pudo consultar a los clientes"));
    EXPECT_TRUE(texts.contains("Sin conexión."));
}

}  // namespace
