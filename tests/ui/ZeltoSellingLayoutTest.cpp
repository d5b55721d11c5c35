/*
 * Checks how the selling screen is laid out and coloured: the catalog and order columns in their
 * splitter, the glass panels that glow with the colours of the catalog's pictures, and the sidebar
 * in its register and standard layouts. In the fixture's tests, colours start in a fake picture
 * source, pass through the items view to the selling layout, and come out both as a signal and on
 * the order glass. The tests of surfaces and the sidebar build those widgets directly and hand
 * them colours themselves. Where a test reads geometry after showing, resizing or moving
 * something, it calls drain() first, so keep that order when adding steps.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ZeltoSettings.h"
#include "support/TestPictures.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoCatalogPictureSource.h"
#include "ui/ZeltoPOSSidebar.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoRegisterSurface.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoSellingLayout.h"

namespace {

using namespace ScreenTest;
using CatalogEdge = ZeltoRegisterStyle::CatalogEdge;
using Colors = ZeltoCatalogReflectionColors;

// One colour per article, as a photo cache would hand them over.
class SellingLayoutFakePictures final : public ZeltoCatalogPictureSource {
public:
    // Keyed by article id. An id without an entry yields a default-constructed picture, so a test
    // can leave an article without a photo simply by not calling set() for it.
    QHash<QString, ZeltoCatalogPicture> pictures;

    ZeltoCatalogPicture picture(const ZeltoCatalogItem& item) override { return pictures.value(item.id); }

    // The picture's second value joins the id and the colour, so red for p0 gives "p0#ff0000" and
    // repainting p0 in blue gives a different string.
    void set(const QString& id, const QColor& color)
    {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(color);
        // Stored before the signal goes out: a slot that answers pictureChanged by calling
        // picture() at once must find the new image, not the old one.
        pictures.insert(id, {image, id + color.name()});
        Q_EMIT pictureChanged(id);
    }
};

// Ids run from p0 to p(count - 1), the same pattern showPictures() uses for its pictures, which is
// what joins an article to its colour. A count of zero gives an empty list.
std::vector<ZeltoCatalogItem> articlesSellingLayout(int count)
{
    std::vector<ZeltoCatalogItem> items;
    for (int number = 0; number < count; ++number) {
        ZeltoCatalogItem item;
        item.id = QStringLiteral("p%1").arg(number);
        item.name = QStringLiteral("Artículo %1").arg(number);
        item.price = QStringLiteral("$10.00");
        items.push_back(item);
    }
    return items;
}

// Where a widget lies in another's coordinates.
QRect geometryIn(const QWidget* widget, const QWidget* ancestor)
{
    // mapTo() needs the second widget to be a parent, near or distant, of the first. The result
    // keeps the widget's own size and moves only its corner.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Members are destroyed in reverse order, so the layout goes before the settings and pictures the
// grid was given. Keep it declared last.
class SellingLayoutTest : public ::testing::Test {
protected:
    ZeltoMemorySettingsStore settings;
    SellingLayoutFakePictures pictures;
    // These three are null until open() runs, and a second open() points them at the new widgets,
    // so don't hold on to copies across calls.
    ZeltoCatalogItemsView* grid = nullptr;
    QWidget* catalog = nullptr;
    QWidget* order = nullptr;
    std::unique_ptr<ZeltoSellingLayout> layout;

    // May be called more than once in a test. The new layout is built first, and the assignment to
    // the unique pointer then destroys the previous one.
    void open(bool showsOrder, QSize size = {1200, 800}, Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        catalog = new QWidget;
        grid = new ZeltoCatalogItemsView(nullptr, settings, false, catalog);
        grid->setPictureSource(&pictures);
        (new QVBoxLayout(catalog))->addWidget(grid);
        order = new QWidget;
        layout = std::make_unique<ZeltoSellingLayout>(catalog, order, showsOrder);
        // Direction and size are set before show(), so the first layout on screen already has the
        // values under test rather than reaching them through a later change.
        layout->setLayoutDirection(direction);
        layout->resize(size);
        layout->show();
        drain();
    }

    // Shows `count` articles whose pictures have the given colours, in the
    // register look that reflects them.
    void showPictures(const std::vector<QColor>& colors)
    {
        // Pictures go in before the articles, so that each article already has its colour when the
        // grid first takes the list. The test of published colours counts on a single announcement
        // for the whole set.
        for (size_t index = 0; index < colors.size(); ++index)
            pictures.set(QStringLiteral("p%1").arg(index), colors[index]);
        ZeltoCatalogItemsView::Options options;
        options.connectedStyle = true;
        grid->setItems(articlesSellingLayout(int(colors.size())), options);
        drain();
    }
};

TEST_F(SellingLayoutTest, WithoutTheOrderColumnTheCatalogTakesTheWholeWidthAndNoCoverIsLaid)
{
    open(false);
    EXPECT_FALSE(layout->orderColumn()->isVisible());
    EXPECT_FALSE(layout->dividerCover().has_value());
    EXPECT_FALSE(named(*layout, QStringLiteral("zelto-selling-divider-cover"))->isVisible());
    // The catalog's surface reaches the layout's own insets on every side.
    const QRect surface = geometryIn(layout->catalogSurface(), layout.get());
    EXPECT_EQ(surface.left(), 9);
    // Measured from x + width because QRect::right() is one less than that. In a 1200 wide layout
    // a surface at 9 must be 1182 wide: 1200 - (9 + 1182) = 9.
    EXPECT_EQ(layout->width() - (surface.x() + surface.width()), 9);
    EXPECT_EQ(surface.top(), 8);
    EXPECT_EQ(layout->height() - (surface.y() + surface.height()), 9);

    // The order column comes back with its inset and the cover.
    layout->setShowsOrder(true);
    drain();
    EXPECT_TRUE(layout->orderColumn()->isVisible());
    EXPECT_TRUE(layout->dividerCover().has_value());
    const QRect catalogColumn = layout->catalogColumn()->geometry();
    // Mapped to the splitter, since the column's geometry is compared in those coordinates. Both
    // right() values are one short by the same amount, so their difference is the true gap.
    const QRect catalogSurface = geometryIn(layout->catalogSurface(), layout->splitter());
    EXPECT_EQ(catalogColumn.right() - catalogSurface.right(), 5);
    const QRect orderSurface = geometryIn(layout->orderSurface(), layout->splitter());
    EXPECT_EQ(orderSurface.left() - layout->orderColumn()->geometry().left(), 5);
}

// One layout goes through the cases in turn, so each starts from the divider position the one
// before it left. Even the narrowest width has room for both minimums: 900 - 18 = 882, against 384
// + 288 = 672.
TEST_F(SellingLayoutTest, ColumnLimitsHoldAtEveryWidthAndDividerPosition)
{
    open(true);
    // First shown, the order column has its ideal width.
    EXPECT_EQ(layout->orderColumn()->width(), 368);
    // The wishes are what is asked of the splitter, not what is expected. They pull the divider
    // far to one side or the other so that a column limit has to stop it.
    struct Case {
        int width;
        int catalogWish;
        int orderWish;
    };
    const Case cases[] = {
        {900, 10, 2000}, {900, 2000, 10}, {1200, 100, 1100}, {1600, 1500, 50}, {2400, 1, 2400}, {2400, 2400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2 | %3").arg(c.width).arg(c.catalogWish).arg(c.orderWish).toStdString());
        layout->resize(c.width, 700);
        drain();
        // QSplitter shares out the space it has, so the wishes need not add up to its width. None
        // of them is 0, since QSplitter can take a zero as a request to collapse that column; a 1
        // is raised to the column's minimum instead.
        layout->splitter()->setSizes({c.catalogWish, c.orderWish});
        drain();
        const int orderWidth = layout->orderColumn()->width();
        EXPECT_GE(orderWidth, 288);
        EXPECT_LE(orderWidth, 420);
        EXPECT_GE(layout->catalogColumn()->width(), 384);
        // The split fills the layout inside its insets.
        EXPECT_EQ(layout->splitter()->geometry(), QRect(9, 8, c.width - 18, 700 - 17));
    }
}

TEST_F(SellingLayoutTest, TheCoverSitsOnTheCatalogEdgeFacingTheOrderColumn)
{
    struct Case {
        const char* name;
        Qt::LayoutDirection direction;
    };
    for (const Case& c : {Case{"left to right", Qt::LeftToRight}, Case{"right to left", Qt::RightToLeft}}) {
        SCOPED_TRACE(c.name);
        // Opens a fresh layout for each direction, so the divider moved at the end of the first
        // pass has no effect on the second.
        open(true, {1200, 800}, c.direction);
        const QRect catalog = layout->catalogColumn()->geometry();
        const QRect order = layout->orderColumn()->geometry();
        const std::optional<QRectF> cover = layout->dividerCover();
        ASSERT_TRUE(cover.has_value());
        // The cover is centred half a pixel beyond the catalog. With the catalog at 0 and 800
        // wide, the centre is 800.5 and the 2 wide cover runs from 799.5 to 801.5. Right to left,
        // a catalog starting at 400 gives 399.5.
        const qreal facingEdge =
            c.direction == Qt::LeftToRight ? catalog.x() + catalog.width() + 0.5 : catalog.x() - 0.5;
        EXPECT_DOUBLE_EQ(cover->center().x(), facingEdge);
        EXPECT_DOUBLE_EQ(cover->width(), 2);
        // The cover is given in the splitter's coordinates, hence a top of 0 and the splitter's
        // full height.
        EXPECT_DOUBLE_EQ(cover->top(), 0);
        EXPECT_DOUBLE_EQ(cover->height(), layout->splitter()->height());
        // The order column lies on the side the cover faces; the catalog's
        // inset is on that side too.
        EXPECT_EQ(order.center().x() > catalog.center().x(), c.direction == Qt::LeftToRight);
        const QRect surface = geometryIn(layout->catalogSurface(), layout->splitter());
        if (c.direction == Qt::LeftToRight)
            EXPECT_EQ(catalog.right() - surface.right(), 5);
        else
            EXPECT_EQ(surface.left() - catalog.left(), 5);

        // The drawn strip follows the divider, and is nothing to assistive
        // technology.
        layout->splitter()->setSizes({500, 400});
        drain();
        const QWidget* strip = named(*layout, QStringLiteral("zelto-selling-divider-cover"));
        ASSERT_NE(strip, nullptr);
        EXPECT_TRUE(strip->isVisible());
        // The strip's geometry is in the layout's coordinates, so the cover is shifted by the
        // splitter's position. toAlignedRect() then takes in each pixel touched: 808.5 to 810.5
        // becomes three whole pixels, starting at 808.
        const QRectF moved = layout->dividerCover()->translated(layout->splitter()->pos());
        EXPECT_EQ(strip->geometry(), moved.toAlignedRect());
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(strip));
        ASSERT_NE(spoken, nullptr);
        EXPECT_TRUE(spoken->state().invisible);
    }
}

TEST_F(SellingLayoutTest, PublishedColoursReachTheCallerAndTheOrderGlassButNeverTheCatalogSurface)
{
    open(true);
    // The spy is attached before any picture is shown, as it records only what is emitted from
    // then on.
    QSignalSpy written(layout.get(), &ZeltoSellingLayout::catalogReflectionsChanged);
    showPictures({Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta});
    // An assertion rather than an expectation, because the next line reads entry 0. Five pictures
    // must lead to one announcement, not one for each.
    ASSERT_EQ(written.size(), 1);
    // Five articles are shown but four colours are published, in article order: the fifth,
    // magenta, is left out.
    const Colors firstFour{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    EXPECT_EQ(written.at(0).at(0).value<Colors>(), firstFour);
    EXPECT_EQ(layout->orderSurface()->catalogReflections(), firstFour);
    EXPECT_TRUE(layout->catalogSurface()->catalogReflections().isEmpty());
    // The glass beside a catalog on its leading side glows with the last
    // colours first.
    const bool dark = ZeltoRegisterStyle::isDark(layout->orderSurface());
    const ZeltoCatalogReflectionColor yellow{1, 1, 0};
    const ZeltoCatalogReflectionColor blue{0, 0, 1};
    // The published order is red, green, blue, yellow. Read from its end, yellow becomes the
    // primary and blue the secondary, each passed through light() for the current appearance.
    EXPECT_EQ(layout->orderSurface()->targetGlow().primary, yellow.light(dark));
    EXPECT_EQ(layout->orderSurface()->targetGlow().secondary, blue.light(dark));

    // The caller's state is what the glass draws: a value it hands back
    // (another register's, emptied) is drawn as it is.
    layout->setCatalogReflections({});
    EXPECT_TRUE(layout->orderSurface()->catalogReflections().isEmpty());

    // The catalog showing no pictures any more empties the caller's colours
    // and the glass falls back to its own glow.
    layout->setCatalogReflections(firstFour);
    // The grid's current options are passed back, so the register look stays on and the missing
    // articles are the only change.
    grid->setItems(std::vector<ZeltoCatalogItem>{}, grid->options());
    drain();
    // Two in total: one from the pictures and one from emptying the grid. The two calls to
    // setCatalogReflections() in between must not announce anything, or a caller that hands back
    // what it receives would be told of its own change.
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written.at(1).at(0).value<Colors>().isEmpty());
    EXPECT_TRUE(layout->orderSurface()->catalogReflections().isEmpty());
    // The expected value comes from the same static function the next test checks case by case.
    // The third argument is false because open() lays out left to right by default.
    EXPECT_EQ(layout->orderSurface()->targetGlow(), ZeltoRegisterSurface::glow({}, CatalogEdge::leading, false, dark));
    EXPECT_TRUE(layout->catalogSurface()->catalogReflections().isEmpty());
}

// On a leading edge the samples are read from the last backwards, on a trailing edge from the
// first onwards. With a, b, c that gives c and b, or a and b. A lone sample fills the primary and
// leaves the secondary to the fixed blue.
TEST(ZeltoRegisterSurfaceTest, GlowColoursAndSideFollowTheSamplesTheEdgeAndTheDirection)
{
    const ZeltoCatalogReflectionColor a{1, 0, 0};
    const ZeltoCatalogReflectionColor b{0, 1, 0};
    const ZeltoCatalogReflectionColor c{0, 0, 1};
    const QColor blue = QColor::fromRgbF(0.42f, 0.58f, 0.88f);
    struct Case {
        const char* name;
        Colors samples;
        CatalogEdge edge;
        bool rightToLeft;
        bool dark;
        QColor primary;
        QColor secondary;
        // Either -0.06 or 1.06, mirror images about the middle, since 1 - (-0.06) = 1.06. Left to
        // right, a leading edge gives -0.06; right to left swaps the side but leaves the choice of
        // colours alone.
        qreal centreX;
    };
    const Case cases[] = {
        {"no samples, dark", {}, CatalogEdge::leading, false, true, ZeltoRegisterStyle::accent(true), blue, -0.06},
        {"no samples, light", {}, CatalogEdge::trailing, false, false, ZeltoRegisterStyle::primaryAction(), blue, 1.06},
        {"one sample", {a}, CatalogEdge::leading, false, true, a.light(true), blue, -0.06},
        {"three on a leading edge", {a, b, c}, CatalogEdge::leading, false, false, c.light(false), b.light(false),
         -0.06},
        {"three on a trailing edge", {a, b, c}, CatalogEdge::trailing, false, false, a.light(false), b.light(false),
         1.06},
        {"leading, right to left", {a, b, c}, CatalogEdge::leading, true, false, c.light(false), b.light(false), 1.06},
        {"trailing, right to left", {a, b}, CatalogEdge::trailing, true, true, a.light(true), b.light(true), -0.06},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const ZeltoRegisterSurface::Glow glow = ZeltoRegisterSurface::glow(t.samples, t.edge, t.rightToLeft, t.dark);
        EXPECT_EQ(glow.primary, t.primary);
        EXPECT_EQ(glow.secondary, t.secondary);
        EXPECT_DOUBLE_EQ(glow.centreX, t.centreX);
    }
    // A small surface still glows 200 points far; a large one further.
    EXPECT_DOUBLE_EQ(ZeltoRegisterSurface::glowRadius({234, 512}), 200);
    EXPECT_DOUBLE_EQ(ZeltoRegisterSurface::glowRadius({400, 600}), 340);
    EXPECT_DOUBLE_EQ(ZeltoRegisterSurface::glowRadius({300, 1000}), 390);
}

// The three flags are, in order, reduced transparency, increased contrast and reduced motion. The
// first two each make the glass opaque, increased contrast alone thickens the border, and reduced
// motion changes neither.
TEST(ZeltoRegisterSurfaceTest, ReducedTransparencyAndIncreasedContrastMakeTheGlassOpaqueWithoutGlow)
{
    struct Case {
        const char* name;
        ZeltoRegisterSurface::Accessibility accessibility;
        bool opaque;
        qreal border;
    };
    const Case cases[] = {
        {"none", {}, false, 1},
        {"reduce transparency", {true, false, false}, true, 1},
        {"increase contrast", {false, true, false}, true, 1.5},
        {"reduce motion", {false, false, true}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The catalog kind must answer in the same way as the glass kind, so both go through each
        // case.
        for (auto kind : {ZeltoRegisterStyle::Surface::glass, ZeltoRegisterStyle::Surface::catalog}) {
            ZeltoRegisterSurface surface(kind, CatalogEdge::leading, nullptr);
            surface.setAccessibility(c.accessibility);
            EXPECT_EQ(surface.borderWidth(), c.border);
            EXPECT_EQ(surface.isOpaqueGlass(), c.opaque);
        }
    }
    // The opaque glass is the panel fill alone, whatever the samples.
    ZeltoRegisterSurface glass(ZeltoRegisterStyle::Surface::glass, CatalogEdge::leading, nullptr);
    glass.resize(300, 300);
    glass.setAccessibility({true, false, false});
    // The red sample is there to be ignored: if a glow were still drawn, it would tint the fill.
    glass.setCatalogReflections({{1, 0, 0}});
    const bool dark = ZeltoRegisterStyle::isDark(&glass);
    const QImage drawn = glass.grab().toImage();
    // One point lies in the upper left, on the side the glow would come from, the other in the
    // lower right. rgb() drops the alpha, so only the visible colour is compared.
    EXPECT_EQ(drawn.pixelColor(20, 90).rgb(), ZeltoRegisterStyle::panelFill(dark).rgb());
    EXPECT_EQ(drawn.pixelColor(280, 220).rgb(), ZeltoRegisterStyle::panelFill(dark).rgb());
}

TEST(ZeltoRegisterSurfaceTest, TheGlassRedrawsWithNewSamplesOnTheSideFacingTheCatalog)
{
    ZeltoRegisterSurface glass(ZeltoRegisterStyle::Surface::glass, CatalogEdge::leading, nullptr);
    // With motion reduced the new glow lands at once. Otherwise the change would start from the
    // old glow, and the second picture, taken straight away, could look like the first.
    glass.setAccessibility({false, false, true});
    glass.resize(300, 600);
    const QImage before = glass.grab().toImage();
    glass.setCatalogReflections({{1, 0, 0}});
    const QImage after = glass.grab().toImage();
    // Near the catalog (left, upper part) the glow turns towards red; on the
    // far side, well beyond its reach, nothing changes.
    const QColor nearBefore = before.pixelColor(6, 180);
    const QColor nearAfter = after.pixelColor(6, 180);
    // Red minus blue measures the shift in hue, so a pixel that merely became brighter in all
    // channels would not pass.
    EXPECT_GT(nearAfter.red() - nearAfter.blue(), nearBefore.red() - nearBefore.blue());
    // By the radii checked above, a 300 by 600 surface glows 255 far, which does not reach from
    // the left side to x 295.
    EXPECT_EQ(after.pixelColor(295, 180), before.pixelColor(295, 180));
}

TEST(ZeltoRegisterSurfaceTest, APartDrawnFromTheCopyMatchesTheWholeDrawnAtOnce)
{
    // The surface drawn whole goes straight to the window; a part drawn
    // later comes from the copy made then: the two must not show a seam.
    for (const ZeltoRegisterStyle::Surface surface :
         {ZeltoRegisterStyle::Surface::glass, ZeltoRegisterStyle::Surface::catalog}) {
        SCOPED_TRACE(int(surface));
        QWidget window;
        window.resize(360, 480);
        auto* panel = new ZeltoRegisterSurface(surface, CatalogEdge::leading, nullptr, &window);
        panel->setCatalogReflections({{0.8, 0.5, 0.2}, {0.2, 0.6, 0.35}});
        panel->setGeometry(window.rect());
        // The whole has to be grabbed before the parts, because it is this full drawing that makes
        // the copy they are taken from.
        const QImage whole = window.grab().toImage();
        // Two opposite corners and a piece of the middle. The last part ends exactly at the
        // window's corner: 320 + 40 = 360 and 440 + 40 = 480.
        for (const QRect part : {QRect(0, 0, 40, 40), QRect(150, 200, 60, 90), QRect(320, 440, 40, 40)}) {
            SCOPED_TRACE(part.x());
            const QImage drawn = window.grab(part).toImage();
            // Grabbed images are measured in device pixels. At a scale of 2 the 40 by 40 part
            // would arrive as 80 by 80, and whole.copy(part) would cut out a different area, so
            // the comparison stops here.
            ASSERT_EQ(drawn.size(), part.size());
            // Blended layer by layer onto the window, or first into the copy:
            // the rounding differs by two levels of 255 at most.
            EXPECT_LE(TestPictures::largestDifference(drawn, whole.copy(part)), 2);
        }
    }
}

TEST(ZeltoRegisterSurfaceTest, NewColoursMoveInUnlessMotionIsReduced)
{
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduce motion" : "standard");
        ZeltoRegisterSurface glass(ZeltoRegisterStyle::Surface::glass, CatalogEdge::leading, nullptr);
        glass.setAccessibility({false, false, reduceMotion});
        glass.resize(300, 600);
        glass.show();
        const ZeltoRegisterSurface::Glow before = glass.currentGlow();
        glass.setCatalogReflections({{1, 0, 0}});
        // The change starts from the glow on screen, or lands at once.
        EXPECT_EQ(glass.currentGlow(), reduceMotion ? glass.targetGlow() : before);
        // Makes sure red really asks for a different glow; without that, the check above would
        // hold even if nothing had moved.
        EXPECT_NE(glass.targetGlow(), before);
        // The same colours again change nothing.
        const ZeltoRegisterSurface::Glow now = glass.currentGlow();
        // Setting equal colours must neither restart the change nor jump to its end. No events are
        // processed between the two readings, so a difference could come only from this call.
        glass.setCatalogReflections({{1, 0, 0}});
        EXPECT_EQ(glass.currentGlow(), now);
    }
}

TEST(ZeltoPOSSidebarTest, TheRowsFloatOnGlassFacingTheCatalogOnTheTrailingSide)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        ZeltoPOSSidebar sidebar;
        sidebar.setLayoutDirection(direction);
        sidebar.resize(180, 700);
        sidebar.show();
        drain();
        // The sidebar starts in the register layout, so there is a glass panel without any call to
        // setRegisterStyle().
        ZeltoRegisterSurface* glass = sidebar.surface();
        EXPECT_EQ(glass->surface(), ZeltoRegisterStyle::Surface::glass);
        EXPECT_EQ(glass->catalogEdge(), CatalogEdge::trailing);
        EXPECT_TRUE(glass->isAncestorOf(sidebar.row(ZeltoSection::register_)));
        // 8 points on the leading side, 3 beside the catalog, 8 above, 9 below.
        const QRect panel = glass->geometry();
        const int left = panel.left();
        const int right = sidebar.width() - (panel.x() + panel.width());
        // The pair is put in leading, trailing order before comparing. Left to right the panel has
        // 8 on its left and 3 on its right; right to left these are 3 and 8, and the swap brings
        // them back to (8, 3). At 180 wide the panel is 169.
        EXPECT_EQ(direction == Qt::LeftToRight ? std::pair(left, right) : std::pair(right, left), std::pair(8, 3));
        EXPECT_EQ(panel.top(), 8);
        EXPECT_EQ(sidebar.height() - (panel.y() + panel.height()), 9);
        sidebar.setCatalogReflections({{1, 0, 0}});
        EXPECT_EQ(glass->catalogReflections(), Colors({{1, 0, 0}}));
        // Beside a catalog on its trailing side the first colour leads.
        const ZeltoCatalogReflectionColor red{1, 0, 0};
        EXPECT_EQ(glass->targetGlow().primary, red.light(ZeltoRegisterStyle::isDark(glass)));
    }
}

// The identifier a section's row carries in both layouts.
QString rowName(ZeltoSection section)
{
    // A string_view need not end in a null character, so its length is passed along with the
    // pointer.
    const std::string_view raw = rawValue(section);
    return QStringLiteral("zelto-pos-") + QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

TEST(ZeltoPOSSidebarTest, EachLayoutHighlightsTheChosenSectionAloneAndNamesEveryRowOnce)
{
    const std::optional<ZeltoSection> selections[] = {std::nullopt, ZeltoSection::register_, ZeltoSection::cash,
                                                      ZeltoSection::support};
    ZeltoPOSSidebar sidebar;
    sidebar.resize(180, 700);
    sidebar.show();
    // The same sidebar goes from the register layout to the standard one, so the checks also cover
    // what a switch might leave behind.
    for (const bool registerStyle : {true, false}) {
        sidebar.setRegisterStyle(registerStyle);
        drain();
        for (const std::optional<ZeltoSection>& selection : selections) {
            SCOPED_TRACE(std::string(registerStyle ? "register layout, " : "standard layout, ")
                         + (selection ? std::string(rawValue(*selection)) : std::string("no section")));
            sidebar.setSelection(selection);
            EXPECT_EQ(sidebar.surface() != nullptr, registerStyle) << "only the register layout lies on glass";
            for (const ZeltoSection section : ZeltoSections::allCases) {
                QAbstractButton* row = sidebar.row(section);
                EXPECT_EQ(row->objectName(), rowName(section));
                // Both layouts use the same row names, so a row surviving from the previous layout
                // would make this 2.
                EXPECT_EQ(sidebar.findChildren<QAbstractButton*>(rowName(section)).size(), 1);
                EXPECT_TRUE(row->isVisible());
                // An empty optional equals no section, so in the round without a selection every
                // row must be unchecked.
                EXPECT_EQ(row->isChecked(), selection == section) << rawValue(section);
            }
            EXPECT_EQ(sidebar.settingsRow()->objectName(), QStringLiteral("zelto-pos-settings"));
            EXPECT_EQ(sidebar.findChildren<QAbstractButton*>(QStringLiteral("zelto-pos-settings")).size(), 1);
            EXPECT_FALSE(sidebar.settingsRow()->isChecked());
        }
    }
}

TEST(ZeltoPOSSidebarTest, EveryRowCarriesItsSymbolWhiteOnTheChosenRegisterRow)
{
    // The colour of an icon's last fully opaque pixel, if any.
    const auto ink = [](const QIcon& icon) {
        const QImage image = icon.pixmap(QSize(15, 15)).toImage();
        // Stays empty if the icon has no fully opaque pixel, which is how a missing symbol shows
        // up. Partly transparent edge pixels are skipped so that only the plain ink colour is
        // compared.
        std::optional<QColor> found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    found = QColor(image.pixel(x, y));
        return found;
    };
    ZeltoPOSSidebar sidebar;
    sidebar.resize(180, 700);
    sidebar.show();
    sidebar.setSelection(ZeltoSection::cash);
    for (const bool registerStyle : {true, false}) {
        sidebar.setRegisterStyle(registerStyle);
        drain();
        for (const ZeltoSection section : ZeltoSections::allCases) {
            const std::optional<QColor> color = ink(sidebar.row(section)->icon());
            ASSERT_TRUE(color) << rawValue(section) << " " << registerStyle;
            if (registerStyle) {
                // Works both ways: the cash row must be white and each other row must not be. In
                // the standard layout only the presence of a symbol is checked.
                EXPECT_EQ(*color == QColor(Qt::white), section == ZeltoSection::cash) << rawValue(section);
            }
        }
        EXPECT_TRUE(ink(sidebar.settingsRow()->icon())) << registerStyle;
    }
    // A name it does not know draws nothing rather than a wrong symbol.
    EXPECT_TRUE(ZeltoCatalogSymbol::icon(QStringLiteral("cart.badge.plus"), 15, Qt::black).isNull());
}

TEST(ZeltoPOSSidebarTest, TheStandardLayoutListsTheSectionsUnderTheWordmarkWithHelpAndSettingsBelow)
{
    ZeltoPOSSidebar sidebar;
    sidebar.setRegisterStyle(false);
    sidebar.resize(180, 700);
    sidebar.show();
    drain();
    // Heights are compared in the sidebar's coordinates, since y() alone is relative to each
    // widget's own parent.
    const auto top = [&](QWidget* widget) { return widget->mapTo(&sidebar, QPoint(0, 0)).y(); };
    QWidget* wordmark = nullptr;
    for (QWidget* child : sidebar.findChildren<QWidget*>())
        if (child->accessibleName() == QStringLiteral("Quembino Zelto"))
            wordmark = child;
    ASSERT_NE(wordmark, nullptr);
    EXPECT_TRUE(wordmark->isVisible());
    // Carries the top of the last widget seen. Each row must start strictly below it, so two rows
    // at the same height fail as well.
    int above = top(wordmark);
    // Written out rather than taken from allCases, so the order on screen is checked against a
    // fixed list.
    const ZeltoSection order[] = {ZeltoSection::register_, ZeltoSection::sales, ZeltoSection::cash,
                                  ZeltoSection::inventory, ZeltoSection::customers, ZeltoSection::support};
    for (const ZeltoSection section : order) {
        QAbstractButton* row = sidebar.row(section);
        EXPECT_GT(top(row), above) << rawValue(section);
        EXPECT_EQ(row->text(), ZeltoSections::title(section));
        above = top(row);
    }
    EXPECT_GT(top(sidebar.settingsRow()), above);
    EXPECT_EQ(sidebar.settingsRow()->text(), QStringLiteral("Ajustes"));
    // Help and settings sit at the bottom, the list takes the space between.
    EXPECT_GT(top(sidebar.row(ZeltoSection::support)), sidebar.height() / 2);
    // Support must start below the middle, 350 of 700, and customers, the last row of the list,
    // above it. Together they show the gap between the list and the bottom entries.
    EXPECT_LT(top(sidebar.row(ZeltoSection::customers)), sidebar.height() / 2);
}

TEST(ZeltoPOSSidebarTest, ChoosingARowReportsItsSectionAndSettingsOnlyAsksForTheSettingsWindow)
{
    for (const bool registerStyle : {true, false}) {
        SCOPED_TRACE(registerStyle ? "register layout" : "standard layout");
        ZeltoPOSSidebar sidebar;
        sidebar.setRegisterStyle(registerStyle);
        sidebar.show();
        std::vector<ZeltoSection> chosen;
        QObject::connect(&sidebar, &ZeltoPOSSidebar::sectionChosen,
                         [&](ZeltoSection section) { chosen.push_back(section); });
        QSignalSpy settings(&sidebar, &ZeltoPOSSidebar::settingsRequested);
        for (const ZeltoSection section : ZeltoSections::allCases) {
            sidebar.row(section)->click();
            // Comparing with a one-element vector checks the count too: a click that reported its
            // section twice would fail. The list is then cleared for the next row.
            EXPECT_EQ(chosen, std::vector{section});
            chosen.clear();
        }
        // The chosen row again reports again and stays highlighted, though
        // the builder, whose selection did not change, does not call back.
        sidebar.setSelection(ZeltoSection::support);
        // A checkable button normally toggles when clicked, so a second click on the chosen row
        // could clear its highlight; the checks below rule that out.
        sidebar.row(ZeltoSection::support)->click();
        EXPECT_EQ(chosen, std::vector{ZeltoSection::support});
        EXPECT_TRUE(sidebar.row(ZeltoSection::support)->isChecked());
        chosen.clear();
        sidebar.settingsRow()->click();
        EXPECT_EQ(settings.size(), 1);
        EXPECT_TRUE(chosen.empty());
        EXPECT_FALSE(sidebar.settingsRow()->isChecked());
        EXPECT_TRUE(sidebar.row(ZeltoSection::support)->isChecked()) << "settings leaves the selection alone";
    }
}

// No selection is set here: the starting point is the row that receives the key. A key with
// nowhere to go must report nothing, not the same row again.
TEST(ZeltoPOSSidebarTest, TheStandardListsArrowKeysChooseTheRowAboveOrBelow)
{
    ZeltoPOSSidebar sidebar;
    sidebar.setRegisterStyle(false);
    sidebar.show();
    std::vector<ZeltoSection> chosen;
    QObject::connect(&sidebar, &ZeltoPOSSidebar::sectionChosen,
                     [&](ZeltoSection section) { chosen.push_back(section); });
    struct Case {
        ZeltoSection from;
        Qt::Key key;
        std::optional<ZeltoSection> to;
    };
    // The list ends at its first and last rows; help lies below it.
    for (const Case c : {Case{ZeltoSection::register_, Qt::Key_Down, ZeltoSection::sales},
                         Case{ZeltoSection::cash, Qt::Key_Up, ZeltoSection::sales},
                         Case{ZeltoSection::register_, Qt::Key_Up, std::nullopt},
                         Case{ZeltoSection::customers, Qt::Key_Down, std::nullopt}}) {
        // Cleared before each key, so a report from the case before cannot pass for this one.
        chosen.clear();
        QTest::keyClick(sidebar.row(c.from), c.key);
        EXPECT_EQ(chosen, c.to ? std::vector{*c.to} : std::vector<ZeltoSection>{}) << rawValue(c.from);
    }
}

TEST(ZeltoPOSSidebarTest, TheStandardHelpEntryTakesAFaintAccentWashOnlyWhileHelpIsChosen)
{
    ZeltoPOSSidebar sidebar;
    sidebar.setRegisterStyle(false);
    // A filled, pure white window gives the wash a known paper colour, whatever palette the
    // application has.
    sidebar.setAutoFillBackground(true);
    QPalette white = sidebar.palette();
    white.setColor(QPalette::Window, Qt::white);
    sidebar.setPalette(white);
    sidebar.resize(180, 700);
    sidebar.show();
    drain();
    QWidget* help = sidebar.row(ZeltoSection::support);
    // Inside the rounded rectangle, clear of the icon and the title.
    const QPoint probe = help->mapTo(&sidebar, QPoint(2, help->height() / 2));
    // Grabs the sidebar anew on each call, so every sample shows the selection as it is at that
    // moment.
    const auto sample = [&] { return sidebar.grab().toImage().pixelColor(probe); };
    EXPECT_EQ(sample(), QColor(Qt::white));
    sidebar.setSelection(ZeltoSection::support);
    const QColor washed = sample();
    const QColor accent = ZeltoAppearances::accent();
    // Lays 13 percent of the ink over the paper. For an ink channel of 55 on white: 255 + (55 -
    // 255) * 0.13 = 229. The tolerance of 2 in the checks leaves room for rounding.
    const auto over = [](int ink, int paper) { return paper + (ink - paper) * 0.13; };
    EXPECT_NEAR(washed.red(), over(accent.red(), 255), 2);
    EXPECT_NEAR(washed.green(), over(accent.green(), 255), 2);
    EXPECT_NEAR(washed.blue(), over(accent.blue(), 255), 2);
    // Choosing another section must take the wash away completely, back to the bare white seen at
    // the start.
    sidebar.setSelection(ZeltoSection::cash);
    EXPECT_EQ(sample(), QColor(Qt::white));
}

TEST(ZeltoPOSSidebarTest, SwitchingLayoutsKeepsTheSelectionAndTheCatalogColours)
{
    ZeltoPOSSidebar sidebar;
    sidebar.setSelection(ZeltoSection::inventory);
    sidebar.setCatalogReflections({{1, 0, 0}});
    // The standard layout has no glass to hold the colours, so the sidebar must keep them itself;
    // the next reading asks the sidebar, not a surface.
    sidebar.setRegisterStyle(false);
    EXPECT_TRUE(sidebar.row(ZeltoSection::inventory)->isChecked());
    EXPECT_EQ(sidebar.catalogReflections(), Colors({{1, 0, 0}}));
    sidebar.setRegisterStyle(true);
    // The panel is fetched again after the switch and checked before use. It must arrive with the
    // colours set before the layouts changed, without anyone setting them again.
    ASSERT_NE(sidebar.surface(), nullptr);
    EXPECT_EQ(sidebar.surface()->catalogReflections(), Colors({{1, 0, 0}}));
    EXPECT_TRUE(sidebar.row(ZeltoSection::inventory)->isChecked());
}

TEST(ZeltoRegisterStyleTest, BackdropIsTheWindowBackgroundAndTheLightAccentIsThePrimaryAction)
{
    for (bool dark : {false, true})
        EXPECT_EQ(ZeltoRegisterStyle::backdrop(dark), ZeltoRegisterStyle::windowBackground(dark));
    EXPECT_EQ(ZeltoRegisterStyle::windowBackground(true), QColor(37, 37, 40));
    EXPECT_EQ(ZeltoRegisterStyle::windowBackground(false), QColor(237, 237, 240));
    // This equality is why the glow falls back to the primary action in light but names the dark
    // accent in dark: in both appearances it is the accent.
    EXPECT_EQ(ZeltoRegisterStyle::accent(false), ZeltoRegisterStyle::primaryAction());
}

}  // namespace
