/*
 * Drives the help view with a fake loader in place of the network and checks what it asks for and
 * what it then shows. Loads gives the view a coroutine that notes the route and query, then
 * answers with the JSON set beforehand, at once or when the test opens a gate. The tests find
 * widgets by object name, act on them, turn the event loop so that waiting coroutines go on, and
 * compare requests and visible widgets. Loads is declared before the view and outlives it, because
 * the loader points back to it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "support/LayoutCheck.h"
#include "support/help/ZeltoConnectedSupportView.h"

namespace {

// The help centre and contact replies, answered at once or held until the
// test lets them through.
struct Loads {
    QByteArray help = R"({"categories":[],"articles":[]})";
    QByteArray contact = R"({"email":"soporte@quembino.example","hours":"9 a 18 h"})";
    std::vector<std::pair<ZeltoConnectedSupportRoute, QString>> asked;
    bool hold = false;
    // One gate for each held request in the order asked, so held[0] belongs to the first request
    // made after hold was set.
    std::vector<std::shared_ptr<ZeltoCancelGate>> held;

    ZeltoConnectedSupportView::Load load()
    {
        // The lambda's captures live in the closure and not in the coroutine's frame, so after the
        // wait the body uses just its own locals.
        return [this](ZeltoConnectedSupportRoute route, QString query, ZeltoCancelToken cancel) -> QCoro::Task<QByteArray> {
            asked.push_back({route, query});
            // Copied before the wait: setting help or contact later does not change an answer
            // already held.
            const QByteArray body = route == ZeltoConnectedSupportRoute::help ? help : contact;
            if (hold) {
                auto gate = std::make_shared<ZeltoCancelGate>();
                held.push_back(gate);
                co_await cancel.waitFor(gate.get(), &ZeltoCancelGate::opened);
            }
            co_return body;
        };
    }
};

template <class T = QWidget>
T* find(const QWidget& root, const QString& name)
{
    return root.findChild<T*>(name);
}

bool shown(const QWidget& root, const QString& name)
{
    // isVisible() is also false when a parent is hidden, so false covers a widget that is missing,
    // hidden or inside a hidden section.
    QWidget* widget = root.findChild<QWidget*>(name);
    return widget && widget->isVisible();
}

}  // namespace

TEST(ZeltoConnectedSupportViewTest, WithoutALoaderOnlyTheInvitationIsShown)
{
    for (const bool withConnect : {false, true}) {
        SCOPED_TRACE(withConnect);
        int connects = 0;
        ZeltoConnectedSupportView::Inputs inputs;
        if (withConnect)
            inputs.onConnect = [&] { ++connects; };
        ZeltoConnectedSupportView view(std::move(inputs));
        view.resize(1024, 700);
        view.show();
        EXPECT_EQ(find(view, "zelto-connected-support-sections"), nullptr);
        EXPECT_EQ(shown(view, "zelto-connected-support-connect"), withConnect);
        if (withConnect) {
            find<QAbstractButton>(view, "zelto-connected-support-connect")->click();
            EXPECT_EQ(connects, 1);
        }
        EXPECT_TRUE(LayoutCheck::faults(view).isEmpty()) << LayoutCheck::faults(view).join("\n").toStdString();
    }
}

TEST(ZeltoConnectedSupportViewTest, SearchesLoadWhenCommittedAndStaleAnswersAreDropped)
{
    Loads loads;
    ZeltoConnectedSupportView::Inputs inputs;
    inputs.load = loads.load();
    ZeltoConnectedSupportView view(std::move(inputs));
    view.resize(1024, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(view, "zelto-connected-support-empty"); }, 5000));
    EXPECT_TRUE(LayoutCheck::faults(view).isEmpty()) << LayoutCheck::faults(view).join("\n").toStdString();
    auto* field = find<QLineEdit>(view, "zelto-connected-support-search");
    QTest::keyClicks(field, "  caja ");
    // The one request is the load made on opening; typing adds none.
    EXPECT_EQ(loads.asked.size(), 1u);
    find<QAbstractButton>(view, "zelto-connected-support-search-button")->click();
    // The same text committed twice is asked for twice: 1 first load + 2 clicks = 3 requests.
    find<QAbstractButton>(view, "zelto-connected-support-search-button")->click();
    QTest::qWait(0);
    ASSERT_EQ(loads.asked.size(), 3u);
    EXPECT_EQ(loads.asked[2].second, "caja");
    // 119 letters and an emoji: the cut half becomes U+FFFD.
    field->setText(QString(119, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "b");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(0);
    // The field held 119 + 2 + 1 = 122 UTF-16 units. The query stops at 120, which splits the
    // emoji's surrogate pair, so the lone half is replaced and the b is gone.
    EXPECT_EQ(loads.asked.back().second, QString(119, 'a') + QChar(0xFFFD));
    // A help answer that comes after "Contacto" was chosen is dropped.
    loads.hold = true;
    find<QAbstractButton>(view, "zelto-connected-support-search-button")->click();
    find<QAbstractButton>(view, "zelto-connected-support-section-contact")->click();
    // Checked with no turn of the event loop since the clicks: held[0] is the help request and
    // held[1] the contact one. The assertion also guards both indexes.
    ASSERT_EQ(loads.held.size(), 2u);
    loads.held[0]->open();
    QTest::qWait(0);
    EXPECT_TRUE(shown(view, "zelto-connected-support-loading"));
    loads.held[1]->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(view, "zelto-connected-support-contact"); }, 5000));
    EXPECT_EQ(find<QAbstractButton>(view, "zelto-connected-support-email")->text(), "soporte@quembino.example");
    EXPECT_TRUE(LayoutCheck::faults(view).isEmpty()) << LayoutCheck::faults(view).join("\n").toStdString();
}

TEST(ZeltoConnectedSupportViewTest, ArticlesAreTextAndACategoryMissingFromANewAnswerResets)
{
    Loads loads;
    loads.help = R"({"categories":[{"documentId":"c1","name":"Caja","slug":"caja"}],"articles":[)"
                 R"({"documentId":"a1","title":"<b>Cortes</b>","excerpt":"<img src=\"file:///etc/hostname\">",)"
                 R"("content":"<img src=\"file:///etc/hostname\">","category":{"documentId":"c1","name":"Caja","slug":"caja"}},)"
                 R"({"documentId":"a2","title":"Sin categoría"}]})";
    ZeltoConnectedSupportView::Inputs inputs;
    inputs.load = loads.load();
    ZeltoConnectedSupportView view(std::move(inputs));
    view.resize(1024, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(view, "zelto-connected-support-article-1"); }, 5000));
    // Heard with the article it opens, every article's reads alike.
    EXPECT_EQ(find<QAbstractButton>(view, "zelto-connected-support-article-0-read")->accessibleName(),
              "Leer artículo: <b>Cortes</b>");
    find<QAbstractButton>(view, "zelto-connected-support-article-0-read")->click();
    auto* content = find<QLabel>(view, "zelto-connected-support-article-0-content");
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(content->textFormat(), Qt::PlainText);
    EXPECT_EQ(content->text(), "<img src=\"file:///etc/hostname\">");
    // A QLabel left at its default format detects markup by itself and would render the img tag,
    // so a label with a '<' must be set to plain text.
    for (QLabel* label : view.findChildren<QLabel*>())
        EXPECT_TRUE(label->textFormat() == Qt::PlainText || !label->text().contains('<')) << label->text().toStdString();
    auto* category = find<QComboBox>(view, "zelto-connected-support-category");
    category->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt sends for a user's choice, so the test
    // emits it.
    Q_EMIT category->activated(1);
    // a1 is in category c1 and a2 in none, so the filter leaves one article and the second row
    // goes.
    EXPECT_FALSE(shown(view, "zelto-connected-support-article-1"));
    EXPECT_EQ(loads.asked.size(), 1u) << "a filter loads nothing";
    loads.help = R"({"categories":[{"documentId":"c2","name":"Otra","slug":"otra"}],"articles":[{"documentId":"a2","title":"Sin categoría"}]})";
    find<QAbstractButton>(view, "zelto-connected-support-search-button")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads.asked.size() == 2 && shown(view, "zelto-connected-support-article-0"); }, 5000));
    // c1, chosen at index 1, is not in the new answer, so the choice falls back to index 0. The
    // combo box found before the load is still the one in use.
    EXPECT_EQ(category->currentIndex(), 0);
    // This category has no slug, and that one gap refuses the whole answer.
    loads.help = R"({"categories":[{"documentId":"c2","name":"Otra"}],"articles":[]})";
    find<QAbstractButton>(view, "zelto-connected-support-search-button")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(view, "zelto-connected-support-failure"); }, 5000));
    EXPECT_EQ(find<QLabel>(view, "zelto-connected-support-failure")->text(), "Quembino devolvió datos de soporte incompletos.");
}
