/*
 * Drives the register window through two quick ways of filling an order, a typed quick number and
 * a camera scan, and checks the order, messages and sheets that result. The fixture gives the
 * window an in-memory number store and a fake camera, and its helpers bring up the bar or the
 * scanner sheet. Results arrive through the event loop, so the tests wait on a condition or drain
 * events before reading them.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/WindowTestSupport.h"
#include "entry/camera/ZeltoCameraScanner.h"
#include "entry/ZeltoQuickNumberBar.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "local/ZeltoCatalogView.h"
#include "support/FakeCamera.h"
#include "support/LayoutCheck.h"
#include "support/QuickNumberBarKeys.h"
#include "support/WaitFor.h"

namespace {

using namespace QuickNumberBarKeys;

const QString kKey = QStringLiteral("zelto.quick-numbers.v1");

// The demonstration's register at the smallest size it is made for, with
// this computer's quick numbers and a fake camera.
class ZeltoWindowEntryTest : public WindowFixture {
protected:
    // Declared before quickNumbers, which is built from it, because members are initialised in
    // declaration order.
    ZeltoMemorySettingsStore quickSettings;
    ZeltoQuickNumbers quickNumbers{quickSettings, kKey};
    FakeCamera camera;

    void open(ZeltoDemoState state)
    {
        // No guide introduction over the register.
        uiTesting = true;
        openDemoWindow(std::move(state));
        window->resize(1024, 700);
        window->setQuickNumbers(&quickNumbers);
        window->findChild<ZeltoCatalogView*>()->setCameraDevices(camera.devices());
        drainEvents();
    }
    // Brings the bar up by its shortcut. A bar that never appears is recorded as a failure and
    // returned as null, which does not stop the calling test.
    ZeltoQuickNumberBar* openBar()
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Away from the text fields, whose own Ctrl+K deletes to the end.
        auto* opener = window->findChild<QWidget*>(QStringLiteral("zelto-quick-number-open"));
        opener->setFocus();
        QTest::keyClick(opener, Qt::Key_K, Qt::ControlModifier);
        // The shortcut presses the button as a click the eye can follow.
        waitFor([&] { return window->findChild<ZeltoQuickNumberBar*>() != nullptr; });
        drainEvents();
        auto* bar = window->findChild<ZeltoQuickNumberBar*>();
        EXPECT_NE(bar, nullptr);
        return bar;
    }
    int64_t quantityOf(const QString& productID) const
    {
        for (const ZeltoOrderLine& line : store->state().order.lines)
            if (line.id() == productID)
                return line.quantity;
        return 0;
    }
    // Takes two presses: one shows the sheet, the other starts the camera. Frames are not
    // necessarily being read on return, so callers wait for the reading state or a status text.
    ZeltoCameraScanner* openCamera()
    {
        click("zelto-local-camera-scan");
        auto* sheet = window->findChild<ZeltoCameraScanner*>(QStringLiteral("zelto-camera-scanner"));
        EXPECT_NE(sheet, nullptr);
        if (sheet)
            sheet->findChild<QPushButton*>(QStringLiteral("zelto-camera-activate"))->click();
        return sheet;
    }
};

TEST_F(ZeltoWindowEntryTest, ANumberAndAQuantityAddAndTheBarIsReadyForTheNext)
{
    open(business());
    quickNumbers.save(QStringLiteral("7"), QStringLiteral("pan"), QStringLiteral("Pan dulce"),
                      ZeltoQuickNumberScope::demo());
    ZeltoQuickNumberBar* bar = openBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->focusWidget(), field(bar, "zelto-quick-number-lookup"));
    EXPECT_EQ(LayoutCheck::faults(*bar), QStringList());

    type(bar, "zelto-quick-number-lookup", QStringLiteral("7"));
    ASSERT_TRUE(bar->capture().state().item) << message(bar).toStdString();
    EXPECT_EQ(bar->capture().state().item->name, QStringLiteral("Pan dulce"));
    EXPECT_EQ(bar->focusWidget(), field(bar, "zelto-quick-number-quantity"));
    // The preset 1 is selected, so the next key replaces it. Typing 3 must give 3; without the
    // selection it would give 13 or 31.
    EXPECT_EQ(field(bar, "zelto-quick-number-quantity")->selectedText(), QStringLiteral("1"));
    EXPECT_EQ(LayoutCheck::faults(*bar), QStringList());

    QTest::keyClicks(field(bar, "zelto-quick-number-quantity"), QStringLiteral("3"));
    QTest::keyClick(field(bar, "zelto-quick-number-quantity"), Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(quantityOf(QStringLiteral("pan")), 3);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(field(bar, "zelto-quick-number-lookup")->text(), QString());
    EXPECT_EQ(bar->focusWidget(), field(bar, "zelto-quick-number-lookup"));
}

TEST_F(ZeltoWindowEntryTest, AHeldReturnAddsOnce)
{
    open(business());
    quickNumbers.save(QStringLiteral("7"), QStringLiteral("pan"), QStringLiteral("Pan dulce"),
                      ZeltoQuickNumberScope::demo());
    ZeltoQuickNumberBar* bar = openBar();
    type(bar, "zelto-quick-number-lookup", QStringLiteral("7"));
    ASSERT_TRUE(bar->capture().state().item);
    QLineEdit* quantity = field(bar, "zelto-quick-number-quantity");
    QTest::keyClick(quantity, Qt::Key_Return);
    for (int repeat = 0; repeat < 3; ++repeat) {
        // The last argument marks the event as auto-repeat, which is what a held key delivers. The
        // target is looked up on each pass because the first Return moves the focus. One press and
        // three repeats must leave 1 unit, not 4.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(bar->focusWidget(), &held);
    }
    drainEvents();
    EXPECT_EQ(quantityOf(QStringLiteral("pan")), 1);
    EXPECT_FALSE(bar->capture().state().item);
    EXPECT_EQ(bar->capture().state().error, std::nullopt);
}

TEST_F(ZeltoWindowEntryTest, ARefusalShowsItsMessageAndKeepsWhatWasTyped)
{
    // The stored value is not valid JSON, so the numbers built on it cannot be read. Both objects
    // sit outside the loop to outlive the window that receives their address.
    ZeltoMemorySettingsStore broken;
    broken.setValue(kKey, QByteArray("{not json"));
    ZeltoQuickNumbers unreadable(broken, kKey);
    const QString numberMessage = QStringLiteral("Escribe un número rápido del 1 al 9999.");
    struct Case {
        const char* name;
        const char* number;
        // Typed once the article shows; none: refused at the number.
        const char* quantity;
        QString message;
        // Runs once the bar is open, to change things under it; empty where nothing needs
        // changing.
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"zero", "0", nullptr, numberMessage, {}},
        {"a sign", "+5", nullptr, numberMessage, {}},
        {"five digits", "10000", nullptr, numberMessage, {}},
        {"unassigned", "12", nullptr, QStringLiteral("El número 12 no está asignado en este inventario."), {}},
        {"article gone", "8", nullptr, QStringLiteral("El artículo asignado a ese número ya no está en el catálogo."),
         [this] {
             quickNumbers.save(QStringLiteral("8"), QStringLiteral("borrado"), QStringLiteral("Borrado"),
                                 ZeltoQuickNumberScope::demo());
         }},
        {"order changed", "7", nullptr, QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número."),
         [this] {
             store->add(QStringLiteral("cafe"), 1);
             store->holdOrder();
         }},
        {"unreadable store", "7", nullptr, QString::fromUtf8(ZeltoQuickNumbers::kUnreadable),
         [this, &unreadable] { window->setQuickNumbers(&unreadable); }},
        {"quantity zero", "7", "0", QStringLiteral("Escribe una cantidad del 1 al 9999."), {}},
        {"order refuses", "7", "9999", QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(business());
        quickNumbers.save(QStringLiteral("7"), QStringLiteral("pan"), QStringLiteral("Pan dulce"),
                          ZeltoQuickNumberScope::demo());
        QString expected = c.message;
        if (expected.isEmpty()) {
            // The number 9999 is within the bar's own range of 1 to 9999, so this refusal has to
            // come from the register. Adding straight to the store yields the wording to expect,
            // and the assertion stops a register that accepts the amount.
            expected = LocalTest::failureOf([&] { store->add(QStringLiteral("pan"), 9999); });
            ASSERT_NE(expected, LocalTest::kNoFailure);
        }
        ZeltoQuickNumberBar* bar = openBar();
        ASSERT_NE(bar, nullptr);
        if (c.arrange)
            c.arrange();
        // Taken after arrange, because the "order changed" case itself adds an article and holds
        // the order. An earlier snapshot would differ even when the refusal works.
        const ZeltoDemoState before = store->state();
        expectRefused(bar, c.number, c.quantity, expected);
        EXPECT_EQ(store->state(), before);
        window.reset();
        drainEvents();
    }
}

TEST_F(ZeltoWindowEntryTest, TheCameraAddsAnArticleWithTheScanQuantityOrOpensAReceipt)
{
    ZeltoDemoState state = business();
    // Set before startOrder so that the order sold below takes 12, the number the QR code asks for
    // later.
    state.nextOrderNumber = 12;
    state.startOrder(clock);
    open(state);
    const ZeltoSale twelve = sell(QStringLiteral("cafe"));

    ZeltoCameraScanner* sheet = openCamera();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->model().state() == ZeltoCameraScannerModel::State::reading; }));
    EXPECT_EQ(LayoutCheck::faults(*sheet), QStringList());
    // Turns null when the sheet is destroyed, which is how the test learns that a scan closed it.
    // The raw pointer is not used again until it is reassigned.
    QPointer<ZeltoCameraScanner> watched(sheet);
    camera.source()->show(CameraFrames::nv12(ZXing::BarcodeFormat::Code128, "SKU-pan"));
    ASSERT_TRUE(waitFor([&] { return !watched; }));
    drainEvents();
    EXPECT_EQ(quantityOf(QStringLiteral("pan")), 1);

    sheet = openCamera();
    ASSERT_TRUE(waitFor([&] { return sheet->model().state() == ZeltoCameraScannerModel::State::reading; }));
    watched = sheet;
    // The zeros are padding: #00012 stands for order 12 and opens its receipt instead of adding an
    // article.
    camera.source()->show(CameraFrames::nv12(ZXing::BarcodeFormat::QRCode, "#00012"));
    ASSERT_TRUE(waitFor([&] { return !watched; }));
    drainEvents();
    EXPECT_EQ(window->sheet(), ZeltoSheet::receipt(twelve));
    EXPECT_FALSE(camera.script->open);
}

TEST_F(ZeltoWindowEntryTest, NoCameraAndDeniedAccessSayWhy)
{
    struct Case {
        const char* name;
        std::function<void(FakeCamera&)> arrange;
        const char* sentence;
    };
    const Case cases[] = {
        {"no camera", [](FakeCamera& c) { c.script->opened = ZeltoCameraFrameSource::Opened::noDevice; },
         "No se detectó una cámara. También puedes usar un lector USB o escribir el código."},
        {"denied", [](FakeCamera& c) { c.access->current = ZeltoCameraAccess::Status::denied; },
         "Activa el acceso de Quembino Zelto a la cámara en la configuración de este equipo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new camera for each case, or the noDevice result set by the first would still hold
        // when the second tests denied access. It is arranged before open hands its devices to the
        // window.
        camera = FakeCamera();
        c.arrange(camera);
        open(business());
        ZeltoCameraScanner* sheet = openCamera();
        ASSERT_NE(sheet, nullptr);
        auto* status = sheet->findChild<QLabel*>(QStringLiteral("zelto-camera-status"));
        ASSERT_TRUE(waitFor([&] { return status->text() == QString::fromUtf8(c.sentence); }));
        EXPECT_EQ(LayoutCheck::faults(*sheet), QStringList());
        sheet->findChild<QPushButton*>(QStringLiteral("zelto-camera-close"))->click();
        drainEvents();
        EXPECT_TRUE(store->state().order.lines.empty());
        window.reset();
        drainEvents();
    }
}

}  // namespace
