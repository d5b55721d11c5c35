/*
 * Exercises a session store that keeps its session in a keyring entry and its signed-out marker
 * and lock file in a folder. The parameterised cases run the same steps over an in-memory fake and
 * a real Secret Service, and look at the entry through Item so that the store's own answers are
 * not the sole evidence. Failure cases switch errors on in the fake, while cross-process cases
 * start children that take orders on stdin and report through exit codes. The remaining cases
 * drive the keychain item directly: waits that run out, calls queued behind a stuck one, and runs
 * with no session bus.
 */
#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include "ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedKeychainItem.h"
#include "connected/session/ZeltoConnectedSessionError.h"
#include "connected/session/ZeltoConnectedSessionKeychain.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoPaths.h"
#include "platform/ZeltoSessionBus.h"
#include "support/FakeKeyring.h"
#include "support/FakeSlowKeyring.h"
#include "support/TestChild.h"

using namespace ConnectedTest;
using SessionError = ZeltoConnectedSessionError;
using Session = ZeltoConnectedSavedSession;

namespace {

// The device id and the other destination fields are fixed, so a test can build an expected
// session a second time, as it does with session("fine"), instead of keeping the first.
Session session(const QString& token, std::optional<QString> registerId = std::nullopt)
{
    std::optional<ZeltoConnectedDestination> destination;
    // session("c") and session("c", "reg-1") differ in the destination alone, which CompareAndSet
    // relies on.
    if (registerId)
        destination = ZeltoConnectedDestination{"user-1", "tenant-1", "tdoc-1", "branch-1", *registerId};
    return Session::make(token, "device-1", destination);
}

// The keyring item behind a store, seen directly: the in-memory fake, or the
// real Secret Service when the test command started one.
class Item {
public:
    // The fixture owns its item through this base type, so the Secret Service clean-up in the
    // derived destructor runs because this one is virtual.
    virtual ~Item() = default;
    virtual std::shared_ptr<ZeltoConnectedSessionCredentialBacking> backing() = 0;
    virtual std::optional<QByteArray> peek() = 0;
    // Writes behind the store's back: neither the marker nor the lock file is involved, which lets
    // a test set up states the store would not leave itself.
    virtual void put(const QByteArray& bytes) = 0;
};

// Hands out the one keyring it holds, so the counters a test reads belong to the same object the
// store is using.
class MemoryItem final : public Item {
public:
    std::shared_ptr<ZeltoConnectedSessionCredentialBacking> backing() override { return keyring; }
    std::optional<QByteArray> peek() override { return keyring->stored(); }
    void put(const QByteArray& bytes) override { keyring->setStored(bytes); }
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
};

// The random part of the service name keeps test entries apart from each other, from parallel runs
// and from a user's real account.
class SecretServiceItem final : public Item {
public:
    SecretServiceItem()
        : service(QStringLiteral("com.mavelt.quembino.zelto.tests.%1.connected-account.v1")
                      .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))),
          item(std::make_shared<ZeltoConnectedKeychainItem>(service))
    {
    }
    // A destructor that lets an exception out ends the program, so a failed removal is swallowed.
    // It also runs after tests that have already removed the entry.
    ~SecretServiceItem() override
    {
        try {
            item->remove();
        } catch (...) {
        }
    }
    std::shared_ptr<ZeltoConnectedSessionCredentialBacking> backing() override { return item; }
    // Goes through a new object for each look, so the answer comes from the keyring and not from
    // anything the store's own item might remember.
    std::optional<QByteArray> peek() override { return ZeltoConnectedKeychainItem(service).read(); }
    void put(const QByteArray& bytes) override { ZeltoConnectedKeychainItem(service).write(bytes); }
    // Must stay declared before item: members are initialised in declaration order, and item is
    // built from this string.
    QString service;
    std::shared_ptr<ZeltoConnectedKeychainItem> item;
};

// Opt-in by the exact value 1; with the variable unset or set to anything else, the Secret Service
// cases are skipped.
bool secretServiceAvailable()
{
    return qEnvironmentVariable("ZELTO_TEST_SECRET_SERVICE") == QLatin1String("1");
}

class ZeltoConnectedSessionKeychainTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam()) == "secret-service") {
            // GTEST_SKIP returns from SetUp and googletest then leaves out the test body, so no
            // test meets the null item and store.
            if (!secretServiceAvailable())
                GTEST_SKIP() << "no Secret Service: run through tools/test";
            item = std::make_unique<SecretServiceItem>();
        } else {
            item = std::make_unique<MemoryItem>();
        }
        ASSERT_TRUE(folder.isValid());
        // The subfolder does not exist yet, so the store has to create it, and the mode checked
        // after signing in and out is the one the store gave it.
        store = std::make_unique<ZeltoConnectedSessionKeychain>(item->backing(), folder.path() + "/Connected Session",
                                                                "com.mavelt.quembino.zelto");
    }

    QString marker() const { return store->directory() + "/signed-out"; }
    // Null when the Secret Service is behind the store, so checks on read and write counts have to
    // be guarded by it.
    FakeKeyring* memory() const
    {
        auto* m = dynamic_cast<MemoryItem*>(item.get());
        return m ? m->keyring.get() : nullptr;
    }
    std::optional<SessionError> fails(const std::function<void()>& body) { return thrown<SessionError>(body); }

    // Declared first and so destroyed last: the store and the item are gone before the temporary
    // folder is deleted.
    QTemporaryDir folder;
    std::unique_ptr<Item> item;
    std::unique_ptr<ZeltoConnectedSessionKeychain> store;
};

TEST_P(ZeltoConnectedSessionKeychainTest, SignInStoresTheSessionAndSignOutLeavesTheMarker)
{
    // With neither an item nor a marker, loading is an ordinary empty answer and not an error.
    EXPECT_EQ(store->load(), std::nullopt);
    const auto s = session("refresh-1");
    store->replace(std::nullopt, s);
    EXPECT_EQ(store->load(), s);
    // Pins the stored bytes themselves, so a change in the JSON layout shows up here even if the
    // store could still read its own output.
    EXPECT_EQ(item->peek(), writeJsonBytes(toJson(s)));
    EXPECT_FALSE(QFile::exists(marker()));

    store->replace(s, std::nullopt);
    EXPECT_EQ(store->load(), std::nullopt);
    EXPECT_EQ(item->peek(), std::nullopt);
    QFile file(marker());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("signed-out\n"));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store->directory()).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. What remains gives access to
    // the owner alone: 0700 for the folder, 0600 for the lock file.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(store->directory() + "/store.lock").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The first argument of replace is the session the caller believes is stored, the second its
// successor. Here the store goes from a to c, so a later replace(a, b) finds c where it expected
// a, throws staleSession and leaves c in place.
TEST_P(ZeltoConnectedSessionKeychainTest, CompareAndSet)
{
    const auto a = session("a"), b = session("b"), c = session("c");
    store->replace(std::nullopt, a);
    // Counted after the first sign-in, which writes once itself; the comparison below then covers
    // replace(a, a) alone.
    const int writesBefore = memory() ? memory()->writes : 0;
    store->replace(a, a);
    if (memory()) {
        EXPECT_EQ(memory()->writes, writesBefore) << "an unchanged session is not written again";
    }

    store->replace(a, c);
    EXPECT_EQ(fails([&] { store->replace(a, b); }), SessionError::staleSession());
    EXPECT_EQ(store->load(), c);
    // An empty expectation means that nothing is stored, not that the caller does not care, so it
    // is refused while c is there.
    EXPECT_EQ(fails([&] { store->replace(std::nullopt, b); }), SessionError::staleSession());

    // A destination is part of the comparison.
    const auto withRegister = session("c", "reg-1");
    // The token stays "c" and just the destination is added, so the stale error that follows can
    // come from the destination alone. It holds for a sign-out too.
    store->replace(c, withRegister);
    EXPECT_EQ(fails([&] { store->replace(c, std::nullopt); }), SessionError::staleSession());
    EXPECT_EQ(store->load(), withRegister);
}

TEST_P(ZeltoConnectedSessionKeychainTest, SigningOutWithNothingStoredStillLeavesTheMarker)
{
    // Both sides are equal here as in replace(a, a), but this call may not be skipped as
    // unchanged: the marker still has to be written.
    store->replace(std::nullopt, std::nullopt);
    EXPECT_TRUE(QFile::exists(marker()));
    EXPECT_EQ(store->load(), std::nullopt);
}

