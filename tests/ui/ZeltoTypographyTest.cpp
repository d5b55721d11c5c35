/*
 * Checks how ZeltoTypography finds font files, registers them and turns a text style and weight
 * into a QFont. The first test fills a temporary folder with DejaVu files under the expected names
 * and follows them from bundledFont through registerFonts to the family that zelto returns. The
 * second needs no font files and compares sizes and weights alone. Registration outlives the call
 * that made it, so the first test ends by registering again without the folder.
 */
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ui/ZeltoTypography.h"

namespace {

// A font's family comes from inside the file and not from its name, so a copy named
// EuclidCircularA still reports "DejaVu Serif". The tests use that to recognise a registered face.
const QString kSerif = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
const QString kSerifBold = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");

// The fallback family depends on the machine, so it is asked for and not written down.
QString systemSans()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace

TEST(ZeltoTypography, RegistersTheFacesThatArePresentAndFallsBackForTheRest)
{
    if (!QFile::exists(kSerif) || !QFile::exists(kSerifBold))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // Were the system font this same family, a fallback could not be told from a registered face.
    ASSERT_NE(systemSans(), QStringLiteral("DejaVu Serif"));
    QTemporaryDir resources;
    ASSERT_TRUE(QDir(resources.path()).mkdir(QStringLiteral("Fonts")));
    // Stand-ins for the licensed files: Medium only in "Fonts", Bold at the
    // top, Regular and SemiBold missing.
    ASSERT_TRUE(QFile::copy(kSerif, resources.filePath(QStringLiteral("Fonts/EuclidCircularA-Medium.ttf"))));
    ASSERT_TRUE(QFile::copy(kSerifBold, resources.filePath(QStringLiteral("EuclidCircularA-Bold.ttf"))));

    EXPECT_EQ(ZeltoTypography::bundledFont(QStringLiteral("Medium"), resources.path()),
              resources.filePath(QStringLiteral("Fonts/EuclidCircularA-Medium.ttf")));
    EXPECT_EQ(ZeltoTypography::bundledFont(QStringLiteral("Bold"), resources.path()),
              resources.filePath(QStringLiteral("EuclidCircularA-Bold.ttf")));
    EXPECT_EQ(ZeltoTypography::bundledFont(QStringLiteral("Regular"), resources.path()), std::nullopt);

    ZeltoTypography::registerFonts(resources.path());
    EXPECT_EQ(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium).family(), QStringLiteral("DejaVu Serif"));
    // Black has no file of its own and resolves to Bold, which is present.
    EXPECT_EQ(ZeltoTypography::zelto(ZeltoTextStyle::title, QFont::Black).family(), QStringLiteral("DejaVu Serif"));
    // With no weight given, body needs Regular and headline needs SemiBold. Both files are
    // missing, so both fall back.
    EXPECT_EQ(ZeltoTypography::zelto(ZeltoTextStyle::body).family(), systemSans());
    EXPECT_EQ(ZeltoTypography::zelto(ZeltoTextStyle::headline).family(), systemSans());

    // The program's own resources hold no font files: everything falls back.
    ZeltoTypography::registerFonts();
    // Medium gave the serif family a moment ago, so this shows that a new registration drops the
    // faces of the one before.
    EXPECT_EQ(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium).family(), systemSans());
}

TEST(ZeltoTypography, SizesAndFacesFollowTheStyleAndWeight)
{
    struct Case {
        const char* name;
        ZeltoTextStyle style;
        // Empty means that the style picks its own weight: DemiBold for headline, Normal for the
        // other styles tried that way.
        std::optional<QFont::Weight> weight;
        int size;
        // The weight expected after matching to the four faces: ExtraBold and Black come down to
        // Bold, Light and Thin go up to Normal.
        QFont::Weight face;
    };
    const Case cases[] = {
        {"large title", ZeltoTextStyle::largeTitle, std::nullopt, 26, QFont::Normal},
        {"title semibold", ZeltoTextStyle::title, QFont::DemiBold, 22, QFont::DemiBold},
        {"title 2", ZeltoTextStyle::title2, std::nullopt, 17, QFont::Normal},
        {"title 3 bold", ZeltoTextStyle::title3, QFont::Bold, 15, QFont::Bold},
        {"bare headline is semibold", ZeltoTextStyle::headline, std::nullopt, 13, QFont::DemiBold},
        {"regular headline", ZeltoTextStyle::headline, QFont::Normal, 13, QFont::Normal},
        {"subheadline", ZeltoTextStyle::subheadline, std::nullopt, 11, QFont::Normal},
        {"body", ZeltoTextStyle::body, std::nullopt, 13, QFont::Normal},
        {"callout medium", ZeltoTextStyle::callout, QFont::Medium, 12, QFont::Medium},
        {"footnote heavy is bold", ZeltoTextStyle::footnote, QFont::ExtraBold, 10, QFont::Bold},
        {"caption black is bold", ZeltoTextStyle::caption, QFont::Black, 10, QFont::Bold},
        {"caption 2 light is regular", ZeltoTextStyle::caption2, QFont::Light, 10, QFont::Normal},
        {"thin is regular", ZeltoTextStyle::body, QFont::Thin, 13, QFont::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont font = ZeltoTypography::zelto(c.style, c.weight);
        // Point size is three quarters of the listed size: 26 gives 19.5 and 13 gives 9.75. Whole
        // point sizes would lose the fraction.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.size * 0.75);
        EXPECT_EQ(font.weight(), c.face);
    }
    EXPECT_EQ(ZeltoTypography::zelto(ZeltoTextStyle::headline),
              ZeltoTypography::zelto(ZeltoTextStyle::headline, QFont::DemiBold));
}
