/*
 * Exercises the device settings pane as a user would: the fixture builds the pane over fake
 * settings, a fake camera status and a fake camera, and the tests find child widgets by object
 * name, click them and compare what is visible. Changes reach the pane from two sides, through the
 * status fake when a camera is plugged or unplugged, and through the camera fake when a scanner
 * sheet reads a frame. A test must call open() before it looks for widgets, and a sheet is gone
 * once sheet() returns null, which may need turns of the event loop.
 */
#include <cerrno>

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "admin/settings/ZeltoDeviceSettingsPane.h"
#include "admin/settings/ZeltoSystemCameraStatus.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeCamera.h"
#include "support/FakeCameraStatus.h"
#include "support/LayoutCheck.h"
#include "support/WaitFor.h"

namespace {

using Permission = ZeltoCameraStatusSource::Permission;

// The pane holds pointers to the settings and camera status here, so those must outlive it.
// Members are destroyed in reverse order, which is why the pane is declared last.
class DeviceSettingsPaneTest : public ::testing::Test {
protected:
    ZeltoMemorySettingsStore settings;
    FakeCameraStatus cameras;
    FakeCamera camera;
    std::unique_ptr<ZeltoDeviceSettingsPane> pane;

    // A test sets the state it wants on the fakes first if the pane should start with it. Calling
    // this again builds the new pane before the assignment destroys the old one, so both briefly
    // share the same fakes.
    void open()
    {
        ZeltoDeviceSettingsPane::Inputs inputs;
        inputs.settings = &settings;
        inputs.camera = &cameras;
        inputs.cameraDevices = camera.devices();
        pane = std::make_unique<ZeltoDeviceSettingsPane>(std::move(inputs));
        pane->resize(760, 620);
        pane->show();
        QApplication::processEvents();
    }
    // Destroying the pane here, rather than with the fixture, leaves one more turn of the event
    // loop in which posted events run while the fakes still exist.
    void TearDown() override
    {
        pane.reset();
        QApplication::processEvents();
    }

    // Looks under the pane unless a root is given; sheets are searched with the sheet itself as
    // root. The result is null when no child has both that object name and type T.
    template <class T = QWidget>
    T* find(const char* name, const QObject* root = nullptr) const
    {
        return (root ? root : pane.get())->findChild<T*>(QString::fromLatin1(name));
    }
    // Whether the labelled row holding `name` is on show.
    bool shows(const char* name) const
    {
        // A missing widget counts as not shown, so a false answer does not prove that the row
        // exists. isVisibleTo asks about the state relative to the pane and does not depend on the
        // window being exposed.
        QWidget* field = find(name);
        return field && field->isVisibleTo(pane.get());
    }
    QDialog* sheet() const { return pane->sheet(); }
    // A failed ASSERT leaves only this helper and the test goes on, so callers check sheet()
    // themselves before using it. QAbstractButton::click does nothing on a disabled button.
    void click(const char* name, const QObject* root = nullptr)
    {
        auto* button = find<QAbstractButton>(name, root);
        ASSERT_NE(button, nullptr) << name;
        button->click();
        QApplication::processEvents();
    }
};

TEST_F(DeviceSettingsPaneTest, CameraRowsFollowPluggingWhileThePaneIsOpen)
{
    open();
    EXPECT_TRUE(shows("zelto-device-test-usb"));
    EXPECT_TRUE(shows("zelto-device-no-camera"));
    EXPECT_FALSE(shows("zelto-device-camera-permission"));
    EXPECT_FALSE(shows("zelto-device-test-camera"));

    cameras.plug();
    EXPECT_FALSE(shows("zelto-device-no-camera"));
    EXPECT_TRUE(shows("zelto-device-camera-permission"));
    EXPECT_TRUE(shows("zelto-device-test-camera"));
    EXPECT_FALSE(shows("zelto-device-camera-reading"));
    // Joining the faults and comparing with an empty string makes a failure print the faults
    // themselves instead of just a count.
    EXPECT_EQ(LayoutCheck::faults(*pane).join(u'\n'), "");

    cameras.unplug();
    EXPECT_TRUE(shows("zelto-device-no-camera"));
    EXPECT_FALSE(shows("zelto-device-test-camera"));
}

TEST_F(DeviceSettingsPaneTest, ThePermissionIsWhatOpeningTheCameraAnswered)
{
    struct Case {
        const char* name;
        Permission permission;
        const char* shown;
    };
    // Linux asks nothing: the device file's permissions decide, and there is
    // no privacy list to send the person to. A status no opening answers
    // still reads as its own words.
    const auto opening = &ZeltoSystemCameraStatus::fromOpening;
    // Zero means the device opened; the other arguments are errno values. EACCES and EPERM must
    // stay apart because they have different words, while EBUSY and ENOENT say nothing about
    // permission and share "Sin confirmar".
    const Case cases[] = {
        {"opened", opening(0), "Permitido"},
        {"refused to this user", opening(EACCES), "Sin permiso"},
        {"not permitted above the file's permissions", opening(EPERM), "Restringido"},
        {"busy", opening(EBUSY), "Sin confirmar"},
        {"gone meanwhile", opening(ENOENT), "Sin confirmar"},
        {"never asked", Permission::notDetermined, "Pendiente de autorización"},
    };
    cameras.plugged = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cameras.current = c.permission;
        open();
        EXPECT_EQ(find<QLabel>("zelto-device-camera-permission")->text(), QString::fromUtf8(c.shown));
        // The test button stays on offer whatever the permission, including after a refusal.
        EXPECT_TRUE(shows("zelto-device-test-camera"));
        for (QAbstractButton* button : pane->findChildren<QAbstractButton*>())
            EXPECT_NE(button->text(), QStringLiteral("Abrir ajustes de privacidad"));
    }
}

