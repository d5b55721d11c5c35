#include <thread>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStyle>

#include <gtest/gtest.h>

#include "domain/ZeltoSamplePictures.h"
#include "support/TestChild.h"
#include "ui/ZeltoPackedPng.h"
#include "ui/ZeltoSamplePictureImage.h"
#include "ui/ZeltoScrollBarStyle.h"

namespace {

// The image format plugins this process has loaded, as their libraries
// mapped in its memory.
int imageFormatPluginsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    int loaded = 0;
    for (const QByteArray& line : maps.readAll().split('\n'))
        loaded += line.contains("/imageformats/") && line.contains(" r-xp ") ? 1 : 0;
    return loaded;
}

}  // namespace

// What a main window and the demonstration's catalog read before the first
// frame, in a process of their own so that nothing else has loaded a plugin
// before: the exit status is the count of image format plugins loaded, or
// 100 when a picture came out null.
ZELTO_TEST_CHILD(readWhatTheFirstFrameShows)
{
    if (imageFormatPluginsLoaded() != 0)
        return 101;
    ZeltoScrollBarStyle::install();
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("Ayuda"));
    for (const ZeltoSamplePictures::Sample& sample : ZeltoSamplePictures::kAll)
        if (ZeltoSamplePictures::image(QLatin1String(sample.name)).isNull())
            return 100;
    return imageFormatPluginsLoaded();
}

// Qt asked for a picture without a reader named loads every image format
// plugin with its libraries first, over 10 ms on the thread that waits for
// the register's first frame.
TEST(ZeltoPackedPng, AMainWindowAndTheSamplePicturesLoadNoImageFormatPlugin)
{
    EXPECT_EQ(TestChild::run(QStringLiteral("readWhatTheFirstFrameShows"), {}), 0);
}

// The start-up reads the same pictures on a worker while the main thread
// builds the window and asks for them: each comes out as read on the spot,
// still without a plugin. The exit status is the count of plugins loaded, or
// 100 when a picture differs.
ZELTO_TEST_CHILD(prepareWhatTheFirstFrameShowsOnAWorker)
{
    if (imageFormatPluginsLoaded() != 0)
        return 101;
    const QString arrow = QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-16.png");
    const auto same = [&arrow] {
        const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        const QPixmap read = QPixmap::fromImage(ZeltoPackedPng::fromFile(arrow));
        if (read.isNull() || icon.pixmap(read.size()).toImage() != read.toImage())
            return false;
        for (const ZeltoSamplePictures::Sample& sample : ZeltoSamplePictures::kAll) {
            const QString name = QLatin1String(sample.name);
            const QImage picture = ZeltoSamplePictures::image(name);
            if (picture.isNull() || picture != ZeltoPackedPng::fromData(ZeltoSamplePictures::bytes(name)))
                return false;
        }
        return true;
    };
    ZeltoScrollBarStyle::install();
    std::thread worker([] {
        ZeltoScrollBarStyle::preparePictures();
        ZeltoSamplePictures::prepare();
    });
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("Ayuda"));
    const bool meanwhile = same();
    worker.join();
    if (!meanwhile || !same())
        return 100;
    return imageFormatPluginsLoaded();
}

TEST(ZeltoPackedPng, PicturesPreparedOnAWorkerAreTheOnesReadOnTheSpot)
{
    EXPECT_EQ(TestChild::run(QStringLiteral("prepareWhatTheFirstFrameShowsOnAWorker"), {}), 0);
}

// The same pixels as Qt's own reading, and nothing for what is no PNG.
TEST(ZeltoPackedPng, ReadsThePixelsQtReadsAndNothingElse)
{
    for (const ZeltoSamplePictures::Sample& sample : ZeltoSamplePictures::kAll) {
        SCOPED_TRACE(sample.name);
        const QByteArray bytes = ZeltoSamplePictures::bytes(QLatin1String(sample.name));
        const QImage read = ZeltoPackedPng::fromData(bytes);
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(read, QImage::fromData(bytes));
    }
    const QString arrow = QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-16.png");
    ASSERT_FALSE(ZeltoPackedPng::fromFile(arrow).isNull());
    EXPECT_EQ(ZeltoPackedPng::fromFile(arrow), QImage(arrow));
    EXPECT_TRUE(ZeltoPackedPng::fromData("GIF89a").isNull());
    EXPECT_TRUE(ZeltoPackedPng::fromFile(QStringLiteral(":/no/such.png")).isNull());
}