TEST_P(ZeltoConnectedSessionKeychainTest, MarkerHidesAnItemLeftBehindUntilTheNextSignIn)
{
    const auto old = session("old");
    item->put(writeJsonBytes(toJson(old)));
    store->replace(old, std::nullopt);       // marker first, then the delete
    item->put(writeJsonBytes(toJson(old)));  // as if the process had stopped before the delete
    const int readsBefore = memory() ? memory()->reads : 0;
    EXPECT_EQ(store->load(), std::nullopt);
    if (memory()) {
        EXPECT_EQ(memory()->reads, readsBefore) << "the keyring is not read behind a marker";
    }

    const auto fresh = session("fresh");
    // The old item is physically in the keyring, yet an expectation of nothing matches, because
    // the marker makes the store count as signed out. Signing in overwrites that item and takes
    // the marker away.
    store->replace(std::nullopt, fresh);
    EXPECT_FALSE(QFile::exists(marker()));
    EXPECT_EQ(store->load(), fresh);
}

// The marker counts by being there, whatever its type or content. The dangling link matters
// because QFile::exists follows links and answers false for one whose target is missing.
TEST_P(ZeltoConnectedSessionKeychainTest, AnythingAtTheMarkerPathCounts)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"folder", [](const QString& path) { QDir().mkpath(path); }},
        {"dangling link", [](const QString& path) { QFile::link("/nonexistent/target", path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's marker, since the link could not be created while the folder
        // still occupied that path.
        QDir(store->directory()).removeRecursively();
        // A valid session is put in the keyring, so the empty load below can be explained by the
        // marker alone and not by a missing item.
        item->put(writeJsonBytes(toJson(session("kept"))));
        QDir().mkpath(store->directory());
        c.make(marker());
        EXPECT_EQ(store->load(), std::nullopt);
    }
}

TEST_P(ZeltoConnectedSessionKeychainTest, UnreadableItemIsClearedOnlyWhenUnreadable)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The version 2 and invalid token entries are well-formed JSON, so they are refused for what
    // they say: a version other than 1, and a token with a space in it. In "\x01garbage" the
    // escape ends before the g, which is no hex digit.
    const Case cases[] = {
        {"over 16384 bytes", QByteArray(16385, ' ')},
        {"version 2", R"({"version":2,"refreshToken":"r","deviceId":"d","destination":null})"},
        {"not JSON", "\x01garbage"},
        {"invalid token", R"({"version":1,"refreshToken":"a b","deviceId":"d","destination":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing in the previous case left a marker, and behind a marker the item is not read:
        // load would answer with nothing instead of corruptSession. In the first round there is no
        // file and the call has no effect.
        QFile::remove(marker());
        item->put(c.bytes);
        EXPECT_EQ(fails([&] { store->load(); }), SessionError::corruptSession());
        // Replacing has to read the current item to compare it, so unreadable bytes block a new
        // sign-in as well until they are cleared.
        EXPECT_EQ(fails([&] { store->replace(std::nullopt, session("x")); }), SessionError::corruptSession());
        store->clearCorruptSession();
        EXPECT_TRUE(QFile::exists(marker()));
        EXPECT_EQ(item->peek(), std::nullopt);
    }

    QFile::remove(marker());
    store->replace(std::nullopt, session("fine"));
    // Clearing is refused for an item that can be read, so a caller acting on an outdated
    // corruptSession error cannot wipe a good session stored in the meantime.
    EXPECT_EQ(fails([&] { store->clearCorruptSession(); }), SessionError::staleSession());
    EXPECT_EQ(store->load(), session("fine"));
}

TEST_P(ZeltoConnectedSessionKeychainTest, InvalidSessionIsRefusedBeforeTheKeyringIsTouched)
{
    const int writesBefore = memory() ? memory()->writes : 0;
    // The session is built inside the lambda, so the refusal counts whether it comes from make or
    // from replace.
    EXPECT_EQ(fails([&] { store->replace(std::nullopt, Session::make("bad token", "device-1")); }), SessionError::corruptSession());
    EXPECT_EQ(item->peek(), std::nullopt);
    if (memory()) {
        EXPECT_EQ(memory()->writes, writesBefore);
    }
}

// The generator is needed because googletest allows only letters, digits and underscores in a test
// name, which rules out the hyphen in "secret-service".
INSTANTIATE_TEST_SUITE_P(Backings, ZeltoConnectedSessionKeychainTest, ::testing::Values("memory", "secret-service"),
                         [](const auto& info) { return std::string(info.param) == "memory" ? "Memory" : "SecretService"; });

// Runs over the fake alone, as these cases depend on switching single keyring operations to fail.
// The test and the store share the one keyring, so a switch takes effect on the store's next call.
class ZeltoConnectedSessionKeychainFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<ZeltoConnectedSessionKeychain>(keyring, folder.path() + "/Connected Session", "id");
    }
    QString marker() const { return store->directory() + "/signed-out"; }

    QTemporaryDir folder;
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
    std::unique_ptr<ZeltoConnectedSessionKeychain> store;
};