TEST_F(DeviceSettingsPaneTest, ACameraReadingShowsOnceTheScannerClosesUntilTheNextTestOrUnplugging)
{
    cameras.plugged = true;
    open();
    // Runs one whole scan: open the sheet, start the camera, wait until the source exists and is
    // open, show one frame, then wait for the sheet to close. The frame has to come after the
    // wait, since there is no source to show it before. The old reading must already be hidden
    // when the sheet opens. The codes carry valid EAN-13 check digits, for example 9 at the end of
    // 7501031311309, because the weighted sum 51 needs 9 to reach 60.
    const auto readCode = [&](const std::string& code) {
        click("zelto-device-test-camera");
        ASSERT_NE(sheet(), nullptr);
        EXPECT_FALSE(shows("zelto-device-camera-reading"));
        click("zelto-camera-activate", sheet());
        ASSERT_TRUE(waitFor([&] { return camera.source() && camera.script->open; }));
        camera.source()->show(CameraFrames::nv12(ZXing::BarcodeFormat::EAN13, code));
        ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    };
    readCode("7501031311309");
    EXPECT_TRUE(shows("zelto-device-camera-reading"));
    EXPECT_EQ(find<QLabel>("zelto-device-camera-reading")->text(), QStringLiteral("7501031311309"));

    // The next test starts without it, and closing without a reading
    // leaves nothing.
    click("zelto-device-test-camera");
    EXPECT_FALSE(shows("zelto-device-camera-reading"));
    sheet()->reject();
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    EXPECT_FALSE(shows("zelto-device-camera-reading"));

    readCode("4006381333931");
    EXPECT_EQ(find<QLabel>("zelto-device-camera-reading")->text(), QStringLiteral("4006381333931"));
    // Replugging brings the camera rows back, so a hidden reading afterwards means that it was
    // dropped and not merely covered by the missing camera.
    cameras.unplug();
    cameras.plug();
    EXPECT_FALSE(shows("zelto-device-camera-reading"));
}

