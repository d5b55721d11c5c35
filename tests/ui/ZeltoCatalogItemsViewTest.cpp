/*
 * Shows the catalog view offscreen with generated articles and checks what it builds, where it
 * places things and how it answers the mouse, the keyboard, settings and pictures. The fixture's
 * open() makes a view, shows it, gives it items and drains the event loop, after which tests look
 * tiles up by their product ID. Articles added through a tile's button end up in a shared list by
 * ID. Pictures come from a fake source whose change signal the tests emit themselves. The last
 * tests cover the local picture decoder, the layout picker and the stored density without the
 * view.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

#include "platform/ZeltoSettings.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoCatalogCard.h"
#include "ui/ZeltoCatalogDensity.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoCatalogLayoutPicker.h"
#include "ui/ZeltoCatalogLocalPictures.h"
#include "ui/ZeltoCatalogRow.h"

namespace {

using namespace ScreenTest;
using Options = ZeltoCatalogItemsView::Options;

// The number is part of the ID, name and SKU, so a test can tell from a tile's ID which article it
// shows. With 5 in stock and none ordered, each one can be added.
ZeltoCatalogItem article(int number)
{
    ZeltoCatalogItem item;
    item.id = QStringLiteral("p%1").arg(number);
    item.name = QStringLiteral("Artículo %1").arg(number);
    item.sku = QStringLiteral("SKU-%1").arg(number);
    item.price = QStringLiteral("$10.00");
    item.stock = 5;
    return item;
}

std::vector<ZeltoCatalogItem> articles(int count)
{
    std::vector<ZeltoCatalogItem> items;
    items.reserve(size_t(count));
    for (int number = 0; number < count; ++number)
        items.push_back(article(number));
    return items;
}

// Options not set here keep their defaults; tests that need a locked order or accessibility
// settings change the copy they get back.
Options look(bool useGrid, bool connectedStyle = false)
{
    Options options;
    options.useGrid = useGrid;
    options.connectedStyle = connectedStyle;
    return options;
}

// Pictures by article, as a photo cache would hand them over.
class FakePictures final : public ZeltoCatalogPictureSource {
public:
    QHash<QString, ZeltoCatalogPicture> pictures;

    // An article without an entry gets a default-constructed picture, which stands for having
    // none.
    ZeltoCatalogPicture picture(const ZeltoCatalogItem& item) override { return pictures.value(item.id); }

    // Stores the picture without announcing it: a test that changes one while the view is open has
    // to emit pictureChanged itself. The identity is chosen apart from the pixels, so that either
    // can change without the other.
    void set(const QString& id, const QColor& color, const QString& identity)
    {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(color);
        pictures.insert(id, {image, identity});
    }
};

// Encodes a real PNG in memory, so the decoder is given a data URL that it can turn into an image.
QString pngDataURL(const QColor& color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

class CatalogItemsViewTest : public ::testing::Test {
protected:
    ZeltoMemorySettingsStore settings;
    std::vector<QString> added;
    // Declared last and so destroyed first, while the settings it follows and the list its
    // callback writes to still exist.
    std::unique_ptr<ZeltoCatalogItemsView> view;

    // Replaces the view of an earlier case but keeps the settings and the articles added so far.
    // The view is shown before it gets its items because it builds no tiles while hidden, and the
    // drain lets queued layout and deferred deletions finish before tiles are looked up.
    void open(std::vector<ZeltoCatalogItem> items, const Options& options, QSize size)
    {
        view = std::make_unique<ZeltoCatalogItemsView>(
            [this](const ZeltoCatalogItem& item) { added.push_back(item.id); }, settings, false);
        view->resize(size);
        view->show();
        view->setItems(std::move(items), options);
        drain();
    }

    // Every tile widget the view has made, shown or kept aside.
    qsizetype tilesMade() const { return view->findChildren<QWidget*>(QStringLiteral("catalog-tile")).size(); }

    // In reading order and without the tiles kept aside, unlike tilesMade().
    std::vector<QWidget*> tiles() const { return catalogTiles(*view); }

    // Returns null for an article that is scrolled out of sight, since tiles exist for what is on
    // screen and not for each article.
    QWidget* tile(const QString& id) const
    {
        for (QWidget* shown : tiles())
            if (shown->property("productID").toString() == id)
                return shown;
        return nullptr;
    }

    // Finds the button by the default identifier, so it returns null once the options have given
    // the buttons another one.
    QPushButton* addButton(const QString& id) const
    {
        QWidget* shown = tile(id);
        return shown ? shown->findChild<QPushButton*>(QStringLiteral("zelto-catalog-add-product")) : nullptr;
    }
};

TEST_F(CatalogItemsViewTest, FiftyThousandArticlesBuildOnlyTheTilesOnScreen)
{
    for (const bool useGrid : {true, false}) {
        SCOPED_TRACE(useGrid ? "grid" : "list");
        open(articles(50'000), look(useGrid), QSize(900, 700));
        // Two bounds work together: the tiles made may exceed those on screen by one row at most,
        // and must stay under 60 in total, however many articles there are.
        auto checkScreenful = [&](const QString& expectedID) {
            expectOnlyAScreenfulOfTiles(*view);
            EXPECT_LT(tilesMade(), 60);
            EXPECT_NE(tile(expectedID), nullptr);
        };
        checkScreenful(QStringLiteral("p0"));

        // Scrolling to the middle and the end shows those articles with the
        // same few tiles, and their buttons add them.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        // Tiles take on their new articles through the event loop, so they are read after
        // draining.
        drain();
        const QString middle = tiles().front()->property("productID").toString();
        // Drops the leading p to get the article's number. Half of the scroll range should land
        // near article 25,000, and 20,000 leaves room for the height of the window.
        EXPECT_GT(middle.mid(1).toInt(), 20'000);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        drain();
        checkScreenful(QStringLiteral("p49999"));
        ASSERT_NE(addButton(QStringLiteral("p49999")), nullptr);
        addButton(QStringLiteral("p49999"))->click();
        ASSERT_FALSE(added.empty());
        EXPECT_EQ(added.back(), QStringLiteral("p49999"));
    }
}

// Items given to a hidden view are kept without building tiles; showing it builds them at once, as
// nothing is drained before the second check. The add callback may be null because no button is
// pressed.
TEST_F(CatalogItemsViewTest, NothingIsBuiltForACatalogOffScreen)
{
    view = std::make_unique<ZeltoCatalogItemsView>(nullptr, settings, false);
    view->resize(900, 700);
    view->setItems(articles(100), look(true));
    EXPECT_EQ(tilesMade(), 0);
    view->show();
    EXPECT_GT(tilesMade(), 0);
}

// The column count is the largest whose minimum widths and gaps fit into 684 − 2 × 2 = 680.
// Compact fits four, 4 × 149 + 3 × 8 = 620, as a fifth would need 777. The register look fits
// three, as four would need 4 × 168 + 3 × 12 = 708. The plain comfortable look just fits four, 4 ×
// 160 + 3 × 12 = 676.
TEST_F(CatalogItemsViewTest, GridColumnsFollowTheDensityAndTheLook)
{
    struct Case {
        const char* name;
        ZeltoCatalogDensity density;
        bool connectedStyle;
        int minimumWidth;
        int spacing;
        int columns;
    };
    // 680 points of room inside the grid's 2-point margins.
    const Case cases[] = {
        {"compact", ZeltoCatalogDensity::compact, true, 149, 8, 4},
        {"comfortable register look", ZeltoCatalogDensity::comfortable, true, 168, 12, 3},
        {"comfortable", ZeltoCatalogDensity::comfortable, false, 160, 12, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the view is opened, so this case starts from its own density and not from
        // the one the previous case left in the shared settings.
        ZeltoCatalogDensities::store(settings, false, c.density);
        open(articles(6), look(true, c.connectedStyle), QSize(684, 900));
        const std::vector<QWidget*> shown = tiles();
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [&](QWidget* one) { return one->y() == shown[0]->y(); }),
                  c.columns);
        EXPECT_GE(shown[0]->width(), c.minimumWidth);
        // QRect::right() is the last pixel inside the tile, hence the extra 1. A tile at x 2 that
        // is 161 wide has right() 162, and with its neighbour at 175 the gap is 175 − 162 − 1 =
        // 12.
        EXPECT_EQ(shown[1]->x() - shown[0]->geometry().right() - 1, c.spacing);
        const bool dense = c.density == ZeltoCatalogDensity::compact;
        EXPECT_EQ(shown[0]->height(), ZeltoCatalogCard::cardHeight(c.connectedStyle, dense));
    }
}

// The fixture's settings start empty, so the grid opens comfortable. Storing the density is all
// the test does: the view has to notice the change by itself, without new items or a resize.
TEST_F(CatalogItemsViewTest, ChangingTheStoredDensityRepacksAnOpenGrid)
{
    open(articles(6), look(true), QSize(684, 900));
    const int comfortableHeight = tiles().front()->height();

    ZeltoCatalogDensities::store(settings, false, ZeltoCatalogDensity::compact);
    drain();

    const std::vector<QWidget*> shown = tiles();
    EXPECT_EQ(shown[1]->x() - shown[0]->geometry().right() - 1, 8);
    EXPECT_LT(shown[0]->height(), comfortableHeight);
    EXPECT_EQ(view->density(), ZeltoCatalogDensity::compact);
}

// The header label exists at both widths and is merely hidden in the narrow one, so it is looked
// up by its text first and then tested for being shown.
TEST_F(CatalogItemsViewTest, ListNarrowerThan487PointsDropsTheAvailabilityColumn)
{
    struct Case {
        const char* name;
        int width;
        bool compact;
    };
    const Case cases[] = {
        {"486 points", 486, true},
        {"487 points", 487, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(articles(3), look(false), QSize(c.width, 600));
        EXPECT_EQ(view->isCompactList(), c.compact);
        QLabel* column = nullptr;
        for (QLabel* header : view->findChildren<QLabel*>(QStringLiteral("catalog-list-header")))
            if (header->text() == QStringLiteral("Disponibilidad"))
                column = header;
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(shown(column, *view), !c.compact);

        auto* row = qobject_cast<ZeltoCatalogRow*>(tiles().front());
        ASSERT_NE(row, nullptr);
        // In the compact list the availability moves under the name and lines up with its left
        // edge; in the wide one it has a column of its own to the right.
        if (c.compact) {
            EXPECT_EQ(row->availabilityRect().left(), row->nameRect().left());
            EXPECT_GT(row->availabilityRect().top(), row->nameRect().bottom());
        } else {
            EXPECT_GT(row->availabilityRect().left(), row->nameRect().right());
        }
    }
}

TEST_F(CatalogItemsViewTest, AddButtonsAddTheirOwnArticleWhileTheOrderAcceptsThem)
{
    open(articles(3), look(true), QSize(900, 700));
    QPushButton* add = addButton(QStringLiteral("p1"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->accessibleName(), QStringLiteral("Agregar Artículo 1"));
    // What the tile draws is heard too.
    EXPECT_EQ(add->accessibleDescription(), QStringLiteral("$10.00, 5 disponibles"));
    EXPECT_EQ(add->objectName(), QStringLiteral("zelto-catalog-add-product"));
    add->click();
    // Comparing the whole list shows that one click adds one article, and the clicked tile's own.
    EXPECT_EQ(added, std::vector<QString>{QStringLiteral("p1")});

    // The same articles come back with a locked order and another identifier. Tiles already on
    // screen must take both on, and the check runs without draining, so the change has to be in
    // place when setItems returns.
    Options locked = look(true);
    locked.canAdd = false;
    locked.addButtonIdentifier = QStringLiteral("zelto-connected-add-product");
    view->setItems(articles(3), locked);
    for (QWidget* one : tiles()) {
        auto* button = one->findChild<QPushButton*>(QStringLiteral("zelto-connected-add-product"));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->toolTip(), QStringLiteral("La orden está bloqueada"));
    }
}

// The keyboard takes the cards as one stop between what comes before and
// after them, and moves over them as they lie on screen: three to a row and
// two rows in sight here, twelve articles, the sixth of which has no units
// left.
TEST_F(CatalogItemsViewTest, TheKeyboardTakesTheCardsAsOneStopAndMovesAsTheyLie)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* before = new QLineEdit(&host);
    column->addWidget(before);
    std::vector<ZeltoCatalogItem> items = articles(12);
    // Makes p5 the card that cannot be added, the one the arrow keys have to step over.
    items[5].stock = 0;
    view = std::make_unique<ZeltoCatalogItemsView>(
        [this](const ZeltoCatalogItem& item) { added.push_back(item.id); }, settings, false, &host);
    column->addWidget(view.get());
    auto* after = new QLineEdit(&host);
    column->addWidget(after);
    // The host owns the view: the fixture lets go of it first.
    struct LetGo {
        std::unique_ptr<ZeltoCatalogItemsView>& view;
        // Declared after the host, this runs before the host's destructor, also when an ASSERT
        // returns early. The host then deletes the view as its child; without the release, the
        // fixture's pointer would delete it a second time.
        ~LetGo() { (void)view.release(); }
    } letGo{view};
    host.resize(620, 640);
    host.show();
    view->setItems(items, look(true));
    drain();
    // The moves below assume three cards to a row, which puts p3 right under p0. If fonts or
    // margins changed that, the test stops here instead of failing in every case.
    ASSERT_EQ(addButton(QStringLiteral("p3"))->mapTo(view.get(), QPoint()).x(),
              addButton(QStringLiteral("p0"))->mapTo(view.get(), QPoint()).x());

    // Focus sits on a card's button, and the card, its parent, carries the product ID. Anything
    // else in focus, such as the two line edits, gives an empty string.
    const auto focusedCard = [] {
        QWidget* focused = QApplication::focusWidget();
        return focused && focused->parentWidget() ? focused->parentWidget()->property("productID").toString() : QString();
    };
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(focusedCard(), QStringLiteral("p0"));
    // A second Tab leaves the grid instead of going to p1, and Shift+Tab from the field after it
    // comes back to the same card.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(focusedCard(), QStringLiteral("p0"));

    struct Case {
        const char* name;
        const char* from;
        Qt::Key key;
        const char* to;
    };
    // The rows are p0 to p2, p3 to p5, p6 to p8 and p9 to p11. Up and down therefore change the
    // number by 3, and a page, which is two rows, by 6: p1 goes to p7 and p10 to p4. Right from p4
    // passes over p5 to p6.
    const Case cases[] = {
        {"right", "p3", Qt::Key_Right, "p4"},
        {"right over the card without units", "p4", Qt::Key_Right, "p6"},
        {"left", "p4", Qt::Key_Left, "p3"},
        {"down", "p1", Qt::Key_Down, "p4"},
        {"up", "p4", Qt::Key_Up, "p1"},
        {"left of the first stays", "p0", Qt::Key_Left, "p0"},
        {"up from the top row stays", "p1", Qt::Key_Up, "p1"},
        {"end, scrolled into sight", "p1", Qt::Key_End, "p11"},
        {"home, scrolled back", "p11", Qt::Key_Home, "p0"},
        {"page down, two rows on in the column", "p1", Qt::Key_PageDown, "p7"},
        {"page up, back to the top in the column", "p10", Qt::Key_PageUp, "p4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case walks from the first card to its own start, so it does not depend on where the
        // previous one ended. The walk to p11 takes 10 presses, as p5 is passed over; the limit of
        // 12 ends the loop if the focus gets stuck.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        for (int step = 0; step < 12 && focusedCard() != QString::fromLatin1(c.from); ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        ASSERT_EQ(focusedCard(), QString::fromLatin1(c.from));
        QTest::keyClick(QApplication::focusWidget(), c.key);
        drain();
        EXPECT_EQ(focusedCard(), QString::fromLatin1(c.to));
        QWidget* focused = QApplication::focusWidget();
        // The focused button must be wholly inside the viewport, so a move to a card out of sight
        // has to scroll as well as change the focus.
        EXPECT_TRUE(view->viewport()->rect().contains(QRect(focused->mapTo(view->viewport(), QPoint()), focused->size())));
    }

    // Return adds the card's article, as its button does; Tab still finds
    // the card the keyboard left.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // This is p6: the last case ended on p4, and Right passes over p5. That the list holds nothing
    // else also shows that none of the earlier keys added an article.
    EXPECT_EQ(added, std::vector<QString>{focusedCard()});
    const QString left = focusedCard();
    after->setFocus();
    QTest::keyClick(after, Qt::Key_Backtab);
    // The view remembers p6 as its stop, where a fresh grid would have offered p0.
    EXPECT_EQ(focusedCard(), left);
}

// The positions of the buttons are taken in reading order before and after counts appear. The
// counts are a short one, 3, and a wide one, 1,250, so a label that pushed its neighbours aside
// would show up with either.
TEST_F(CatalogItemsViewTest, NothingClickableMovesWhenACountAppears)
{
    for (const bool useGrid : {true, false}) {
        SCOPED_TRACE(useGrid ? "grid" : "list");
        open(articles(4), look(useGrid, true), QSize(900, 700));
        auto buttonPlaces = [&] {
            std::vector<QPoint> places;
            for (QWidget* one : tiles())
                places.push_back(one->findChild<QPushButton*>()->mapTo(view.get(), QPoint(0, 0)));
            return places;
        };
        const std::vector<QPoint> before = buttonPlaces();

        std::vector<ZeltoCatalogItem> counted = articles(4);
        counted[0].quantityInOrder = 3;
        counted[2].quantityInOrder = 1'250;
        // The same view is updated, not reopened, because what matters is whether anything shifts
        // under the pointer.
        view->setItems(counted, look(useGrid, true));
        drain();

        EXPECT_EQ(buttonPlaces(), before);
    }
}

// The colours come from the tiles in reading order, leaving out those without a picture and those
// whose picture has no colour, until four are found. Either accessibility setting, or the plain
// look, leaves the list empty.
TEST_F(CatalogItemsViewTest, TwelveReflectingTilesPublishTheFirstFourColoursOnScreen)
{
    struct Case {
        const char* name;
        bool connectedStyle;
        bool reduceTransparency;
        bool increasedContrast;
        bool publishes;
    };
    const Case cases[] = {
        {"register look", true, false, false, true},
        {"plain look does not reflect", false, false, false, false},
        {"reduced transparency", true, true, false, false},
        {"increased contrast", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePictures pictures;
        // The first article has no picture and the second a grey one: the
        // colours are those of the next four.
        pictures.set(QStringLiteral("p1"), QColor(128, 128, 128), QStringLiteral("grey"));
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
        for (int number = 2; number < 12; ++number)
            pictures.set(QStringLiteral("p%1").arg(number), colours[number % 6], QStringLiteral("photo-%1").arg(number));
        Options options = look(true, c.connectedStyle);
        options.reduceTransparency = c.reduceTransparency;
        options.increasedContrast = c.increasedContrast;
        view = std::make_unique<ZeltoCatalogItemsView>(nullptr, settings, false);
        view->setPictureSource(&pictures);
        // Attached before the items are set, so it also counts anything published while the tiles
        // are being filled.
        QSignalSpy published(view.get(), &ZeltoCatalogItemsView::reflectionsChanged);
        // Large enough to show all twelve tiles at once, which the check on their number below
        // confirms.
        view->resize(1400, 900);
        view->show();
        view->setItems(articles(12), options);
        drain();
        ASSERT_EQ(tiles().size(), 12u);

        // The colour index is the number modulo 6: p2 is blue, p3 yellow, p4 magenta and p5 cyan,
        // written here as red, green and blue parts from 0 to 1. Red and green, from p6 and p7,
        // come too late to be among the four.
        const ZeltoCatalogReflectionColors expected{{0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
        EXPECT_EQ(view->reflections(), c.publishes ? expected : ZeltoCatalogReflectionColors());
        // One signal carries the complete set; publishing once for each tile sampled would give a
        // higher count.
        EXPECT_EQ(published.size(), c.publishes ? 1 : 0);
    }
}

// Sampling is tied to the picture's identity and not to its pixels. A source that changes a
// picture therefore has to give it a new identity, or the old colour stays.
TEST_F(CatalogItemsViewTest, APictureIsSampledOncePerIdentity)
{
    FakePictures pictures;
    pictures.set(QStringLiteral("p0"), Qt::red, QStringLiteral("first"));
    view = std::make_unique<ZeltoCatalogItemsView>(nullptr, settings, false);
    view->setPictureSource(&pictures);
    view->resize(900, 700);
    view->show();
    view->setItems(articles(1), look(true, true));
    drain();
    ASSERT_EQ(view->reflections(), ZeltoCatalogReflectionColors({{1, 0, 0}}));

    // The same identity with other pixels is not sampled again; a new one is.
    pictures.set(QStringLiteral("p0"), Qt::blue, QStringLiteral("first"));
    // The fake's set() tells nobody, so this signal is what makes the view ask for the picture
    // again.
    Q_EMIT pictures.pictureChanged(QStringLiteral("p0"));
    drain();
    EXPECT_EQ(view->reflections(), ZeltoCatalogReflectionColors({{1, 0, 0}}));
    pictures.set(QStringLiteral("p0"), Qt::blue, QStringLiteral("second"));
    Q_EMIT pictures.pictureChanged(QStringLiteral("p0"));
    drain();
    EXPECT_EQ(view->reflections(), ZeltoCatalogReflectionColors({{0, 0, 1}}));

    // Off screen it publishes nothing.
    view->hide();
    // Read without draining, so hiding has to clear the colours at once.
    EXPECT_TRUE(view->reflections().isEmpty());
}

TEST(ZeltoCatalogLocalPicturesTest, DataURLsAreDrawnAndEverythingElseIsThePlaceholder)
{
    const QString red = pngDataURL(Qt::red);
    struct Case {
        const char* name;
        std::optional<ZeltoCatalogImageSource> image;
        bool drawn;
    };
    const Case cases[] = {
        {"data URL", ZeltoCatalogImageSource::local(red), true},
        {"data URL that does not decode", ZeltoCatalogImageSource::local(QStringLiteral("data:image/png;base64,AAAA")),
         false},
        {"packaged picture", ZeltoCatalogImageSource::local(QStringLiteral("cafe")), false},
        {"remote photo", ZeltoCatalogImageSource::remote(QStringLiteral("https://fotos.example/1.jpg"), 7), false},
        {"no picture", std::nullopt, false},
    };
    ZeltoCatalogLocalPictures pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same article ID with another image, so a result remembered by ID
        // from the first, drawable case would show up as a picture in the later ones.
        ZeltoCatalogItem item = article(1);
        item.image = c.image;
        EXPECT_EQ(!pictures.picture(item).isNull(), c.drawn);
    }
    ZeltoCatalogItem item = article(1);
    item.image = ZeltoCatalogImageSource::local(red);
    // The identity depends on the picture's text: the same data URL gives the same one through the
    // item or through decode(), and another colour gives a different one. The view relies on this
    // to know when to sample again.
    EXPECT_EQ(pictures.picture(item).identity, ZeltoCatalogLocalPictures::decode(red).identity);
    EXPECT_NE(pictures.picture(item).identity, ZeltoCatalogLocalPictures::decode(pngDataURL(Qt::blue)).identity);
}

// A store without the key reads as grid. Choosing the list writes false under the key of that kind
// of run and leaves the other key absent, so UI tests do not change the layout of a normal run.
TEST(ZeltoCatalogLayoutPickerTest, LayoutChoiceIsStoredUnderItsKeyAndReadBack)
{
    struct Case {
        const char* name;
        bool uiTesting;
        QString key;
    };
    const Case cases[] = {
        {"normal run", false, QStringLiteral("zelto.catalog.grid")},
        {"ui testing", true, QStringLiteral("zelto.ui-testing.catalog.grid")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMemorySettingsStore stored;
        ZeltoCatalogLayoutPicker picker(stored, c.uiTesting);
        EXPECT_TRUE(picker.useGrid());
        QSignalSpy changed(&picker, &ZeltoCatalogLayoutPicker::useGridChanged);
        auto* list = accessible<QToolButton>(picker, QStringLiteral("Lista"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->toolTip(), QStringLiteral("Ver como lista"));
        list->click();
        EXPECT_EQ(stored.value(c.key), QVariant(false));
        EXPECT_FALSE(stored.contains(c.uiTesting ? QStringLiteral("zelto.catalog.grid")
                                                 : QStringLiteral("zelto.ui-testing.catalog.grid")));
        // The click announces the change once, with the new value.
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed.front().front(), QVariant(false));
        // A second picker on the same store stands for the next start of the application.
        ZeltoCatalogLayoutPicker again(stored, c.uiTesting);
        EXPECT_FALSE(again.useGrid());
    }
}

TEST(ZeltoCatalogDensityTest, StoredDensityReadsComfortableUnlessCompactIsStored)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        ZeltoCatalogDensity expected;
    };
    const Case cases[] = {
        {"fresh installation", std::nullopt, ZeltoCatalogDensity::comfortable},
        {"compact", QStringLiteral("compact"), ZeltoCatalogDensity::compact},
        {"comfortable", QStringLiteral("comfortable"), ZeltoCatalogDensity::comfortable},
        {"unknown text", QStringLiteral("dense"), ZeltoCatalogDensity::comfortable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMemorySettingsStore settings;
        // With no stored text the key is left out altogether, which differs from storing an empty
        // one.
        if (c.stored)
            settings.setValue(QStringLiteral("zelto.catalog.density"), *c.stored);
        EXPECT_EQ(ZeltoCatalogDensities::stored(settings, false), c.expected);
        // Reading never rewrites what is stored.
        EXPECT_EQ(settings.value(QStringLiteral("zelto.catalog.density")),
                  c.stored ? QVariant(*c.stored) : QVariant());
    }
}

// The two kinds of run share one store but not their keys: compact stored for UI testing leaves
// the normal run reading comfortable.
TEST(ZeltoCatalogDensityTest, UITestingRunsStoreUnderTheirOwnKey)
{
    ZeltoMemorySettingsStore settings;
    ZeltoCatalogDensities::store(settings, true, ZeltoCatalogDensity::compact);
    EXPECT_EQ(settings.value(QStringLiteral("zelto.ui-testing.catalog.density")), QVariant(QStringLiteral("compact")));
    EXPECT_FALSE(settings.contains(QStringLiteral("zelto.catalog.density")));
    EXPECT_EQ(ZeltoCatalogDensities::stored(settings, false), ZeltoCatalogDensity::comfortable);
    EXPECT_EQ(ZeltoCatalogDensities::stored(settings, true), ZeltoCatalogDensity::compact);
    // Every density has to come back from its raw value, since that text is what gets stored.
    for (const ZeltoCatalogDensity density : ZeltoCatalogDensities::allCases)
        EXPECT_EQ(fromRaw<ZeltoCatalogDensity>(rawValue(density)), density);
}

}  // namespace