TEST_F(ZeltoConnectedSessionKeychainFailures, KeyringFailuresKeepTheStoredSessionOrTheMarker)
{
    const auto a = session("a");
    store->replace(std::nullopt, a);

    keyring->failWrites = true;
    EXPECT_EQ(thrown<SessionError>([&] { store->replace(a, session("b")); }), SessionError::secureStore());
    // The failed write must not have damaged what was there: the old session a still loads.
    EXPECT_EQ(store->load(), a);
    keyring->failWrites = false;

    keyring->failReads = true;
    EXPECT_EQ(thrown<SessionError>([&] { store->load(); }), SessionError::secureStore());
    // Has to be switched off again before the sign-out below, which reads the item to compare it
    // with a and would otherwise fail before reaching the marker.
    keyring->failReads = false;

    // The marker is in place before the delete fails: signed out regardless.
    keyring->failRemoves = true;
    EXPECT_EQ(thrown<SessionError>([&] { store->replace(a, std::nullopt); }), SessionError::secureStore());
    EXPECT_TRUE(QFile::exists(marker()));
    // The removal failed and the session is still in the keyring, so this empty answer rests on
    // the marker.
    EXPECT_EQ(store->load(), std::nullopt);
}

TEST_F(ZeltoConnectedSessionKeychainFailures, MarkerThatCannotBeWrittenOrRemoved)
{
    // A non-empty folder at the marker path can be neither replaced nor unlinked.
    const auto a = session("a");
    store->replace(std::nullopt, a);
    // Creating the inner folder makes the marker path itself a folder with content, and from then
    // on the store counts as signed out. That is why the calls below expect nothing although a is
    // stored.
    QDir().mkpath(marker() + "/inside");
    EXPECT_EQ(thrown<SessionError>([&] { store->replace(std::nullopt, std::nullopt); }), SessionError::signOutMarker());
    EXPECT_EQ(keyring->stored(), std::nullopt) << "deleting the item is still attempted";

    EXPECT_EQ(thrown<SessionError>([&] { store->replace(std::nullopt, session("b")); }), SessionError::signOutMarker());
    EXPECT_EQ(keyring->stored(), writeJsonBytes(toJson(session("b")))) << "the item is written before the marker";
    EXPECT_EQ(store->load(), std::nullopt) << "the marker stays, so nothing loads";
}

// Asks the default store for its names and does no load or replace, since those would work on the
// real account's folder and keyring entry.
TEST(ZeltoConnectedSessionKeychainDefaults, ItemAndFolderAreNamedAfterTheBundleIdentifier)
{
    const ZeltoConnectedSessionKeychain store;
    EXPECT_EQ(store.identifier(), "com.mavelt.quembino.zelto");
    EXPECT_EQ(store.directory(), ZeltoPaths::applicationSupport() + "/com.mavelt.quembino.zelto/Connected Session");
    EXPECT_EQ(ZeltoConnectedKeychainItem::serviceFor(store.identifier()), "com.mavelt.quembino.zelto.connected-account.v1");
}

// ---- Across processes -----------------------------------------------------

ZeltoConnectedSessionKeychain sharedStore(const QStringList& arguments)
{
    // Arguments are the store's directory, then the file behind the fake keyring. That file is
    // what lets separate processes see the same stored session.
    return ZeltoConnectedSessionKeychain(std::make_shared<FakeKeyring>(arguments.value(1)), arguments.value(0), "id");
}

// Takes the store's own lock file, reports it and keeps it until a line arrives on stdin. Exit
// code 2 means the lock could not be had.
ZELTO_TEST_CHILD(holdSessionLock)
{
    auto lock = ZeltoLockFile::tryAcquire(arguments.value(0) + "/store.lock");
    if (!lock)
        return 2;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write("locked\n");
    // Without the flush the line could stay in the buffer while this process blocks on stdin, and
    // the parent would wait for it until its time ran out.
    out.flush();
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    // Also returns at end of input, so the child does not linger if the parent goes away.
    in.readLine();
    return 0;
}

