/*
 * Drives the update pane through its buttons and its model, and checks the visible widgets, the
 * texts and the model's state. A local fake service answers for the feed and the download area, a
 * temporary folder takes the downloaded files, and FakeInstaller stands at the end of the path.
 * The usual order is serveRelease(), open(), a check, a download and then the hand-off, with a
 * wait for idle() after each step that runs in the background. Service, settings and installer
 * belong to the fixture and outlive a pane, so a test can close one pane and open another over the
 * same data.
 */
#include <functional>
#include <memory>
#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "admin/updates/ZeltoMacUpdateError.h"
#include "admin/updates/ZeltoPackageInstaller.h"
#include "admin/updates/screen/ZeltoMacUpdatePane.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeClock.h"
#include "support/FakeService.h"
#include "support/LayoutCheck.h"
#include "support/UpdateFeed.h"
#include "support/WaitFor.h"

namespace {

using Reply = FakeService::Reply;
using Operation = ZeltoMacUpdateModel::Operation;

constexpr const char* kFeedPath = "/api/zelto/linux/updates/stable/x86_64";
const QString kGuardText = QStringLiteral("Resuelve la orden y las operaciones en curso para abrir el instalador.");

// The system's installer: counts hand-offs, and answers at once or when the
// test lets it.
class FakeInstaller final : public ZeltoPackageInstaller {
public:
    int calls = 0;
    // Has to be set before the hand-off, as install() looks at it once, on entry.
    bool holds = false;
    ZeltoPackageInstaller::Outcome outcome = Outcome::installed;
    std::optional<ZeltoMacUpdateError> failure;
    // Cancelling this token is what lets a held install() go on; it does not make the call fail.
    ZeltoCancelToken release;

    // The call is counted before any wait, so a test can see that a held hand-off has begun.
    // Whatever the wait throws is swallowed, and the call then ends as a free one does: with
    // failure if one is set, otherwise with outcome.
    QCoro::Task<Outcome> install(int, ZeltoMacRelease) override
    {
        ++calls;
        if (holds) {
            auto waiting = release.waitFor(release.notifier(), &ZeltoCancelNotifier::cancelled);
            try {
                co_await waiting;
            } catch (...) {
            }
        }
        if (failure)
            throw *failure;
        co_return outcome;
    }
};

// Hidden files and subfolders are included, so an empty list means that no staging file is left
// either, whatever its name.
QStringList filesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext())
        found.append(walk.next());
    return found;
}

class ZeltoMacUpdatePaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These settings belong to the class and not to an object, so they would reach into later
        // tests if TearDown did not reset them.
        ZeltoConnectedHTTP::useForTesting(service.origin(), service.clientConfiguration(), &clock);
        ZeltoConnectedHTTP::useDownloadForTesting(service.origin());
        // The stalled downloads send half of these bytes and wait for progress, which an empty
        // package could not give. A failure here keeps the test body from running.
        ASSERT_FALSE(package.isEmpty());
    }
    void TearDown() override
    {
        // The pane goes first and its queued events run while the transport still points at the
        // fake service; only then is the transport reset.
        pane.reset();
        QApplication::processEvents();
        ZeltoConnectedHTTP::resetTesting();
    }

    // Must match the address in the manifest, which serveRelease() builds from the same folder and
    // file name; otherwise the download would ask for a path with no answer.
    QString packagePath() const
    {
        return QStringLiteral("/desktop/zelto/linux/")
               + UpdateFeed::fileName(QStringLiteral("1.5.0"), 130, QStringLiteral("x86_64"));
    }
    void serveRelease()
    {
        // The manifest is made from the same package that the second route serves, so what it says
        // of the file agrees with the bytes. Both handlers capture their body by value, as they
        // run after this function has returned.
        const QByteArray body = feed.envelope(UpdateFeed::manifest(
            service.origin().toString() + QStringLiteral("/desktop/zelto/linux/"), package));
        service.on("GET", kFeedPath, [body](const FakeService::Request&) { return Reply::text(200, body); });
        const QByteArray bytes = package;
        service.on("GET", packagePath(), [bytes](const FakeService::Request&) { return Reply::text(200, bytes); });
    }

    // Builds a new pane as if 1.4.0 (120) were installed on an x86_64 system at 12.5, so the 1.5.0
    // (130) of serveRelease() counts as newer. Without a channel the engine is an empty optional,
    // which the pane shows as unavailable.
    void open(bool withChannel = true)
    {
        ZeltoMacUpdateModel::Inputs inputs;
        if (withChannel) {
            // The engine gets the public key of this fixture's feed, so only envelopes signed by
            // that feed pass its check.
            ZeltoMacUpdates engine = *ZeltoMacUpdates::fromValues(feed.publicKeyBase64(), QStringLiteral("1.4.0"),
                                                                  QStringLiteral("120"));
            engine.arch = QStringLiteral("x86_64");
            engine.system = std::pair{12, 5};
            engine.cacheFolder = cache.path();
            inputs.installed = [engine] { return engine; };
        } else {
            inputs.installed = [] { return std::optional<ZeltoMacUpdates>(); };
        }
        // Reads the flag anew at each call, so a test can change the answer while an operation is
        // running.
        inputs.canOpenInstaller = [this] { return allowed; };
        inputs.settings = &settings;
        inputs.installer = &installer;
        pane = std::make_unique<ZeltoMacUpdatePane>(std::move(inputs));
        // A fixed size gives LayoutCheck the same space to judge in each state.
        pane->resize(1024, 700);
        pane->show();
        QApplication::processEvents();
    }

    ZeltoMacUpdateModel& model() { return pane->model(); }
    const ZeltoMacUpdateModel::State& state() { return model().state(); }
    bool idle() { return state().work == Operation::none; }
    // Visibility is taken relative to the pane, so the answer does not depend on the pane's own
    // window being on screen. A name that finds no widget counts as not shown.
    bool shows(const char* name) const
    {
        auto* widget = pane->findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(pane.get());
    }
    // Qt also reports a widget as disabled when one of its parents is, so this is the state the
    // user meets.
    bool enabled(const char* name) const
    {
        auto* widget = pane->findChild<QWidget*>(QString::fromLatin1(name));
        return widget && widget->isEnabled();
    }
    QString text(const char* name) const
    {
        auto* label = pane->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
    // Qt ignores click() on a disabled button, so without the check a test would only fail later,
    // in some wait. ASSERT leaves this function and not the calling test.
    void click(const char* name)
    {
        auto* button = pane->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }
    // Needs serveRelease() and open() first. Afterwards the state holds both the release and the
    // path of the downloaded file, which is where the tests of the hand-off start.
    void checkAndDownload()
    {
        click("zelto-macos-update-check");
        ASSERT_TRUE(waitFor([this] { return idle(); }));
        ASSERT_TRUE(state().release);
        click("zelto-macos-update-download");
        ASSERT_TRUE(waitFor([this] { return idle(); }));
        ASSERT_TRUE(state().package);
    }

    FakeService service;
    FakeClock clock;
    UpdateFeed feed;
    QTemporaryDir cache;
    // Kept in memory and shared by the panes of one test, so a stored channel can be read back by
    // the next pane.
    ZeltoMemorySettingsStore settings;
    FakeInstaller installer;
    bool allowed = true;
    QByteArray package = UpdateFeed::debianPackage(QStringLiteral("1.5.0"));
    // Declared last and so destroyed first: the pane's inputs point to settings, installer and
    // this fixture.
    std::unique_ptr<ZeltoMacUpdatePane> pane;
};

