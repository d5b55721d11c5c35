// The program's PDF reader and view as the program links them: through the
// PDF module, opened at the first document.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QWidget>

#include "domain/ZeltoError.h"
#include "pdf/ZeltoPDFSystem.h"
#include "support/ModuleFolder.h"
#include "support/WaitFor.h"

namespace {

// A PDF of `count` pages, each a black square on white.
QByteArray squares(int count)
{
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    // Set before the painter starts, because starting it opens the first page with the size known
    // by then.
    writer.setPageSize(QPageSize(QPageSize::A6));
    {
        // The inner scope ends the painter, which finishes the PDF. Taking the buffer before that
        // would give an incomplete document.
        QPainter painter(&writer);
        for (int page = 0; page < count; ++page) {
            // The painter has already opened page one, so squares(2) calls newPage() once.
            if (page > 0)
                writer.newPage();
            painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::black);
        }
    }
    return sink.data();
}

bool hasDarkPixel(const QImage& image)
{
    // qGray() runs from 0 for black to 255 for white; a limit of 40 accepts near-black left by
    // scaling, but not the white page.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 40)
                return true;
    return false;
}

}  // namespace

TEST(ZeltoLoadedPDF, WithoutItsModuleTheTableIsRefusedInSpanish)
{
    for (const BrokenModuleFolder& c : BrokenModuleFolder::all()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(c.makeIn(folder, ZeltoPDFSystem::kModuleFile));
        // Declared after the temporary folder, so it is destroyed before the folder is deleted.
        const ModuleFolder modules(folder.path());
        // The two ways in differ: find() reports a missing module as null, get() throws the
        // message meant for the user.
        EXPECT_EQ(ZeltoPDFSystem::find(), nullptr);
        try {
            ZeltoPDFSystem::get();
            ADD_FAILURE() << "a table came from a broken folder";
        } catch (const ZeltoError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(ZeltoPDFSystem::kUnavailable));
        }
    }
}

TEST(ZeltoLoadedPDF, TheBuiltModuleReadsAndShowsADocument)
{
    const ModuleFolder modules(ModuleFolder::built());
    const ZeltoPDFSystem* reader = ZeltoPDFSystem::find();
    ASSERT_NE(reader, nullptr);

    const QByteArray pdf = squares(2);
    EXPECT_EQ(reader->pages(pdf), 2);
    const std::unique_ptr<QPdfDocument> document = reader->load(pdf);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(reader->ready(*document));
    EXPECT_FALSE(reader->failed(*document));
    EXPECT_EQ(reader->pageCount(*document), 2);

    const QByteArray notPDF = QByteArrayLiteral("no es un PDF");
    EXPECT_EQ(reader->pages(notPDF), 0);
    // The refusal is read from the state of the document that load() returns, not from a null
    // pointer.
    const std::unique_ptr<QPdfDocument> refused = reader->load(notPDF);
    EXPECT_FALSE(reader->ready(*refused));
    EXPECT_TRUE(reader->failed(*refused));

    // The view shows the document, pages one under the other, as wide as
    // the view.
    QWidget host;
    // Declared after the document, so the window is destroyed first.
    host.resize(300, 400);
    QWidget* view = reader->makeView(&host);
    view->setGeometry(host.rect());
    reader->showInView(*view, document.get());
    // Read through Qt's property system, so the test needs no more than QWidget from the view.
    EXPECT_EQ(view->property("document").value<QObject*>(), static_cast<QObject*>(document.get()));
    EXPECT_EQ(view->property("pageMode").toInt(), 1);  // MultiPage
    EXPECT_EQ(view->property("zoomMode").toInt(), 1);  // FitToWidth
    host.show();
    // The page may be drawn some time after show(), so the view is grabbed anew until the black
    // half appears.
    EXPECT_TRUE(waitFor([&] { return hasDarkPixel(view->grab().toImage()); }));
    // Null detaches the document while it is still alive.
    reader->showInView(*view, nullptr);
    EXPECT_EQ(view->property("document").value<QObject*>(), nullptr);
}
