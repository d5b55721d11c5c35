/*
 * Tests the scanner sheet as a person uses it, by pressing its buttons, against a fake camera that
 * supplies both the permission and the device. A test first arranges the camera, then opens the
 * sheet, and follows the model's state, the sentence, the visible buttons and the codes handed to
 * the host. State changes and codes may arrive later through the event loop, so tests wait for
 * them, and run pending events before checking that nothing came.
 */
#include <memory>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "entry/camera/ZeltoCameraScanner.h"
#include "support/FakeCamera.h"
#include "support/LayoutCheck.h"
#include "support/WaitFor.h"

namespace {

using State = ZeltoCameraScannerModel::State;
using Status = ZeltoCameraAccess::Status;
using ZXing::BarcodeFormat;

class CameraScannerTest : public ::testing::Test {
protected:
    // The sheet is built from the camera's devices as they are now, so a camera replaced
    // afterwards would not be the one in use. Being declared last, the sheet is destroyed before
    // the camera and the list its callback writes to.
    void open()
    {
        sheet = std::make_unique<ZeltoCameraScanner>([this](const QString& code) { codes.append(code); },
                                                     camera.devices());
        sheet->open();
    }
    QPushButton* button(const char* name) const { return sheet->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // The buttons on show, in their order.
    QStringList buttons() const
    {
        // The order is that of this list, not of the layout, and expected lists must follow it. A
        // button counts as visible only while the sheet itself is shown.
        QStringList shown;
        for (const char* name : {"zelto-camera-close", "zelto-camera-stop", "zelto-camera-activate"})
            if (button(name)->isVisible())
                shown.append(QString::fromLatin1(name));
        return shown;
    }
    QString status() const { return sheet->findChild<QLabel*>(QStringLiteral("zelto-camera-status"))->text(); }
    State state() const { return sheet->model().state(); }
    bool reading()
    {
        return waitFor([&] { return state() == State::reading; });
    }

    FakeCamera camera;
    QStringList codes;
    std::unique_ptr<ZeltoCameraScanner> sheet;
};

TEST_F(CameraScannerTest, EachStateShowsItsSentenceAndButtons)
{
    struct Case {
        const char* name;
        // Left empty, it means the activate button is never pressed. The reading case needs no
        // arranging but does need the press, so it passes a function that does nothing.
        std::function<void(FakeCamera&)> arrange;
        State state;
        const char* sentence;
        QStringList buttons;
    };
    const QStringList closeActivate{"zelto-camera-close", "zelto-camera-activate"};
    // In the asking case nobody answers the question, so the state stays at starting. Denied, no
    // camera and failed offer activate again for another try; restricted leaves only close.
    const Case cases[] = {
        {"nothing pressed", {}, State::idle, "Activa la cámara para leer el código de un producto.", closeActivate},
        {"reading", [](FakeCamera&) {}, State::reading, "Coloca el código del producto frente a la cámara.",
         {"zelto-camera-close", "zelto-camera-stop"}},
        {"asking", [](FakeCamera& c) { c.access->current = Status::notDetermined; }, State::starting,
         "Preparando la cámara…", {"zelto-camera-close", "zelto-camera-stop"}},
        {"denied", [](FakeCamera& c) { c.access->current = Status::denied; }, State::denied,
         "Activa el acceso de Quembino Zelto a la cámara en la configuración de este equipo.", closeActivate},
        {"restricted", [](FakeCamera& c) { c.access->current = Status::restricted; }, State::restricted,
         "Este equipo tiene restringido el acceso a la cámara.", {"zelto-camera-close"}},
        {"no camera", [](FakeCamera& c) { c.script->opened = ZeltoCameraFrameSource::Opened::noDevice; },
         State::noCamera, "No se detectó una cámara. También puedes usar un lector USB o escribir el código.",
         closeActivate},
        {"failed", [](FakeCamera& c) { c.script->opened = ZeltoCameraFrameSource::Opened::failed; }, State::failed,
         "No se pudo usar la cámara. Revisa la conexión o si otra app la está usando.", closeActivate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets a fresh camera, so the permission or opening result set by one case does
        // not leak into the next. The sheet of the round before is already gone by then.
        camera = FakeCamera();
        if (c.arrange)
            c.arrange(camera);
        open();
        if (c.arrange)
            button("zelto-camera-activate")->click();
        ASSERT_TRUE(waitFor([&] { return state() == c.state; }));
        EXPECT_EQ(status(), QString::fromUtf8(c.sentence));
        EXPECT_EQ(buttons(), c.buttons);
        // Checked in every state, because the sentences differ in length and the buttons change.
        EXPECT_EQ(LayoutCheck::faults(*sheet), QStringList());
        sheet.reset();
    }
}

TEST_F(CameraScannerTest, TwoPressesMakeOneAttempt)
{
    // The open question holds the first attempt at starting, so the second one comes while it is
    // pending.
    camera.access->current = Status::notDetermined;
    open();
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-camera-activate"))->click();
    // The activate button is hidden once pressed, so the second press is made on the model itself,
    // which the sheet gives out only as const.
    const_cast<ZeltoCameraScannerModel&>(sheet->model()).start([](const QString&) {});
    EXPECT_EQ(camera.access->questions, 1);
    camera.access->answer(true);
    ASSERT_TRUE(reading());
    EXPECT_EQ(camera.script->opens, 1);
}

TEST_F(CameraScannerTest, AnAnswerAfterStopStartsNothing)
{
    camera.access->current = Status::notDetermined;
    open();
    button("zelto-camera-activate")->click();
    // The stop gives up the attempt while its question is still open. The yes that follows belongs
    // to no attempt, so it must neither change the state nor open the camera.
    button("zelto-camera-stop")->click();
    EXPECT_EQ(state(), State::idle);
    camera.access->answer(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(state(), State::idle);
    EXPECT_EQ(camera.script->opens, 0);
}

TEST_F(CameraScannerTest, DecliningTheQuestionGivesDenied)
{
    camera.access->current = Status::notDetermined;
    open();
    button("zelto-camera-activate")->click();
    camera.access->answer(false);
    ASSERT_TRUE(waitFor([&] { return state() == State::denied; }));
    EXPECT_EQ(buttons(), QStringList({"zelto-camera-close", "zelto-camera-activate"}));
    // The camera is not touched until the person has agreed.
    EXPECT_EQ(camera.script->opens, 0);
}

TEST_F(CameraScannerTest, ACodeGoesToTheHostOnceAndTheSheetClosesWithTheCamera)
{
    open();
    // Counts how often the sheet is accepted, since delivering a code must close it exactly once.
    QSignalSpy accepted(sheet.get(), &QDialog::accepted);
    button("zelto-camera-activate")->click();
    ASSERT_TRUE(reading());
    camera.source()->show(CameraFrames::nv12(BarcodeFormat::EAN13, "7501031311309"));
    ASSERT_TRUE(waitFor([&] { return !codes.isEmpty(); }));
    // A frame that comes while the first is read replaces it, so the second
    // code is shown only once the first was delivered: it must go nowhere.
    camera.source()->show(CameraFrames::nv12(BarcodeFormat::EAN13, "4006381333931"));
    // Waiting for the camera to close and then running pending events gives the second code its
    // chance to arrive before the list is checked.
    EXPECT_TRUE(waitFor([&] { return !camera.script->open; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(codes, QStringList{QStringLiteral("7501031311309")});
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(CameraScannerTest, ACodeQueuedBeforeTheStopIsNotDelivered)
{
    open();
    button("zelto-camera-activate")->click();
    ASSERT_TRUE(reading());
    const int64_t before = sheet->model().capture().decodedFrames();
    camera.source()->show(CameraFrames::nv12(BarcodeFormat::EAN13, "7501031311309"));
    // The code is read and on its way, but this thread handles the press
    // before it: no event is processed until then.
    QDeadlineTimer limit(std::chrono::seconds(30));
    // Yields instead of running the event loop, which would deliver the code before the press. The
    // time limit keeps a decode that never comes from hanging the test; the check after the loop
    // turns it into a failure.
    while (sheet->model().capture().decodedFrames() == before && !limit.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_GT(sheet->model().capture().decodedFrames(), before);
    // The press takes effect at once, while the code's report is still queued. That report must
    // then be dropped: the host gets nothing and the sheet stays open and idle.
    button("zelto-camera-stop")->click();
    ASSERT_TRUE(waitFor([&] { return !camera.script->open; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(state(), State::idle);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(CameraScannerTest, ClosingTheSheetStopsTheCamera)
{
    open();
    button("zelto-camera-activate")->click();
    ASSERT_TRUE(reading());
    button("zelto-camera-close")->click();
    // The model is idle as soon as the click returns, but the camera may close a little later, so
    // that is waited for.
    EXPECT_EQ(state(), State::idle);
    EXPECT_TRUE(waitFor([&] { return !camera.script->open; }));
    EXPECT_TRUE(codes.isEmpty());
}

}  // namespace