// Waits for "go", then replaces the session both children started from by
// its own, retrying while the other holds the lock. 0: replaced, 1: found
// the other's session, 3: something else.
ZELTO_TEST_CHILD(raceReplace)
{
    auto store = sharedStore(arguments);
    const auto start = session("start");
    const auto mine = session(arguments.value(2));
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readLine();
    // The bound turns a lock that is never released into exit code 3 instead of an endless loop.
    for (int attempt = 0; attempt < 1'000'000; ++attempt) {
        try {
            store.replace(start, mine);
            return 0;
        } catch (const ZeltoConnectedSessionError& error) {
            // Final, so not retried: once the other child has replaced the start session, nothing
            // in this race brings it back.
            if (error.kind() == ZeltoConnectedSessionError::Case::staleSession)
                return 1;
            // A lock held elsewhere is reported as secureStore, so that error means another try;
            // any other kind ends the child.
            if (error.kind() != ZeltoConnectedSessionError::Case::secureStore)
                return 3;
        }
    }
    return 3;
}

TEST(ZeltoConnectedSessionKeychainProcesses, AnotherInstanceHoldingTheLockFailsEveryOperationAtOnce)
{
    QTemporaryDir folder;
    const QString directory = folder.path() + "/Connected Session";
    // The child locks a file in this folder before any store exists that could create it.
    QDir().mkpath(directory);
    QProcess holder;
    TestChild::start(holder, "holdSessionLock", {directory});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine(), QByteArray("locked\n"));

    // This keyring is empty and works, so the secureStore errors below can come from the held lock
    // alone.
    ZeltoConnectedSessionKeychain store(std::make_shared<FakeKeyring>(), directory, "id");
    const std::function<void()> operations[] = {
        [&] { store.load(); },
        [&] { store.replace(std::nullopt, session("a")); },
        [&] { store.clearCorruptSession(); },
    };
    for (const auto& operation : operations) {
        const auto error = thrown<SessionError>(operation);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, SessionError::secureStore());
        EXPECT_EQ(error->description(), "No se pudo acceder a la sesión en el almacén seguro. Vuelve a intentar.");
    }
    holder.write("done\n");
    // The lock is held until the child returns, so load may be expected to work again once the
    // process has ended.
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_NO_THROW(store.load());
}

TEST(ZeltoConnectedSessionKeychainProcesses, TwoInstancesRacingOnReplaceKeepOneConsistentSession)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir folder;
        const QString directory = folder.path() + "/Connected Session";
        const QString keyringFile = folder.path() + "/keyring";
        // Built before the children start, so the final load also shows that it takes the session
        // from the shared file and not from what it wrote itself.
        auto setup = sharedStore({directory, keyringFile});
        setup.replace(std::nullopt, session("start"));

        QProcess first, second;
        TestChild::start(first, "raceReplace", {directory, keyringFile, "first"});
        TestChild::start(second, "raceReplace", {directory, keyringFile, "second"});
        // Both children block on stdin until this line, which brings their replace calls closer
        // together than their start-up times would.
        first.write("go\n");
        second.write("go\n");
        ASSERT_TRUE(first.waitForFinished(60000));
        ASSERT_TRUE(second.waitForFinished(60000));
        const int a = first.exitCode(), b = second.exitCode();
        // Exactly one may win. Two zeros would mean that one replacement silently overwrote the
        // other although both expected the start session.
        ASSERT_TRUE((a == 0 && b == 1) || (a == 1 && b == 0)) << a << " " << b;
        EXPECT_EQ(setup.load(), session(a == 0 ? "first" : "second"));
    }
}

TEST(ZeltoConnectedKeychainItem, SecretServiceHoldsTheSessionUnderItsServiceAndAccount)
{
    if (!secretServiceAvailable())
        GTEST_SKIP() << "no Secret Service: run through tools/test";
    const QString service = QStringLiteral("com.mavelt.quembino.zelto.tests.%1.connected-account.v1")
                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    ZeltoConnectedKeychainItem item(service);
    EXPECT_EQ(item.read(), std::nullopt);
    EXPECT_NO_THROW(item.remove()) << "a missing item is no failure";
    const QByteArray json = writeJsonBytes(toJson(session("refresh-x")));
    item.write(json);

    // Proven from outside this program, with the Secret Service's own tool.
    QProcess lookup;
    // The item has to be findable by these two attributes, the service under "server" and the
    // fixed account name under "user".
    lookup.start("secret-tool", {"lookup", "server", service, "user", "connected-account"});
    ASSERT_TRUE(lookup.waitForFinished(30000));
    EXPECT_EQ(lookup.readAllStandardOutput().trimmed(), json);

    item.remove();
    EXPECT_EQ(item.read(), std::nullopt);
}