TEST_F(DeviceSettingsPaneTest, TheUSBTestTakesTrimmedCodesIgnoresBlanksAndClosesOnEscape)
{
    open();
    click("zelto-device-test-usb");
    ASSERT_NE(sheet(), nullptr);
    QDialog* usb = sheet();
    auto* input = find<QLineEdit>("zelto-device-usb-input", usb);
    auto* check = find<QPushButton>("zelto-device-usb-check", usb);
    auto* reading = find<QGroupBox>("zelto-device-usb-reading", usb);
    auto* value = find<QLabel>("zelto-device-usb-reading-value", usb);
    EXPECT_EQ(usb->focusWidget(), input);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(LayoutCheck::faults(*usb).join(u'\n'), "");

    struct Case {
        const char* typed;
        bool checkOn;
        const char* shown;  // null: no reading yet
    };
    // The rows run in order on one sheet and depend on each other: after "123" has been read, the
    // blank entry must leave that reading in place, which is why its row still expects "123". The
    // no-break space checks that blank means more than the ASCII space.
    const Case cases[] = {
        {"   ", false, nullptr},
        {"\u00A0 ", false, nullptr},
        {"  123", true, "123"},
        {" ", false, "123"},
        {"ABC-9 ", true, "ABC-9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QTest::keyClicks(input, QString::fromUtf8(c.typed));
        EXPECT_EQ(check->isEnabled(), c.checkOn);
        QTest::keyClick(input, Qt::Key_Return);
        QApplication::processEvents();
        // Return submits the code and must not also close the dialog, because a scanner may send
        // several codes in a row.
        EXPECT_EQ(usb->isVisible(), true);
        EXPECT_EQ(reading->isVisible(), c.shown != nullptr);
        if (c.shown) {
            EXPECT_EQ(value->text(), QString::fromUtf8(c.shown));
        }
        if (c.checkOn) {
            EXPECT_EQ(input->text(), QString());
            EXPECT_FALSE(check->isEnabled());
        } else {
            // An ignored blank stays in the field, so it is removed by hand to keep it from
            // prefixing the next code.
            input->clear();
        }
        EXPECT_EQ(usb->focusWidget(), input);
    }

    QTest::keyClick(input, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    // The next test starts empty.
    click("zelto-device-test-usb");
    EXPECT_FALSE(find<QGroupBox>("zelto-device-usb-reading", sheet())->isVisible());
    EXPECT_EQ(find<QLineEdit>("zelto-device-usb-input", sheet())->text(), QString());
}

TEST_F(DeviceSettingsPaneTest, TheShortcutsSheetListsTheKeysAndEscapeClosesIt)
{
    open();
    click("zelto-device-shortcuts-open");
    ASSERT_NE(sheet(), nullptr);
    QStringList keys;
    for (QLabel* key : sheet()->findChildren<QLabel*>(QStringLiteral("zelto-device-shortcut-key")))
        keys << key->text();
    // The comparison covers order as well as content, so moving a row in the sheet breaks it too.
    EXPECT_EQ(keys, (QStringList{"Ctrl F", "Ctrl Mayús P", "Ctrl Intro", "Intro", "Ctrl ,", "Ctrl W", "Esc"}));
    EXPECT_EQ(sheet()->size(), QSize(420, 375));
    EXPECT_EQ(LayoutCheck::faults(*sheet()).join(u'\n'), "");
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return sheet() == nullptr; }));
}

TEST_F(DeviceSettingsPaneTest, TheInstalledVersionShowsADashForWhatIsMissing)
{
    struct Case {
        const char* given;
        const char* shown;
    };
    const Case cases[] = {{"", "—"}, {"412", "412"}, {"1.0.0", "1.0.0"}};
    for (const Case& c : cases)
        EXPECT_EQ(ZeltoDeviceSettingsPane::shownVersion(QString::fromUtf8(c.given)), QString::fromUtf8(c.shown));
    open();
    // This build was numbered by nobody.
    EXPECT_EQ(find<QLabel>("zelto-device-build")->text(), QStringLiteral("—"));
    EXPECT_EQ(find<QLabel>("zelto-device-version")->text(), QStringLiteral(ZELTO_VERSION));
    // Nor does it carry a signed update channel.
    EXPECT_TRUE(shows("zelto-macos-update-settings"));
    // The update section itself stays visible; the unavailable notice is shown and the check
    // button is not.
    EXPECT_TRUE(shows("zelto-macos-update-unavailable"));
    EXPECT_FALSE(shows("zelto-macos-update-check"));
}

}  // namespace
