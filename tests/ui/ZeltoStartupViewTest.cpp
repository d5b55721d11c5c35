/*
 * Checks the two forms of ZeltoStartupView and the background it paints. Without a failure text
 * the view shows the title and detail of its stage with a progress bar; with one, a fixed title
 * and the failure take their place and the bar is absent. The second test renders the view to an
 * image and compares single pixels with the plain background colour.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoStartupView.h"

namespace {

// Collects every label in the tree, hidden ones too, in the order Qt finds them. Comparing the
// whole list therefore also fails on a label too many or on the title coming after the detail.
QStringList texts(const QWidget& root)
{
    QStringList shown;
    for (QLabel* label : root.findChildren<QLabel*>())
        shown.append(label->text());
    return shown;
}

}  // namespace

TEST(ZeltoStartupView, ShowsTheStageWhileOpeningAndOnlyTheFailureAfterwards)
{
    struct Case {
        const char* name;
        ZeltoStartupStage stage;
        QString title;
        QString detail;
    };
    const Case cases[] = {
        {"demonstration", ZeltoStartupStage::demonstration, QStringLiteral("Abriendo Zelto"),
         QStringLiteral("Preparando el catálogo y la caja de demostración.")},
        {"local workspace", ZeltoStartupStage::localWorkspace, QStringLiteral("Abriendo Zelto Ondravel"),
         QStringLiteral("Revisando el acceso al negocio guardado en este equipo.")},
        {"connected registers", ZeltoStartupStage::connectedRegisters, QStringLiteral("Consultando las cajas"),
         QStringLiteral("Buscando las cajas activas de la sucursal.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoStartupView progress(c.stage, std::nullopt);
        EXPECT_EQ(progress.objectName(), QStringLiteral("zelto-startup"));
        ASSERT_NE(ScreenTest::named(progress, QStringLiteral("zelto-startup-status")), nullptr);
        EXPECT_EQ(ScreenTest::named(progress, QStringLiteral("zelto-startup-status"))->accessibleName(), c.title);
        EXPECT_EQ(texts(progress), (QStringList{c.title, c.detail}));
        EXPECT_NE(progress.findChild<QProgressBar*>(), nullptr);

        // Two lines, so the comparison below also shows that the line break is kept.
        const QString failure = QStringLiteral("No se pudo leer la demostración guardada.\nSegunda línea.");
        // The button is made without a parent. Finding it under the view further down shows that
        // it was taken into the view's tree, which also makes the view its owner.
        ZeltoStartupView failed(c.stage, failure, {new QPushButton(QStringLiteral("Reintentar"))});
        EXPECT_EQ(texts(failed), (QStringList{QStringLiteral("No se pudo abrir Zelto"), failure}));
        EXPECT_EQ(failed.findChild<QProgressBar*>(), nullptr);
        auto* text = ScreenTest::named<QLabel>(failed, QStringLiteral("zelto-startup-failure"));
        ASSERT_NE(text, nullptr);
        // As plain text, a message holding characters such as "<" is shown as written and not read
        // as markup.
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_NE(failed.findChild<QPushButton*>(), nullptr);
    }
}

TEST(ZeltoStartupView, TheGlowFollowsTheAppearanceAndLeavesUnderIncreasedContrast)
{
    struct Case {
        const char* name;
        ZeltoAppearance appearance;
        QColor background;
    };
    const Case cases[] = {
        {"light", ZeltoAppearance::light, QColor(237, 237, 240)},
        {"dark", ZeltoAppearance::dark, QColor(37, 37, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoStartupView view(ZeltoStartupStage::demonstration, std::nullopt);
        view.setPalette(ZeltoAppearances::palette(c.appearance));
        // The sample points rest on this size: its centre is (512, 350), so the first point lies
        // at (262, 350).
        view.resize(1024, 700);
        // Beside the card, well inside the glow; and a corner beyond it.
        const QPoint beside(512 - 250, 350);
        const QPoint corner(2, 2);

        QImage image = view.grab().toImage();
        EXPECT_EQ(image.pixelColor(corner), c.background);
        EXPECT_NE(image.pixelColor(beside), c.background);

        // Switched on a view already painted once, so the second image also shows that the setting
        // takes effect after construction.
        view.setIncreasedContrast(true);
        image = view.grab().toImage();
        EXPECT_EQ(image.pixelColor(beside), c.background);
    }
}