// Long enough for the keyring thread to have any call in hand, short enough
// for a test: the slow keyring only answers once the wait is over.
constexpr std::chrono::milliseconds kImpatient{500};

TEST(ZeltoConnectedKeychainItem, CallThatOutlivesItsWaitChangesNothingAfterwards)
{
    struct Case {
        const char* name;
        bool write;
        bool holdTheReading;  // else the change itself is held
    };
    // The two flags give write and removal, each stuck at the change itself or at the reading that
    // comes before it.
    const Case cases[] = {
        {"write held by the keyring", true, false},
        {"removal held by the keyring", false, false},
        {"write held while it reads the item", true, true},
        {"removal held while it reads the item", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto keyring = std::make_shared<FakeSlowKeyring>();
        keyring->setStored(QByteArray("previous"));
        // The arguments hold readings and changes in that order, and exactly one of them is held
        // in each case.
        keyring->hold(c.holdTheReading, !c.holdTheReading);
        ZeltoConnectedKeychainItem impatient("service", kImpatient, keyring);
        EXPECT_EQ(thrown<SessionError>([&] { c.write ? impatient.write("new") : impatient.remove(); }), SessionError::secureStore());
        // The caller's wait can end before the keyring thread has reached the fake. Answering
        // earlier would find nothing held, and the call would get stuck afterwards.
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyring->held() == 1; }, 10000));

        // The keyring answers after all, and the call lands.
        keyring->answerHeld();
        // A call made later runs after everything the abandoned one did.
        ZeltoConnectedKeychainItem patient("service", std::chrono::seconds(30), keyring);
        // In the first case "new" reaches the keyring once it answers, so "previous" has to be put
        // back before this read is served. Reading first also makes the direct look on the next
        // line meaningful.
        EXPECT_EQ(patient.read(), QByteArray("previous"));
        EXPECT_EQ(keyring->stored(), QByteArray("previous"));
    }
}

TEST(ZeltoConnectedKeychainItem, CallsQueuedBehindAStuckOneAreDroppedWhenTheirWaitEnds)
{
    auto keyring = std::make_shared<FakeSlowKeyring>();
    keyring->setStored(QByteArray("previous"));
    keyring->hold(true, true);
    ZeltoConnectedKeychainItem impatient("service", kImpatient, keyring);
    // This read is the one that gets stuck. The write and the removal after it each wait their own
    // 500 ms and give up while still in the queue.
    EXPECT_EQ(thrown<SessionError>([&] { impatient.read(); }), SessionError::secureStore());
    EXPECT_EQ(thrown<SessionError>([&] { impatient.write("new"); }), SessionError::secureStore());
    EXPECT_EQ(thrown<SessionError>([&] { impatient.remove(); }), SessionError::secureStore());
    EXPECT_EQ(keyring->held(), 1) << "the two behind the stuck read never reached the keyring";
    keyring->answerHeld();
    ZeltoConnectedKeychainItem patient("service", std::chrono::seconds(30), keyring);
    // The answered read frees the queue; had the dropped calls still run, this would find "new" or
    // nothing.
    EXPECT_EQ(patient.read(), QByteArray("previous"));
}

TEST(ZeltoConnectedKeychainItem, SignInWhoseKeyringAnswersTooLateLeavesNoSession)
{
    QTemporaryDir folder;
    auto keyring = std::make_shared<FakeSlowKeyring>();
    // Readings are answered and changes are held, so the sign-in passes its comparison and gets
    // stuck at the write.
    keyring->hold(false, true);
    ZeltoConnectedSessionKeychain store(std::make_shared<ZeltoConnectedKeychainItem>("service", kImpatient, keyring),
                                        folder.path() + "/Connected Session", "id");
    EXPECT_EQ(thrown<SessionError>([&] { store.replace(std::nullopt, session("refresh-new")); }), SessionError::secureStore());
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyring->held() == 1; }, 10000));
    keyring->answerHeld();
    ZeltoConnectedSessionKeychain later(std::make_shared<ZeltoConnectedKeychainItem>("service", std::chrono::seconds(30), keyring),
                                        folder.path() + "/Connected Session", "id");
    // Loading comes before the direct look because its read waits behind whatever the abandoned
    // write still has to undo.
    EXPECT_EQ(later.load(), std::nullopt);
    EXPECT_EQ(keyring->stored(), std::nullopt);
}