TEST_F(ZeltoMacUpdatePaneTest, EachStateIsShownUncut)
{
    // The rows below fill these fields by position, so a new field must be added at the same place
    // in each row. The row for an open order, for example, sets the 2nd, 4th, 6th, 8th and 12th:
    // check, open, available, guard and controlsEnabled.
    struct Shown {
        bool unavailable, check, download, open, spinner, available, progress, guard, upToDate, error, notice;
        // Stands for the check button and the channel picker together; it is false in the three
        // rows where work is under way.
        bool controlsEnabled;
    };
    struct Case {
        const char* name;
        bool withChannel;
        // Brings the pane to the state.
        std::function<void()> reach;
        Shown shown;
    };
    const auto feedAnswers = [this](Reply reply) {
        service.on("GET", kFeedPath, [reply](const FakeService::Request&) { return reply; });
    };
    const Case cases[] = {
        {"no channel", false, [] {}, {true, false, false, false, false, false, false, false, false, false, false, true}},
        {"idle", true, [] {}, {false, true, false, false, false, false, false, false, false, false, false, true}},
        {"checking", true,
         [&] {
             // With the answer held back the check cannot end, so this row waits for the request
             // to arrive and not for idle().
             feedAnswers(Reply::hold());
             click("zelto-macos-update-check");
             ASSERT_TRUE(service.waitForRequests(QString::fromLatin1(kFeedPath), 1));
         },
         {false, true, false, false, true, false, false, false, false, false, false, false}},
        {"up to date", true,
         [&] {
             // A 204 without a body is the feed's answer when there is nothing newer.
             feedAnswers(Reply::empty(204));
             click("zelto-macos-update-check");
             ASSERT_TRUE(waitFor([this] { return idle(); }));
         },
         {false, true, false, false, false, false, false, false, true, false, false, true}},
        {"available", true,
         [&] {
             serveRelease();
             click("zelto-macos-update-check");
             ASSERT_TRUE(waitFor([this] { return idle(); }));
         },
         {false, true, true, false, false, true, false, false, false, false, false, true}},
        {"downloading", true,
         [&] {
             serveRelease();
             click("zelto-macos-update-check");
             ASSERT_TRUE(waitFor([this] { return idle(); }));
             // The header promises the whole package but only half of it follows, so the transfer
             // moves forward and then stays open. The release has to be found first, as the
             // download button appears only with it.
             const QByteArray half = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(package.size())
                                     + "\r\n\r\n" + package.left(package.size() / 2);
             service.on("GET", packagePath(), [half](const FakeService::Request&) { return Reply::stall(half); });
             click("zelto-macos-update-download");
             // The fraction is an optional, empty outside a download; waiting for a value above
             // zero makes sure that some of the body has been counted.
             ASSERT_TRUE(waitFor([this] { return state().fraction && *state().fraction > 0; }));
         },
         {false, true, true, false, false, true, true, false, false, false, false, false}},
        {"ready", true, [&] { serveRelease(), checkAndDownload(); },
         {false, true, false, true, false, true, false, false, false, false, false, true}},
        {"ready while an order is open", true,
         [&] {
             serveRelease();
             checkAndDownload();
             allowed = false;
             // Changing the flag sends no signal, so the model has to be told to ask again before
             // the guard can appear.
             model().refreshEngine();
         },
         {false, true, false, true, false, true, false, true, false, false, false, true}},
        {"opening", true,
         [&] {
             serveRelease();
             checkAndDownload();
             installer.holds = true;
             click("zelto-macos-update-open");
             // The file is verified a second time before the hand-off, so the call does not come
             // at once after the click.
             ASSERT_TRUE(waitFor([this] { return installer.calls == 1; }));
         },
         {false, true, false, true, true, true, false, false, false, false, false, false}},
        {"installed", true,
         [&] {
             serveRelease();
             checkAndDownload();
             click("zelto-macos-update-open");
             ASSERT_TRUE(waitFor([this] { return idle(); }));
         },
         {false, true, false, true, false, true, false, false, false, false, true, true}},
        {"failed", true,
         [&] {
             // A second UpdateFeed signs with another key than the one given to the engine, so the
             // envelope fails on its signature before its empty manifest matters.
             feedAnswers(Reply::text(200, UpdateFeed().envelope(QByteArray("{}"))));
             click("zelto-macos-update-check");
             ASSERT_TRUE(waitFor([this] { return idle(); }));
         },
         {false, true, false, false, false, false, false, false, false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row with the open order leaves this false, and the opening row leaves an installer
        // that holds and whose token is cancelled; both are put back before the next pane opens.
        allowed = true;
        installer = FakeInstaller();
        open(c.withChannel);
        c.reach();
        QApplication::processEvents();
        const Shown& s = c.shown;
        EXPECT_EQ(shows("zelto-macos-update-unavailable"), s.unavailable);
        EXPECT_EQ(shows("zelto-macos-update-check"), s.check);
        EXPECT_EQ(shows("zelto-macos-update-download"), s.download);
        EXPECT_EQ(shows("zelto-macos-update-open"), s.open);
        EXPECT_EQ(shows("zelto-macos-update-spinner"), s.spinner);
        EXPECT_EQ(shows("zelto-macos-update-available"), s.available);
        EXPECT_EQ(shows("zelto-macos-update-progress"), s.progress);
        EXPECT_EQ(shows("zelto-macos-update-guard"), s.guard);
        EXPECT_EQ(shows("zelto-macos-update-current"), s.upToDate);
        EXPECT_EQ(shows("zelto-macos-update-error"), s.error);
        EXPECT_EQ(shows("zelto-macos-update-notice"), s.notice);
        // Without a channel there is no check button on show, so its enabled state is not
        // compared.
        if (c.withChannel) {
            EXPECT_EQ(enabled("zelto-macos-update-check"), s.controlsEnabled);
            EXPECT_EQ(enabled("zelto-macos-update-channel"), s.controlsEnabled);
        }
        if (s.available) {
            EXPECT_EQ(text("zelto-macos-update-available"), QStringLiteral("1.5.0 (130)"));
        }
        // Among the rows at rest only the guard disables the open button: it is enabled in the
        // ready row and disabled in the one with an open order. The opening row is left out by its
        // spinner.
        if (s.open && !s.spinner) {
            EXPECT_EQ(enabled("zelto-macos-update-open"), !s.guard);
        }
        if (s.progress) {
            EXPECT_EQ(text("zelto-macos-update-progress-label"), QStringLiteral("Descargando instalador"));
        }
        if (s.error) {
            EXPECT_EQ(text("zelto-macos-update-error"), ZeltoMacUpdateError::invalidSignature().description());
        }
        if (s.notice) {
            EXPECT_EQ(text("zelto-macos-update-notice"),
                      QStringLiteral("Actualización instalada. Cierra y vuelve a abrir Zelto para usarla."));
        }
        if (s.unavailable) {
            EXPECT_EQ(text("zelto-macos-update-unavailable"),
                      QStringLiteral("Esta compilación no tiene un canal de actualización firmado."));
        }
        // The faults are joined into one text so that a failure prints them all; an empty text
        // means none were found.
        EXPECT_EQ(LayoutCheck::faults(*pane).join(u'\n'), "");
        // Lets the held hand-off of the opening row finish while its pane still exists. In the
        // other rows nothing is waiting on the token.
        installer.release.cancel();
        pane.reset();
        QApplication::processEvents();
    }
}

// A certificate refused on the way to the feed or to the download area is
// told as the transport tells it, since trying again will not help; a
// connection that could not be made is still one to try again.
TEST_F(ZeltoMacUpdatePaneTest, ARefusedCertificateIsToldAsSuchForTheFeedAndTheDownload)
{
    using Fault = FakeService::ConnectionFault;
    // The four certificate rows expect this transport text, while the refused connection expects
    // the update error's own.
    const QString certificate = ZeltoConnectedError::untrustedService().description();
    struct Case {
        const char* name;
        Fault fault;
        QString failure;
    };
    const Case cases[] = {
        {"an expired certificate", Fault::expiredCertificate, certificate},
        {"another host's certificate", Fault::anotherHostCertificate, certificate},
        {"a certificate of an unknown issuer", Fault::unknownIssuerCertificate, certificate},
        {"a self-signed certificate", Fault::untrustedCertificate, certificate},
        {"no connection", Fault::refused, ZeltoMacUpdateError::connection().description()},
    };
    serveRelease();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        service.setConnectionFault(c.fault);
        click("zelto-macos-update-check");
        ASSERT_TRUE(waitFor([this] { return idle(); }));
        EXPECT_TRUE(shows("zelto-macos-update-error"));
        EXPECT_EQ(text("zelto-macos-update-error"), c.failure);
        EXPECT_FALSE(state().release);
        EXPECT_EQ(LayoutCheck::faults(*pane).join(u'\n'), "");

        // The feed read, then the download meets the fault.
        service.setConnectionFault(Fault::none);
        click("zelto-macos-update-check");
        ASSERT_TRUE(waitFor([this] { return idle(); }));
        ASSERT_TRUE(state().release);
        // Set only after the feed has been read, so that the download and not the check is what
        // fails.
        service.setConnectionFault(c.fault);
        click("zelto-macos-update-download");
        ASSERT_TRUE(waitFor([this] { return idle(); }));
        EXPECT_EQ(text("zelto-macos-update-error"), c.failure);
        EXPECT_FALSE(state().package);
        // A failed download must leave nothing in the cache, not even a partial file.
        EXPECT_EQ(filesUnder(cache.path()), QStringList());
        EXPECT_EQ(LayoutCheck::faults(*pane).join(u'\n'), "");
        service.setConnectionFault(Fault::none);
        pane.reset();
    }
}

TEST_F(ZeltoMacUpdatePaneTest, TheChannelIsStoredAndItsChangeForgetsWhatWasFound)
{
    serveRelease();
    open();
    auto* picker = pane->findChild<QComboBox*>(QStringLiteral("zelto-macos-update-channel"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Estable"));
    // Fills release, package and checked, so that the change of channel has something to forget.
    checkAndDownload();

    picker->setCurrentIndex(picker->findText(QStringLiteral("Vista previa")));
    EXPECT_EQ(state().channel, ZeltoMacUpdateChannel::preview);
    EXPECT_FALSE(state().release);
    EXPECT_FALSE(state().package);
    EXPECT_FALSE(state().checked);
    EXPECT_FALSE(shows("zelto-macos-update-open"));
    EXPECT_EQ(settings.stringValue(QStringLiteral("zelto.macos.update.channel")), QStringLiteral("preview"));

    // Found again under the same key, whatever the pane held.
    pane.reset();
    open();
    EXPECT_EQ(state().channel, ZeltoMacUpdateChannel::preview);
    // No channel has this name, so the next pane falls back to stable. The value is written past
    // the open pane, which is why a new one is needed to read it.
    settings.setValue(QStringLiteral("zelto.macos.update.channel"), QStringLiteral("beta"));
    pane.reset();
    open();
    EXPECT_EQ(state().channel, ZeltoMacUpdateChannel::stable);
}

TEST_F(ZeltoMacUpdatePaneTest, LeavingMidDownloadCancelsWithoutANotice)
{
    serveRelease();
    open();
    click("zelto-macos-update-check");
    ASSERT_TRUE(waitFor([this] { return idle(); }));
    const QByteArray half = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(package.size()) + "\r\n\r\n"
                            + package.left(package.size() / 2);
    service.on("GET", packagePath(), [half](const FakeService::Request&) { return Reply::stall(half); });
    click("zelto-macos-update-download");
    ASSERT_TRUE(waitFor([this] { return state().fraction && *state().fraction > 0; }));
    // Shows that a staging file exists before the pane is left; without this the later wait for an
    // empty folder could pass for nothing.
    ASSERT_FALSE(filesUnder(cache.path()).isEmpty());

    // Hiding the pane is enough to cancel. The model is idle as soon as hide() returns, while the
    // file is removed a little later and has to be waited for.
    pane->hide();
    EXPECT_TRUE(idle());
    // The staging file goes with the cancelled transfer.
    EXPECT_TRUE(waitFor([this] { return filesUnder(cache.path()).isEmpty(); }));
    // Gives anything the cancelled transfer still had queued the chance to arrive before the state
    // is read.
    QApplication::processEvents();
    EXPECT_FALSE(state().failure);
    EXPECT_FALSE(state().fraction);
    EXPECT_FALSE(state().package);
}

TEST_F(ZeltoMacUpdatePaneTest, ALateProgressValueDoesNotBringTheBarBack)
{
    serveRelease();
    open();
    checkAndDownload();
    // Plays a progress report that was queued during the transfer and arrives after its end. The
    // model must drop it, or the bar would stay at 40 percent with no download behind it.
    model().downloadProgressed(0.4);
    QApplication::processEvents();
    EXPECT_FALSE(state().fraction);
    EXPECT_FALSE(shows("zelto-macos-update-progress"));
}

TEST_F(ZeltoMacUpdatePaneTest, TheGuardKeepsTheInstallerClosed)
{
    serveRelease();
    open();
    checkAndDownload();
    allowed = false;
    model().refreshEngine();
    EXPECT_TRUE(shows("zelto-macos-update-guard"));
    EXPECT_EQ(text("zelto-macos-update-guard"), kGuardText);
    EXPECT_FALSE(enabled("zelto-macos-update-open"));
    // Goes past the disabled button straight to the model, which must ask the guard itself. The
    // refusal is silent: no call, no failure and no notice.
    model().install();
    ASSERT_TRUE(waitFor([this] { return idle(); }));
    EXPECT_EQ(installer.calls, 0);
    EXPECT_FALSE(state().failure);
    EXPECT_FALSE(state().notice);
}

TEST_F(ZeltoMacUpdatePaneTest, AnOrderOpenedDuringTheSecondVerificationStopsTheHandOff)
{
    serveRelease();
    open();
    checkAndDownload();
    click("zelto-macos-update-open");
    // The file is being checked again on its worker: an order opens.
    EXPECT_EQ(state().work, Operation::installing);
    // No refreshEngine() follows, so the hand-off is stopped only if the model asks
    // canOpenInstaller again once the verification has ended.
    allowed = false;
    ASSERT_TRUE(waitFor([this] { return idle(); }));
    EXPECT_EQ(installer.calls, 0);
    EXPECT_FALSE(state().failure);
    EXPECT_FALSE(state().notice);
}

TEST_F(ZeltoMacUpdatePaneTest, TheInstallersAnswersBecomeTheirNotices)
{
    struct Case {
        const char* name;
        // Changes a fresh installer, whose defaults already answer installed; that is why the
        // first row does nothing.
        std::function<void(FakeInstaller&)> answer;
        // Empty for a dismissed password dialog as well, since the user's own refusal is neither
        // an error nor a success.
        std::optional<QString> failure;
        bool notice;
    };
    const Case cases[] = {
        {"installed", [](FakeInstaller&) {}, std::nullopt, true},
        {"password dialog dismissed",
         [](FakeInstaller& i) { i.outcome = ZeltoPackageInstaller::Outcome::dismissed; }, std::nullopt, false},
        {"refused", [](FakeInstaller& i) { i.failure = ZeltoMacUpdateError::installFailed(); },
         QStringLiteral("El instalador de paquetes del sistema no pudo instalar la actualización."), false},
        {"no installer on the bus", [](FakeInstaller& i) { i.failure = ZeltoMacUpdateError::noInstaller(); },
         QStringLiteral("No se encontró el instalador de paquetes del sistema."), false},
        {"the release already installed", [](FakeInstaller& i) { i.failure = ZeltoMacUpdateError::alreadyInstalled(); },
         QStringLiteral("Este equipo ya tiene instalada esta versión de Zelto o una más reciente."), false},
    };
    serveRelease();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the count at zero again and drops the failure of the row before, so each row
        // expects exactly one call.
        installer = FakeInstaller();
        c.answer(installer);
        open();
        checkAndDownload();
        click("zelto-macos-update-open");
        ASSERT_TRUE(waitFor([this] { return idle(); }));
        EXPECT_EQ(installer.calls, 1);
        EXPECT_EQ(state().failure, c.failure);
        EXPECT_EQ(state().notice.has_value(), c.notice);
        pane.reset();
    }
}

TEST_F(ZeltoMacUpdatePaneTest, AFileChangedOnDiskIsNotHandedOn)
{
    serveRelease();
    open();
    checkAndDownload();
    QFile file(*state().package);
    // ReadWrite opens the file without truncating it. One byte is overwritten at offset 10, so the
    // size stays the same and only a check of the contents can notice.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(10);
    file.write("X");
    // Closing writes the buffered byte to disk before the model reads the file again.
    file.close();
    click("zelto-macos-update-open");
    ASSERT_TRUE(waitFor([this] { return idle(); }));
    EXPECT_EQ(installer.calls, 0);
    EXPECT_EQ(state().failure, ZeltoMacUpdateError::incompletePackage().description());
}

}  // namespace