// Runs without a session bus, so no keyring is reachable: 0 when the write
// failed with the store's message and QtKeychain wrote no plain file.
ZELTO_TEST_CHILD(writeWithoutKeyring)
{
    ZeltoConnectedKeychainItem item(QStringLiteral("com.mavelt.quembino.zelto.tests.none.connected-account.v1"),
                                    std::chrono::seconds(20));
    const auto error = thrown<SessionError>([&] { item.write("{}"); });
    if (!error || error->description() != QStringLiteral("No se pudo acceder a la sesión en el almacén seguro. Vuelve a intentar."))
        return 1;
    // QSettings files live under this folder on Linux. The search goes by content, looking for the
    // account name, so it does not depend on what a file is called.
    QDirIterator files(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("connected-account"))
            return 2;
    }
    return 0;
}

TEST(ZeltoConnectedKeychainItem, WithoutAnyKeyringNothingIsStoredAndTheUserIsTold)
{
    // Starts from the full environment and takes out the bus address alone, so the child keeps
    // settings such as XDG_CONFIG_HOME, which it searches.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess child;
    child.setProcessEnvironment(environment);
    TestChild::start(child, "writeWithoutKeyring", {});
    ASSERT_TRUE(child.waitForFinished(60000));
    // A 1 here means a missing or different error, a 2 that a file mentioning the account was
    // found.
    EXPECT_EQ(child.exitCode(), 0);
}

}  // namespace

// Starts as the program does and reads the keyring once; whatever the
// answer, ends with 0.
ZELTO_TEST_CHILD(readKeyringLikeTheProgram)
{
    // Comes before the keyring item is built, so the restriction is in place when the first D-Bus
    // call is made.
    ZeltoSessionBus::useSessionBusOnly();
    ZeltoConnectedKeychainItem item(QStringLiteral("com.mavelt.quembino.zelto.tests.bus.connected-account.v1"),
                                    std::chrono::seconds(20));
    try {
        item.read();
    } catch (const std::exception&) {
    }
    return 0;
}

namespace {

// The processes whose environment carries `mark`.
QStringList processesMarked(const QByteArray& mark)
{
    QStringList found;
    // Entries without a readable environ file are passed over. The self links lead to this
    // process, which does not carry the mark itself, so the names returned are numeric, as the
    // kill further down needs.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        // The kernel separates the entries with zero bytes, so splitting compares whole NAME=value
        // strings. Children inherit the environment, which keeps even a detached descendant
        // recognisable.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            found << pid;
    }
    return found;
}

TEST(ZeltoConnectedKeychainItem, WithNoSessionBusNothingIsStartedThatOutlivesTheProgram)
{
    // A display, so that the D-Bus library could start a bus of its own
    // through it, and no session bus.
    QProcess display;
    // With -displayfd the server picks a free display and writes its number to the given
    // descriptor, here stdout, once it is ready. Waiting for output therefore waits for the server
    // too.
    display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!display.waitForStarted(10000))
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(display.waitForReadyRead(30000));
    const QByteArray number = display.readAllStandardOutput().trimmed();

    const QByteArray mark = "ZELTO_TEST_MARK=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
    // The mark is kept as NAME=value for the search and split here for insertion; a UUID contains
    // no equals sign, so two parts are all there are.
    environment.insert(QString::fromLatin1(mark.split('=').at(0)), QString::fromLatin1(mark.split('=').at(1)));
    QProcess program;
    program.setProcessEnvironment(environment);
    TestChild::start(program, QStringLiteral("readKeyringLikeTheProgram"), {});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);

    // Looked up after the program has ended, so whatever still carries the mark has outlived it.
    // Xvfb was started without the mark and is not counted.
    const QStringList left = processesMarked(mark);
    // Whatever was left is this test's to end.
    for (const QString& pid : left)
        ::kill(pid.toInt(), SIGKILL);
    display.terminate();
    display.waitForFinished(10000);
    // Checked last, after the leftovers are killed and the display is closed, so a failure leaves
    // nothing running.
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

}  // namespace
