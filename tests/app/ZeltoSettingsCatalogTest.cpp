/*
 * Drives the classifications pane of a settings window against a loopback fake service, and checks
 * what the pane publishes, what it keeps in an on-disk journal and what the service applied. Most
 * cases share one fixture: a test seeds the fake catalog, calls open() to build the window and
 * wait for its first load, then acts through buttons or on the pane's model. Writes started on the
 * model mostly go through attempt(), which pumps events and moves a fake transport clock so that a
 * withheld reply times out. A write of unknown outcome leaves one journal file for its level,
 * which the tests follow through review, adoption and release. Two child-process entry points
 * write to the same journal from outside.
 */
#include <csignal>
#include <cinttypes>
#include <cstdio>
#include <random>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "admin/tax/ZeltoTaxAdminJournal.h"
#include "admin/tax/ZeltoTaxCatalogResource.h"
#include "admin/tax/screen/ZeltoTaxCatalogEditor.h"
#include "admin/tax/screen/ZeltoTaxCatalogSettings.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "connected/session/AccountTestFixture.h"
#include "support/FakeServiceClassifications.h"
#include "support/LayoutCheck.h"
#include "support/TestChild.h"
#include "support/TestOption.h"
#include "ui/ZeltoRowActionList.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using CatalogFault = FakeServiceClassifications::Fault;
using CatalogModel = ZeltoTaxCatalogSettingsModel;
using CatalogResource = ZeltoTaxCatalogResource;
using Row = ZeltoTaxCatalogRow;
using namespace std::chrono_literals;
namespace Resources = ZeltoTaxCatalogResources;

// Taken from the model rather than spelled out, so the comparisons below follow its wording. The
// sentences after it are literals and have to change together with the ones the pane shows.
const QString kUnresolved = QString::fromUtf8(CatalogModel::kUnresolved);
const QString kUnverifiable = QStringLiteral("Quembino devolvió clasificaciones que no se pueden verificar.");
const QString kRange = QStringLiteral("La consulta de clasificaciones supera el rango disponible.");
const QString kCatalogNotSent = QStringLiteral("Zelto no pudo enviar el cambio al catálogo. Revisa tu conexión.");
const QString kReserved = QStringLiteral("Revisa el cambio pendiente antes de enviar otro.");
// Used to count reads and to find the held request that a test wants to answer. Creations go to
// the same path as reads, so a held write is found with it too.
const QString kCategories = QStringLiteral("/api/mobile/pos/categories");

// Rebuilds the scope from the first three child arguments; value() yields an empty string for one
// that is absent. The order has to match childArguments(), whose fourth entry, the user id, is
// read by the children themselves.
ZeltoConnectedScope scopeFrom(const QStringList& arguments)
{
    ZeltoConnectedScope scope;
    scope.tenantID = arguments.value(0);
    scope.tenantDocumentID = arguments.value(1);
    scope.branchID = arguments.value(2);
    return scope;
}

// Makes the intent of a new category with a fresh id, without going through the model. Its
// resource string is also the name of the journal file that the tests look for,
// catalog-categories.json.
ZeltoTaxAdminIntent creation(const char* name)
{
    ZeltoTaxAdminIntent intent;
    intent.id = QUuid::createUuid();
    intent.resource = QStringLiteral("catalog-categories");
    intent.method = QStringLiteral("POST");
    // The name is pasted into the JSON as it stands, so it must need no escaping. "Otra" ends the
    // body with "name":"Otra"}.
    intent.body = QByteArray(R"({"branchDocumentId":"branch-1","description":"","is_global":false,"name":")") + name + "\"}";
    return intent;
}

}  // namespace

// Another window of the same operator recorded a change of the level first.
ZELTO_TEST_CHILD(reserveCatalogChange)
{
    const ZeltoTaxAdminJournal journal(scopeFrom(arguments), arguments.value(3));
    // Recording is all this child does. No request leaves it, which is why the parent test can
    // expect zero writes at the service.
    ConnectedTest::await(journal.reserve(creation("Otra")));
    return 0;
}

// A register that recorded its change and is killed before the request
// leaves: its transport stops at the send.
ZELTO_TEST_CHILD(killedBeforeSending)
{
    const ZeltoTaxAdminTransport transport = [](QString, QString method, std::optional<QByteArray>) -> QCoro::Task<ZeltoTaxAdminReply> {
        // The first request that is not a read stops the process here. The parent test takes the
        // word "sending" as the sign that the change is already in the journal, so the model has
        // to record before it calls the transport.
        if (method != QLatin1String("GET"))
            TestChild::sayThenWait("sending");
        // Every read gets an empty list, so load() succeeds with no categories and the save below
        // can go ahead.
        co_return ZeltoTaxAdminReply{R"({"data":[]})", 200};
    };
    CatalogModel model(scopeFrom(arguments), arguments.value(3), transport, [] { return QDateTime::currentDateTimeUtc(); });
    ConnectedTest::await(model.load({}));
    ZeltoTaxCatalogDraft draft;
    draft.name = QStringLiteral("Perdida");
    ConnectedTest::await(model.save(draft, CatalogModel::editor(CatalogResource::categories, std::nullopt)));
    // Reached only when the save comes back, that is, when the process was not stopped at the
    // send.
    return 1;
}

namespace {

// "Catálogo e impuestos" → "Clasificaciones" of the settings window over a
// connected session, served by the loopback service over TLS through the
// account.
class SettingsCatalogTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    // Built on the service of the base fixture, which exists before this member and outlives it.
    FakeServiceClassifications catalog{service};
    // The pane's own time, handed to the window by pointer and used for the ten-minute release
    // rule. Request time-outs run on the separate transportClock, so a test can move one without
    // the other.
    FakeClock clock;
    std::unique_ptr<ZeltoSettingsWorkspace> window;
    // Set by the first open() of a test. Later calls stand for a restart and must find the journal
    // as the earlier window left it.
    bool m_opened = false;

    void SetUp() override
    {
        AccountTest::SetUp();
        // A fixed start. Tests of the release rule move the clock on themselves.
        clock.setNow(QDateTime(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc()));
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down, because it was given raw pointers
        // to the account and the clock.
        window.reset();
        AccountTest::TearDown();
    }
    // Starts the window, or starts it again, and returns once the first load has ended in rows or
    // in an error. The default role has blanks on both sides and the tests expect an editable pane
    // under it, so the role must be accepted in that form. A failed ASSERT in here leaves only
    // this helper, not the test that called it.
    void open(const char* role = " Propietario ")
    {
        // The user is copied out, changed and set back whole, which keeps its other fields. This
        // comes before ready(), so the session that ready() brings up can carry the role.
        JsonValue user = *fake.context.find("user");
        user.set("role", role);
        fake.context.set("user", user);
        ready();
        if (!m_opened) {
            // The data folder outlives a test when several run in one
            // process: each starts with an empty journal.
            m_opened = true;
            // The folder depends on the scope and the user id, which are read from the account
            // once ready() has run. It has to be emptied before the window is built, since the
            // pane's first load reads the journal.
            const auto scope = account->scope();
            QDir(ZeltoTaxAdminJournal(*scope, account->state().context->user.id).directory()).removeRecursively();
        }
        ZeltoSettingsWorkspace::Actions actions;
        actions.account = account.get();
        actions.clock = &clock;
        window = std::make_unique<ZeltoSettingsWorkspace>(ZeltoSettingsMode::connected, navigation, std::move(actions));
        window->resize(1024, 700);
        window->show();
        // The click and a round of events come before pane() is checked. model() and state()
        // dereference the pane, so they can be used only once it is there.
        find<QAbstractButton>("zelto-settings-section-catalog")->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(pane());
        settle();
    }
    ZeltoTaxCatalogSettings* pane() const { return find<ZeltoTaxCatalogSettings>("zelto-settings-catalog-admin"); }
    // Looked up afresh on each call, so after window.reset() and another open() the same helpers
    // reach the new pane. A reference kept from before the reset no longer refers to anything.
    CatalogModel& model() const { return pane()->model(); }
    const CatalogModel::State& state() const { return model().state(); }
    // The QWidget default is enough for checks of visibility and enabling; other uses name the
    // type. The search covers the whole window, and the result is null when no child has both the
    // name and the type.
    template <class T = QWidget>
    T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    // Waits until the model is idle and a load has ended, in rows or in an error. Idle alone would
    // also hold before the first load begins, hence the second half of the condition. An error
    // ends the wait as well, so a test that needs rows has to check for them.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state().busy && (state().ready || state().error); }, 30000));
        QCoreApplication::processEvents();
    }
    // A second journal object over the folder the pane uses, since scope and user id decide the
    // folder. It needs an open window, whose session supplies both.
    ZeltoTaxAdminJournal journal() const
    {
        const auto session = window->connected();
        return ZeltoTaxAdminJournal(session->scope, session->context.user.id);
    }
    // The same scope and user id as the pane's session, so that a child process works on the same
    // journal folder. scopeFrom() reads the first three by position.
    QStringList childArguments() const
    {
        const auto session = window->connected();
        return {session->scope.tenantID, session->scope.tenantDocumentID, session->scope.branchID,
                session->context.user.id};
    }
    // Looks for the file itself instead of asking the model, so tests can check that disk and
    // state agree. Each level has its own file, which lets one level wait on a pending change
    // while the other stays free.
    bool journalHolds(CatalogResource resource) const
    {
        return QFile::exists(journal().directory() + QLatin1Char('/') + Resources::journalKey(resource) +
                             QStringLiteral(".json"));
    }
    // What the operation ended with ("" on success); a held write meets the
    // transport's time-out on the test's clock.
    QString attempt(const std::function<QCoro::Task<>()>& start)
    {
        // Replies may already be held when the operation starts. Comparing with this count tells
        // one held for this operation from an older one.
        const int held = service.heldCount();
        bool done = false;
        QString message;
        // The coroutine reaches its captures through the lambda object, so both the lambda and the
        // captured locals have to live until it ends. That is why it is a named local and why the
        // function waits for done before it returns.
        const auto run = [&]() -> QCoro::Task<> {
            try {
                auto running = start();
                co_await running;
            } catch (const std::exception& error) {
                message = ZeltoDescribedError::shown(error);
            }
            done = true;
        };
        auto task = run();
        // Stops as soon as the operation is over or one more reply is held. In the second case
        // waiting longer gains nothing, because only the time-out below can end it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done || service.heldCount() > held; }, 30000));
        while (!done && transportClock.nextDeadline()) {
            // Jumps to one millisecond past the next deadline, so a time-out expires without real
            // waiting. The loop goes round again because further deadlines may follow the first,
            // and it stops when none is left.
            transportClock.advance(*transportClock.nextDeadline() + 1ms);
            QCoreApplication::processEvents();
        }
        // The end of the operation may need more events after the last deadline, so the message is
        // read only after this wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        return message;
    }
    QString create(const QString& name, CatalogResource resource = CatalogResource::categories)
    {
        ZeltoTaxCatalogDraft draft;
        draft.name = name;
        // The pane's current parent goes along for both levels. For a subcategory the level and
        // its parent therefore have to be chosen before calling this.
        draft.parentID = state().parentID;
        return attempt([&] { return model().save(draft, CatalogModel::editor(resource, std::nullopt)); });
    }
    // The pane's error after deleting `row` through the model.
    QString removeRow(const Row& row)
    {
        // The message from attempt() is dropped on purpose: what counts here is the error the
        // model publishes for the pane, given as an empty string when there is none.
        attempt([&] { return model().remove(CatalogModel::editor(state().resource, row)); });
        return state().error.value_or(QString());
    }
    const Row& shown(const QString& name) const
    {
        const auto& rows = state().rows();
        // Only for a name known to be listed, since the search result is dereferenced directly.
        // The reference points into the state's rows and should not be kept across another load.
        return *std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.name == name; });
    }
    // Every row of a level through the pane's model: how many, or the refusal.
    QString listed(CatalogResource resource, std::optional<QString> parent = std::nullopt)
    {
        // The count is turned into text so that counts and refusals fit one expected column: 205
        // rows give "205", a page count of 1001 gives the range sentence.
        QString outcome;
        const QString refused = attempt([&]() -> QCoro::Task<> {
            auto reading = model().list(resource, parent);
            outcome = QString::number((co_await reading).size());
        });
        return refused.isEmpty() ? outcome : refused;
    }
    QAbstractButton* rowButton(const QString& name) const
    {
        // Matches the accessible name, which joins the action and the row's name, as in "Editar
        // Bebidas". With no such button the result is null, so tests assert on it before clicking
        // where that matters.
        for (QAbstractButton* button : find<ZeltoRowActionList>("zelto-settings-catalog-admin-rows")->findChildren<QAbstractButton*>())
            if (button->accessibleName() == name)
                return button;
        return nullptr;
    }
    void chooseLevel(CatalogResource resource)
    {
        // The button's object name ends in the raw value of the level. Changing the level can
        // start a load, hence the wait afterwards.
        find<QAbstractButton>(QStringLiteral("zelto-settings-catalog-admin-level-") + Resources::rawValue(resource))->click();
        QCoreApplication::processEvents();
        settle();
    }
    template <class T>
    T* sheet() const
    {
        // A closed sheet can remain a child of the pane for a while, so the first visible one is
        // taken. The waits in the tests allow for both ends, hidden or deleted.
        for (T* found : pane()->findChildren<T*>())
            if (found->isVisible())
                return found;
        return nullptr;
    }
    void expectLaidOut(const QWidget& widget)
    {
        // Pending layout work has to be done before the geometry is checked, or the check would
        // measure stale positions.
        QCoreApplication::processEvents();
        const QStringList faults = LayoutCheck::faults(widget);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
};

TEST_F(SettingsCatalogTest, TheTabShowsTheBranchRowsWithTheirActions)
{
    // The three ways a row can relate to this branch: its own, another branch's but global, and
    // another branch's and not global. Only the first two are shown, which gives the size of 2
    // below.
    catalog.addCategory(QStringLiteral("Bebidas"));
    catalog.addCategory(QStringLiteral("Temporada"), QStringLiteral("branch-9"), true);
    catalog.addCategory(QStringLiteral("De otra sucursal"), QStringLiteral("branch-9"));
    open();
    auto* tabs = find<QTabWidget>("zelto-settings-catalog-tabs");
    EXPECT_EQ(tabs->tabText(0), "Clasificaciones");
    EXPECT_EQ(tabs->currentIndex(), 0);
    ASSERT_EQ(state().categories.size(), 2u) << "a foreign branch's row is not listed";
    EXPECT_TRUE(state().ready);
    EXPECT_FALSE(find("zelto-settings-catalog-admin-empty")->isVisible());
    ASSERT_TRUE(rowButton("Editar Bebidas"));
    ASSERT_TRUE(rowButton("Eliminar Temporada"));
    EXPECT_TRUE(rowButton("Editar Bebidas")->isEnabled());
    auto* rows = find<ZeltoRowActionList>("zelto-settings-catalog-admin-rows");
    // Rows keep the order in which they were seeded: "Bebidas" at 0 without a badge, "Temporada"
    // at 1 with the global one.
    EXPECT_FALSE(rows->rowWidget(0)->findChild<QLabel*>("zelto-row-badge"));
    ASSERT_TRUE(rows->rowWidget(1)->findChild<QLabel*>("zelto-row-badge"));
    EXPECT_EQ(rows->rowWidget(1)->findChild<QLabel*>("zelto-row-badge")->text(), "Global");
    EXPECT_EQ(find<QPushButton>("zelto-settings-catalog-admin-add")->text(), "Agregar categoría");
    EXPECT_TRUE(find("zelto-settings-catalog-admin-add")->isEnabled());
    EXPECT_FALSE(find("zelto-settings-catalog-admin-pending")->isVisible());
    expectLaidOut(*window);
}

// Runs a table of catalogs through the model's list() and checks both the outcome and the number
// of requests. The request count is what shows whether paging stopped at the right place.
TEST_F(SettingsCatalogTest, ListReadsEveryPageAndLeavesOutRowsItCannotVerify)
{
    open();
    struct Case {
        const char* name;
        std::function<void(FakeServiceClassifications&)> arrange;
        CatalogResource resource;
        std::optional<QString> parent;
        QString expected;  // how many rows, or the refusal
        int requests;
    };
    // Builds an arrange step for a given number of categories. The inner lambda copies both
    // arguments, because it is called from the table long after this one has returned.
    const auto rows = [](int count, bool pageCount) {
        return [=](FakeServiceClassifications& c) {
            c.withPageCount = pageCount;
            for (int i = 0; i < count; ++i)
                c.addCategory(QStringLiteral("C") + QString::number(i));
        };
    };
    // A page holds 200 rows, so 205 come as 200 and 5. Without a page count a full page cannot
    // tell whether more follows: exactly 200 rows cost a second, empty request, while the short
    // page of 5 ends the reading.
    const Case cases[] = {
        {"200 rows without a page count read the next page", rows(205, false), CatalogResource::categories, {}, "205", 2},
        {"exactly 200 read an empty next page", rows(200, false), CatalogResource::categories, {}, "200", 2},
        {"with the page count", rows(205, true), CatalogResource::categories, {}, "205", 2},
        {"an id twice across pages",
         [&](FakeServiceClassifications& c) {
             // The copy of the first row becomes number 201 and so lands on the second page. One
             // repeated id refuses the whole list; it is not dropped like a row with a bad name.
             rows(200, false)(c);
             c.categories.push_back(c.categories.front());
         },
         CatalogResource::categories, {}, kUnverifiable, 2},
        {"a category without branch, not global, is left out",
         [](FakeServiceClassifications& c) {
             // A missing branch rules out a category that is not global. The next case has a
             // subcategory with the same gap and expects it to be kept.
             c.addCategory(QStringLiteral("Bebidas"));
             c.addCategory(QStringLiteral("Suelta"), QString());
         },
         CatalogResource::categories, {}, "1", 1},
        {"a subcategory without branch",
         [](FakeServiceClassifications& c) { c.addSubcategory(QStringLiteral("Suelta"), QStringLiteral("cat-1"), QString()); },
         CatalogResource::subcategories, QStringLiteral("cat-1"), "1", 1},
        {"a blank name is left out",
         [](FakeServiceClassifications& c) {
             c.addCategory(QStringLiteral("  "));
             c.addCategory(QStringLiteral("Bebidas"));
         },
         CatalogResource::categories, {}, "1", 1},
        {"page count 1001", [](FakeServiceClassifications& c) { c.pageCount = 1001; }, CatalogResource::categories, {}, kRange, 1},
        {"page count -1", [](FakeServiceClassifications& c) { c.pageCount = -1; }, CatalogResource::categories, {}, kRange, 1},
        {"page count 0 ends the list", [](FakeServiceClassifications& c) {
             // Zero is accepted, unlike -1 and 1001: the row that came with the reply still counts
             // and no further page is asked for.
             c.addCategory(QStringLiteral("Una"));
             c.pageCount = 0;
         }, CatalogResource::categories, {}, "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arrange steps change rows and paging fields, so all of them go back to their
        // defaults first; otherwise one case would leak into the next.
        catalog.categories.clear();
        catalog.subcategories.clear();
        catalog.withPageCount = true;
        catalog.pageCount.reset();
        c.arrange(catalog);
        // Cleared after arranging and right before listing, so the request count belongs to this
        // listing alone.
        service.clearLog();
        EXPECT_EQ(listed(c.resource, c.parent), c.expected);
        EXPECT_EQ(service.requests().size(), c.requests);
    }
}

TEST_F(SettingsCatalogTest, ALoadFallsBackToTheFirstCategoryAndPublishesBothLevelsTogether)
{
    const QString first = catalog.addCategory(QStringLiteral("Bebidas"));
    const QString second = catalog.addCategory(QStringLiteral("Comida"));
    catalog.addSubcategory(QStringLiteral("Refrescos"), first);
    catalog.addSubcategory(QStringLiteral("Tacos"), second);
    open();
    chooseLevel(CatalogResource::subcategories);
    EXPECT_EQ(state().parentID, first);
    ASSERT_EQ(state().subcategories.size(), 1u);
    EXPECT_EQ(state().subcategories[0].name, "Refrescos");
    auto* parent = find<QComboBox>("zelto-settings-catalog-admin-parent");
    // The "Seleccionar" entry and two categories, so index 2 below is "Comida".
    ASSERT_EQ(parent->count(), 3);
    EXPECT_EQ(parent->currentText(), "Bebidas");
    parent->setCurrentIndex(2);
    // Setting the index from code does not make Qt emit activated(), which is kept for a user's
    // choice. Without this line the pane would not hear of the new parent.
    Q_EMIT parent->activated(2);
    settle();
    EXPECT_EQ(state().subcategories.at(0).name, "Tacos");
    // The chosen parent vanished: the first category's rows take its place.
    catalog.categories.erase(catalog.categories.begin() + 1);
    find<QAbstractButton>("zelto-settings-catalog-admin-reload")->click();
    settle();
    EXPECT_EQ(state().parentID, first);
    EXPECT_EQ(state().subcategories.at(0).name, "Refrescos");
    // The box was looked up before the reload, so this also requires the pane to refill it in
    // place rather than build a new one.
    EXPECT_EQ(parent->currentText(), "Bebidas");
}

TEST_F(SettingsCatalogTest, ALoadCancelledAfterItsFirstPagePublishesNothing)
{
    catalog.addCategory(QStringLiteral("Bebidas"));
    open();
    // Two loads are started below but only one may publish, so the generation has to end exactly
    // one higher than this.
    const int generation = state().generation;
    catalog.holdReads = 1;
    service.clearLog();
    auto first = model().follow({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, 30000));
    // Copied from the log now, because the late reply further down has to be made for this very
    // request.
    const FakeService::Request held = service.requests(kCategories).front();
    // A newer load takes over and publishes.
    catalog.addCategory(QStringLiteral("Comida"));
    // follow() takes over from the load that is still waiting. refresh() would not do here, since
    // it is ignored while a load runs.
    auto second = model().follow({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().generation == generation + 1 && !state().busy; }, 30000));
    EXPECT_EQ(state().categories.size(), 2u);
    // The first one's page arrives late, with what the service had then.
    catalog.categories.pop_back();
    // The service now lists one category, so a late publication would show as a size of 1 instead
    // of 2 as well as in the generation.
    service.answerHeld(service.heldIndex(kCategories), catalog.listReply(held));
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a wrong
    // publication time to show.
    QTest::qWait(100);
    EXPECT_EQ(state().generation, generation + 1);
    EXPECT_EQ(state().categories.size(), 2u);
    EXPECT_FALSE(state().error.has_value());
    EXPECT_FALSE(state().busy);
}

// Every way a write can end: dropped only when nothing left or the service
// refused for good, else kept pending and offered for review.
TEST_F(SettingsCatalogTest, EveryFailedChangeIsDroppedOnlyByAProofThatItDidNotApply)
{
    // The last two fields are independent: pending is what the pane can know, applied is what the
    // service really did. A reply lost after applying has both, one lost before applying has only
    // the first.
    struct Case {
        const char* name;
        std::function<void(FakeServiceClassifications&, FakeService&)> arrange;
        bool remove;
        QString message;
        bool pending;
        int applied;
    };
    // Prepares a fault for the next write. The arguments are copied into the inner lambda, since
    // the table calls it later; the fields that a fault has no use for keep their defaults.
    const auto fault = [](CatalogFault f, int status = 409, const char* code = "", const char* error = "Rechazado") {
        return [=](FakeServiceClassifications& c, FakeService&) {
            c.failNextWrite(f, status, QString::fromLatin1(code), QString::fromUtf8(error));
        };
    };
    const auto connection = [](FakeService::ConnectionFault f) {
        return [=](FakeServiceClassifications&, FakeService& s) { s.setConnectionFault(f); };
    };
    // A change is dropped when the connection failed before sending or when the service gave a
    // final refusal. 408, 425, 429 and 500 are not final, and a code can undo an otherwise final
    // status: 409 with CATALOG_DUPLICATE is dropped, 409 with SCOPE_CHANGED stays pending.
    const Case cases[] = {
        {"refused connection", connection(FakeService::ConnectionFault::refused), false, kCatalogNotSent, false, 0},
        {"untrusted certificate", connection(FakeService::ConnectionFault::untrustedCertificate), false, kCatalogNotSent, false, 0},
        {"404", fault(CatalogFault::refusal, 404, "", "No existe la clasificación."), true, "No existe la clasificación.", false, 0},
        {"409 without text", fault(CatalogFault::refusal, 409, "", ""), false, "Quembino no confirmó la operación.", false, 0},
        {"409 with code", fault(CatalogFault::refusal, 409, "CATALOG_DUPLICATE", "Ya existe."), false, "Ya existe.", false, 0},
        {"408", fault(CatalogFault::refusal, 408), false, kUnresolved, true, 0},
        {"425", fault(CatalogFault::refusal, 425), false, kUnresolved, true, 0},
        {"429", fault(CatalogFault::refusal, 429), false, kUnresolved, true, 0},
        {"500", fault(CatalogFault::refusal, 500), false, kUnresolved, true, 0},
        {"409 SCOPE_CHANGED", fault(CatalogFault::refusal, 409, "SCOPE_CHANGED"), false, kUnresolved, true, 0},
        {"422 CATALOG_WRITE_UNCERTAIN", fault(CatalogFault::refusal, 422, "CATALOG_WRITE_UNCERTAIN"), true, kUnresolved, true, 0},
        {"drop before applying", fault(CatalogFault::dropBefore), false, kUnresolved, true, 0},
        {"drop after applying", fault(CatalogFault::dropAfter), false, kUnresolved, true, 1},
        {"time-out", fault(CatalogFault::hold), true, kUnresolved, true, 1},
        {"malformed reply", fault(CatalogFault::malformed), false, kUnresolved, true, 1},
        {"deleted false", fault(CatalogFault::notDeleted), true, kUnresolved, true, 1},
        {"a delete naming another id", fault(CatalogFault::otherID), true, kUnresolved, true, 1},
        // A creation's reply is matched by its content: the id it names
        // only has to be new.
        {"a create naming another new record", fault(CatalogFault::otherID), false, QString(), false, 1},
        {"confirmed create", fault(CatalogFault::none), false, QString(), false, 1},
        {"confirmed delete", fault(CatalogFault::none), true, QString(), false, 1},
    };
    open();
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new number per case keeps the contents apart. In case 3 "Fila 3 vieja" is there to be
        // deleted, while a create would use "Fila 3", so the tally at the end can demand one
        // application for each content.
        const QString name = QStringLiteral("Fila ") + QString::number(++row);
        catalog.addCategory(name + QStringLiteral(" vieja"));
        // Brings the new row into the pane. It also rereads the journal, so a file removed by hand
        // after the previous case no longer counts as pending.
        ASSERT_EQ(attempt([&] { return model().refresh({}); }), QString());
        const int applied = catalog.applied();
        c.arrange(catalog, service);
        const QString message = c.remove ? removeRow(shown(name + QStringLiteral(" vieja"))) : create(name);
        // A connection fault lasts until it is lifted, unlike one set for the next write, and
        // would make the next refresh fail.
        service.setConnectionFault(FakeService::ConnectionFault::none);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(journalHolds(CatalogResource::categories), c.pending);
        // The file and the published state have to agree, or the pane would offer a new change
        // that the journal then refuses.
        EXPECT_EQ(state().pending.contains("catalog-categories"), c.pending);
        EXPECT_EQ(catalog.applied() - applied, c.applied);
        EXPECT_FALSE(state().busy);
        if (c.message.isEmpty()) {
            EXPECT_EQ(state().notice, c.remove ? "Clasificación eliminada." : "Clasificación guardada.");
        }
        if (c.pending) {
            // While a change is pending, its notice takes the place of the add button and the rows
            // are locked, so no second change of this level can be started from the pane.
            EXPECT_TRUE(find("zelto-settings-catalog-admin-pending")->isVisible());
            EXPECT_FALSE(find("zelto-settings-catalog-admin-add")->isVisible());
            EXPECT_FALSE(find("zelto-settings-catalog-admin-rows")->isEnabled());
            // Cleared by hand so the next row starts free.
            QDir(journal().directory()).remove("catalog-categories.json");
        }
    }
    // Counts by content over all the cases, so a change that was sent twice would show here even
    // when its own case looked right.
    for (const auto& [content, count] : catalog.appliedByContent())
        EXPECT_EQ(count, 1) << content.toStdString();
}

TEST_F(SettingsCatalogTest, ALostCreateIsReviewedAndAdoptedWithoutBeingSentAgain)
{
    catalog.addCategory(QStringLiteral("Bebidas"));
    open();
    // The service applies the record and the reply is lost, so the pane cannot tell this from a
    // change that never arrived.
    catalog.failNextWrite(CatalogFault::dropAfter);
    EXPECT_EQ(create(QStringLiteral("Snacks")), kUnresolved);
    // A restart finds the change in the journal.
    window.reset();
    // This is the second opening in the test, so the journal folder is left alone and the pending
    // change is still on disk.
    open();
    ASSERT_TRUE(state().pendingIntent());
    EXPECT_TRUE(find("zelto-settings-catalog-admin-pending")->isVisible());
    EXPECT_TRUE(find("zelto-settings-catalog-admin-review-pending")->isEnabled());
    expectLaidOut(*window);
    // The other level is free.
    catalog.addSubcategory(QStringLiteral("Agua"), state().categories.front().documentId);
    chooseLevel(CatalogResource::subcategories);
    EXPECT_TRUE(find("zelto-settings-catalog-admin-add")->isVisible());
    EXPECT_TRUE(find("zelto-settings-catalog-admin-add")->isEnabled());
    EXPECT_TRUE(rowButton("Editar Agua")->isEnabled());
    chooseLevel(CatalogResource::categories);

    // Taken before the review, so the comparison at the end shows that looking up and adopting the
    // record sends no write.
    const int writes = catalog.writes();
    find<QAbstractButton>("zelto-settings-catalog-admin-review-pending")->click();
    settle();
    ASSERT_TRUE(state().review);
    ASSERT_EQ(state().review->rows.size(), 1u) << "only the new record fits, never one of the baseline";
    EXPECT_EQ(state().review->rows[0].name, "Snacks");
    // The sheet may be deleted once a candidate is adopted. The guarded pointer then turns null,
    // which the wait below accepts as closed.
    QPointer<QDialog> review = sheet<QDialog>();
    ASSERT_TRUE(review);
    EXPECT_EQ(review->objectName(), "zelto-settings-catalog-admin-review");
    expectLaidOut(*review);
    review->findChild<QPushButton*>("zelto-settings-catalog-admin-review-candidate")->click();
    settle();
    EXPECT_EQ(state().notice, "Cambio verificado.");
    EXPECT_FALSE(state().pendingIntent());
    EXPECT_FALSE(state().review);
    EXPECT_FALSE(journalHolds(CatalogResource::categories));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !review || !review->isVisible(); }, 5000));
    EXPECT_TRUE(find("zelto-settings-catalog-admin-add")->isVisible());
    EXPECT_EQ(catalog.writes(), writes);
    // The one application is the original create whose reply was lost.
    EXPECT_EQ(catalog.applied(), 1);
}

TEST_F(SettingsCatalogTest, ACreateNoRecordFitsStaysPending)
{
    open();
    // Nothing reaches the catalog, so the review finds no record that fits. That does not prove
    // the change will not show up later, and so the change stays in the journal.
    catalog.failNextWrite(CatalogFault::dropBefore);
    EXPECT_EQ(create(QStringLiteral("Snacks")), kUnresolved);
    attempt([&] { return model().recover(*state().pendingIntent()); });
    EXPECT_EQ(state().error, kUnresolved);
    EXPECT_FALSE(state().review);
    EXPECT_TRUE(journalHolds(CatalogResource::categories));
}

// An update or a delete is settled by looking its record up: only a plain
// answer proves it.
TEST_F(SettingsCatalogTest, ALookUpSettlesAnUpdateOrADeleteOnlyWhenItProvesIt)
{
    struct Case {
        const char* name;
        bool remove;
        const char* lookup;  // nullptr: the service's own answer
        bool verified;
    };
    // A delete is proven by missing being true with no data beside it; with data the answer
    // contradicts itself and proves nothing. An update is proven when the service's own answer
    // shows the record with the new values.
    const Case cases[] = {
        {"a delete, missing without data", true, R"({"missing":true})", true},
        {"a delete, missing with data", true, R"({"missing":true,"data":{"documentId":"x","name":"x","is_global":false}})", false},
        {"a delete whose record is still there", true, nullptr, false},
        {"an update without missing", false, R"({"data":{"documentId":"ID","name":"Nuevo","description":"","is_global":false}})", false},
        {"an update found applied", false, nullptr, true},
    };
    open();
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("Fila ") + QString::number(++row);
        const QString id = catalog.addCategory(name);
        ASSERT_EQ(attempt([&] { return model().refresh({}); }), QString());
        if (c.remove) {
            // A 503 leaves the record in place but does not settle the delete. For the case
            // without a canned answer, the look-up then finds the record still there.
            catalog.failNextWrite(CatalogFault::refusal, 503);
            EXPECT_EQ(removeRow(shown(name)), kUnresolved);
        } else {
            // The update is applied and its reply lost, so the service's own answer to the look-up
            // can prove it.
            catalog.failNextWrite(CatalogFault::dropAfter);
            ZeltoTaxCatalogDraft draft = ZeltoTaxCatalogEditor::initialDraft(shown(name), {}, state().categories);
            draft.name = QStringLiteral("Nuevo ") + QString::number(row);
            EXPECT_EQ(attempt([&] { return model().save(draft, CatalogModel::editor(CatalogResource::categories, shown(name))); }),
                      kUnresolved);
        }
        ASSERT_TRUE(state().pendingIntent());
        // Canned answers carry ID where the real document id belongs. The replacement respects
        // case, so the "Id" inside documentId is untouched. Without a canned answer the service
        // replies from its own rows.
        if (c.lookup)
            catalog.nextLookup = parseJson(QByteArray(c.lookup).replace("ID", id.toUtf8()));
        const int writes = catalog.writes();
        attempt([&] { return model().recover(*state().pendingIntent()); });
        EXPECT_EQ(catalog.writes(), writes);
        EXPECT_EQ(journalHolds(CatalogResource::categories), !c.verified);
        EXPECT_EQ(state().notice.value_or(QString()), c.verified ? "Cambio verificado." : "");
        EXPECT_EQ(state().error.value_or(QString()), c.verified ? "" : kUnresolved);
        // An unsettled change would block the next case's write, so its file is taken away here
        // and the next refresh picks that up.
        if (!c.verified)
            QDir(journal().directory()).remove("catalog-categories.json");
    }
}

TEST_F(SettingsCatalogTest, AChangeAnotherWindowRecordedFirstStopsThisOneBeforeSending)
{
    open();
    // The child ends before the create starts, so its entry is on disk while the open pane has not
    // read it yet. The refusal therefore has to come from the journal at the moment of recording,
    // not from the pane's state.
    ASSERT_EQ(TestChild::run("reserveCatalogChange", childArguments()), 0);
    EXPECT_EQ(create(QStringLiteral("Snacks")), kReserved);
    EXPECT_EQ(catalog.writes(), 0);
    EXPECT_FALSE(state().busy);
    // A refresh rereads the journal, and the other window's change then shows as pending here too.
    ASSERT_EQ(attempt([&] { return model().refresh({}); }), QString());
    EXPECT_TRUE(find("zelto-settings-catalog-admin-pending")->isVisible());
}

// A register killed between recording its change and sending it leaves the
// change pending; it is never sent, and once the records still do not show
// it ten minutes after it was about to leave, it may be given up with its
// reason kept.
TEST_F(SettingsCatalogTest, AChangeKilledBeforeItsSendShowsAsPendingUntilReleased)
{
    open();
    QProcess child;
    TestChild::start(child, "killedBeforeSending", childArguments());
    // Output from the child means that it has reached its transport, so the change is recorded and
    // nothing has been sent.
    ASSERT_TRUE(child.waitForReadyRead(30000));
    EXPECT_EQ(child.readLine().trimmed(), "sending");
    ::kill(pid_t(child.processId()), SIGKILL);
    // A killed process runs no cleanup, so the journal holds just what was written before the
    // send. Waiting for its end makes sure the reload below does not overlap with a child that is
    // still there.
    child.waitForFinished();
    find<QAbstractButton>("zelto-settings-catalog-admin-reload")->click();
    settle();
    ASSERT_TRUE(state().pendingIntent());
    EXPECT_TRUE(find("zelto-settings-catalog-admin-pending")->isVisible());
    EXPECT_EQ(catalog.writes(), 0);

    // The child's send time is the real clock's; the pane's clock is set
    // from it.
    clock.setNow(QDateTime::currentDateTimeUtc().addSecs(60));
    // One minute after the send is too early, so confirming the release must leave the change in
    // the journal and say why.
    find<QAbstractButton>("zelto-settings-catalog-admin-release")->click();
    QMessageBox* box = nullptr;
    // The condition also stores the box it finds, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = sheet<QMessageBox>()) != nullptr; }, 5000));
    box->findChild<QPushButton*>("zelto-settings-catalog-admin-release-confirm")->click();
    settle();
    EXPECT_EQ(state().error, "Espera diez minutos desde el último envío. Si Quembino sigue sin mostrar el cambio, podrás descartarlo.");
    EXPECT_TRUE(journalHolds(CatalogResource::categories));
    // A minute past the limit, which covers the real time that has gone by since the child
    // recorded its send.
    clock.setNow(QDateTime::currentDateTimeUtc().addSecs(CatalogModel::kReleaseAfterSeconds + 60));
    attempt([&] { return model().release(*state().pendingIntent()); });
    EXPECT_EQ(state().notice, "Cambio pendiente descartado. Puedes hacerlo de nuevo.");
    EXPECT_FALSE(journalHolds(CatalogResource::categories));
    // Released changes move to a subfolder. They no longer block the level, since the pending
    // check looks only at the folder above it, yet the entry can still be read.
    EXPECT_EQ(QDir(journal().directory() + QStringLiteral("/released")).entryList(QDir::Files).size(), 1);
    // The same name the child tried. It goes through now, and the single application below shows
    // that the lost one never arrived.
    EXPECT_EQ(create(QStringLiteral("Perdida")), QString());
    EXPECT_EQ(catalog.applied(), 1);
}

TEST_F(SettingsCatalogTest, AReleaseIsRefusedWhileTheRecordsShowTheChange)
{
    open();
    // The record exists at the service. With the clock set past the limit, the refusal can only
    // come from the records and not from the waiting time.
    catalog.failNextWrite(CatalogFault::dropAfter);
    EXPECT_EQ(create(QStringLiteral("Snacks")), kUnresolved);
    clock.setNow(QDateTime::currentDateTimeUtc().addSecs(CatalogModel::kReleaseAfterSeconds + 60));
    attempt([&] { return model().release(*state().pendingIntent()); });
    EXPECT_EQ(state().error, "Quembino muestra este cambio o no lo descarta. Revisa la solicitud pendiente.");
    EXPECT_TRUE(journalHolds(CatalogResource::categories));
}

TEST_F(SettingsCatalogTest, WithoutCategoriesTheSubcategoryLevelOffersNothingToAdd)
{
    open();
    EXPECT_TRUE(find("zelto-settings-catalog-admin-empty")->isVisible());
    chooseLevel(CatalogResource::subcategories);
    auto* parent = find<QComboBox>("zelto-settings-catalog-admin-parent");
    EXPECT_TRUE(parent->isVisible());
    // Only the "Seleccionar" entry. With no first category to fall back to, the parent stays empty
    // and a new subcategory would have nowhere to go.
    ASSERT_EQ(parent->count(), 1);
    EXPECT_EQ(parent->itemText(0), "Seleccionar");
    EXPECT_EQ(state().parentID, "");
    EXPECT_EQ(find<QPushButton>("zelto-settings-catalog-admin-add")->text(), "Agregar subcategoría");
    EXPECT_FALSE(find("zelto-settings-catalog-admin-add")->isEnabled());
    EXPECT_TRUE(find("zelto-settings-catalog-admin-empty")->isVisible());
    expectLaidOut(*window);
}

TEST_F(SettingsCatalogTest, WhileLoadingEveryControlWaitsAndTheEmptyTextHides)
{
    open();
    // Holds the next read, so the pane stays in its loading state until the test answers it.
    catalog.holdReads = 1;
    find<QAbstractButton>("zelto-settings-catalog-admin-reload")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, 30000));
    EXPECT_TRUE(find("zelto-settings-catalog-admin-progress")->isVisible());
    EXPECT_FALSE(find("zelto-settings-catalog-admin-reload")->isEnabled());
    EXPECT_FALSE(find("zelto-settings-catalog-admin-level")->isEnabled());
    EXPECT_FALSE(find("zelto-settings-catalog-admin-add")->isEnabled());
    EXPECT_FALSE(find("zelto-settings-catalog-admin-empty")->isVisible());
    // "Actualizar" pressed anyway is ignored.
    const int reads = service.count(kCategories);
    // An ignored refresh ends at once, so attempt() finds it done and leaves the transport clock
    // alone. The held read does not time out and can still be answered below.
    attempt([&] { return model().refresh({}); });
    EXPECT_EQ(service.count(kCategories), reads);
    // Answers the request that was held, with the list the service has now, and so lets the reload
    // finish.
    service.answerHeld(service.heldIndex(kCategories), catalog.listReply(service.requests(kCategories).front()));
    settle();
    EXPECT_FALSE(find("zelto-settings-catalog-admin-progress")->isVisible());
    EXPECT_TRUE(find("zelto-settings-catalog-admin-empty")->isVisible());
    EXPECT_TRUE(find("zelto-settings-catalog-admin-add")->isEnabled());
}

// A record the listing's rules refuse (here one with an empty name, as a
// migration of a product without a category once made) is left out and
// said; the other classifications stay shown and can be changed.
TEST_F(SettingsCatalogTest, AnUnverifiableRecordIsLeftOutAndThePaneStaysUsable)
{
    catalog.addCategory(QString());
    catalog.addCategory(QStringLiteral("Bebidas"));
    open();
    EXPECT_FALSE(state().error);
    ASSERT_EQ(state().categories.size(), 1u);
    EXPECT_EQ(state().categories.front().name, QStringLiteral("Bebidas"));
    ASSERT_TRUE(rowButton(QStringLiteral("Editar Bebidas")));
    EXPECT_TRUE(rowButton(QStringLiteral("Editar Bebidas"))->isEnabled());
    auto* leftOut = find<QLabel>("zelto-settings-catalog-admin-left-out");
    ASSERT_TRUE(leftOut);
    EXPECT_TRUE(leftOut->isVisible());
    EXPECT_EQ(leftOut->text(),
              QStringLiteral("Quembino devolvió una clasificación que no se puede verificar; no se muestra aquí."));
    EXPECT_TRUE(find("zelto-settings-catalog-admin-add")->isEnabled());
    // The refused record is still at the service, and a create must be confirmed in spite of it.
    // The count of 2 that follows is "Bebidas" and "Postres".
    EXPECT_EQ(create(QStringLiteral("Postres")), QString());
    settle();
    EXPECT_EQ(state().categories.size(), 2u);
    expectLaidOut(*window);
}

TEST_F(SettingsCatalogTest, AFailedLoadShowsItsSentenceAndKeepsEverythingDisabled)
{
    // Set before opening, so the very first load fails and the pane has no earlier rows to show.
    catalog.pageCount = 2000;
    open();
    EXPECT_EQ(find<QLabel>("zelto-settings-catalog-admin-error")->text(), kRange);
    EXPECT_FALSE(state().ready);
    EXPECT_FALSE(find("zelto-settings-catalog-admin-empty")->isVisible());
    EXPECT_FALSE(find("zelto-settings-catalog-admin-add")->isEnabled());
}

TEST_F(SettingsCatalogTest, TheEditorRefusesANameThatDiffersOnlyInCaseOrAccents)
{
    catalog.addCategory(QStringLiteral("Bebidas"));
    open();
    find<QAbstractButton>("zelto-settings-catalog-admin-add")->click();
    QCoreApplication::processEvents();
    QPointer<ZeltoTaxCatalogEditor> editor = sheet<ZeltoTaxCatalogEditor>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->size(), QSize(500, 338));
    EXPECT_FALSE(editor->findChild<QComboBox*>("zelto-catalog-editor-parent")) << "categories have no parent";
    expectLaidOut(*editor);
    auto* name = editor->findChild<QLineEdit*>("zelto-catalog-editor-name");
    // Differs from "Bebidas" in the case of the first letter and in one accent. The name has to be
    // refused before anything is sent, and the typed text has to stay in the field.
    name->setText(QStringLiteral("bebídas"));
    editor->findChild<QPushButton*>("zelto-catalog-editor-save")->click();
    auto* error = editor->findChild<QLabel*>("zelto-catalog-editor-error");
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 30000));
    EXPECT_EQ(error->text(), "Ya existe una clasificación con ese nombre.");
    EXPECT_EQ(name->text(), "bebídas");
    EXPECT_EQ(catalog.writes(), 0);
    expectLaidOut(*editor);
    // Its own name passes when the row is edited.
    editor->close();
    rowButton("Editar Bebidas")->click();
    QCoreApplication::processEvents();
    editor = sheet<ZeltoTaxCatalogEditor>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->findChild<QLineEdit*>("zelto-catalog-editor-name")->text(), "Bebidas");
    // The name is left unchanged and only the flag changes, so the duplicate check has to leave
    // out the row being edited.
    editor->findChild<QCheckBox*>("zelto-catalog-editor-global")->setChecked(true);
    editor->findChild<QPushButton*>("zelto-catalog-editor-save")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor || !editor->isVisible(); }, 30000));
    settle();
    EXPECT_EQ(state().notice, "Clasificación guardada.");
    EXPECT_EQ(state().categories.at(0).is_global, true);
}

// Needs neither window nor service: it checks the draft an editor starts from, first as a plain
// function and then through a sheet.
TEST(TaxCatalogEditorTest, TheSheetOpensOnTheRowOrThePaneParentOrTheFirstCategory)
{
    Row first;
    first.documentId = QStringLiteral("cat-1");
    first.name = QStringLiteral("Bebidas");
    Row edited;
    edited.documentId = QStringLiteral("sub-1");
    edited.name = QStringLiteral("Agua");
    edited.description = QStringLiteral("Natural");
    edited.is_global = true;
    edited.category = Row::Reference{QStringLiteral("cat-9")};
    Row bare;
    bare.documentId = QStringLiteral("sub-2");
    bare.name = QStringLiteral("Hielo");
    struct Case {
        const char* name;
        std::optional<Row> row;
        QString selectedParent;
        std::vector<Row> categories;
        ZeltoTaxCatalogDraft expected;
    };
    // The parent is taken from the edited row's own category, else from the pane, else from the
    // first category, else it stays empty. The edited row keeps "cat-9" although the pane has
    // "cat-5"; the bare row has no category, so it gets "cat-1".
    const Case cases[] = {
        {"new, the pane's parent", std::nullopt, QStringLiteral("cat-5"), {first}, {{}, {}, false, QStringLiteral("cat-5")}},
        {"new, no parent chosen", std::nullopt, {}, {first}, {{}, {}, false, QStringLiteral("cat-1")}},
        {"new, no categories", std::nullopt, {}, {}, {}},
        {"edited: its own category wins", edited, QStringLiteral("cat-5"), {first},
         {QStringLiteral("Agua"), QStringLiteral("Natural"), true, QStringLiteral("cat-9")}},
        {"edited without description or flag", bare, {}, {first}, {QStringLiteral("Hielo"), {}, false, QStringLiteral("cat-1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoTaxCatalogEditor::initialDraft(c.row, c.selectedParent, c.categories), c.expected);
    }
    // A subcategory's sheet keeps a parent its list does not hold.
    ZeltoTaxCatalogEditor sheet(CatalogResource::subcategories, edited, {}, {first}, [](ZeltoTaxCatalogDraft) -> QCoro::Task<> { co_return; });
    EXPECT_EQ(sheet.draft().parentID, "cat-9");
    auto* parent = sheet.findChild<QComboBox*>("zelto-catalog-editor-parent");
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->itemText(0), "Seleccionar");
    // "Seleccionar" and "cat-1" only. The draft still says "cat-9", so the parent cannot be read
    // from the box alone; otherwise saving would move the subcategory without notice.
    EXPECT_EQ(parent->count(), 2);
    EXPECT_TRUE(sheet.findChild<QCheckBox*>("zelto-catalog-editor-global")->isChecked());
}

TEST_F(SettingsCatalogTest, EscapeClosesTheEditorWhileTheSubmissionRunsToItsEnd)
{
    open();
    find<QAbstractButton>("zelto-settings-catalog-admin-add")->click();
    QCoreApplication::processEvents();
    QPointer<ZeltoTaxCatalogEditor> editor = sheet<ZeltoTaxCatalogEditor>();
    ASSERT_TRUE(editor);
    editor->findChild<QLineEdit*>("zelto-catalog-editor-name")->setText(QStringLiteral("Snacks"));
    // The service applies the record but withholds the reply, which keeps the editor in its saving
    // state while Escape is pressed.
    catalog.failNextWrite(CatalogFault::hold);
    editor->findChild<QPushButton*>("zelto-catalog-editor-save")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, 30000));
    EXPECT_TRUE(editor->saving());
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor || !editor->isVisible(); }, 5000));
    // The held write meets its time-out and stays pending.
    while (state().busy && transportClock.nextDeadline()) {
        // The save was started by a button, so no task is at hand as in attempt(); the loop goes
        // by the model's busy flag instead.
        transportClock.advance(*transportClock.nextDeadline() + 1ms);
        QCoreApplication::processEvents();
    }
    settle();
    EXPECT_TRUE(state().pendingIntent());
    // Closing the sheet did not withdraw the request: the record was applied once, and the journal
    // keeps the change because no reply confirmed it.
    EXPECT_EQ(catalog.applied(), 1);
}

TEST_F(SettingsCatalogTest, ADismissedDeleteSendsNothing)
{
    catalog.addCategory(QStringLiteral("Bebidas"));
    open();
    rowButton("Eliminar Bebidas")->click();
    QCoreApplication::processEvents();
    auto* box = sheet<QMessageBox>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "¿Eliminar la clasificación?");
    EXPECT_EQ(box->informativeText(), "Bebidas");
    // The model remembers which row the question is about. Cancelling has to clear that as well,
    // or the pane would still hold a delete to confirm.
    ASSERT_TRUE(state().deleting);
    box->button(QMessageBox::Cancel)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(state().deleting);
    EXPECT_EQ(catalog.writes(), 0);
    // Confirmed, it is sent once.
    rowButton("Eliminar Bebidas")->click();
    QCoreApplication::processEvents();
    sheet<QMessageBox>()->findChild<QPushButton*>("zelto-settings-catalog-admin-delete-confirm")->click();
    settle();
    EXPECT_EQ(catalog.writes(), 1);
    EXPECT_EQ(state().notice, "Clasificación eliminada.");
    EXPECT_TRUE(state().categories.empty());
}

// A change under way when the window rebuilds the pane (another register,
// user or role) runs to its end without it.
TEST_F(SettingsCatalogTest, AChangeOutlivesItsPane)
{
    open();
    catalog.failNextWrite(CatalogFault::hold);
    bool done = false;
    QString message;
    // The lambda is a temporary that is gone after this statement, so it captures nothing: what it
    // needs comes as parameters, which the coroutine keeps. The model is used only to start the
    // save, before the window goes.
    [](CatalogModel& model, bool& done, QString& message) -> QCoro::Task<> {
        ZeltoTaxCatalogDraft draft;
        draft.name = QStringLiteral("Snacks");
        try {
            auto saving = model.save(draft, CatalogModel::editor(CatalogResource::categories, std::nullopt));
            co_await saving;
        } catch (const std::exception& error) {
            message = ZeltoDescribedError::shown(error);
        }
        done = true;
    }(model(), done, message);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, 30000));
    window.reset();
    // Status 200 without a record confirms nothing, so the change ends unresolved. The reply comes
    // after the window is gone, which shows that the save still handles it.
    service.answerHeld(service.heldIndex(kCategories), FakeService::Reply::json(200, parseJson(R"({"data":null})")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_EQ(message, kUnresolved);
    // A new window finds the change, so it was recorded and kept although its pane no longer
    // existed when it ended.
    open();
    EXPECT_TRUE(state().pendingIntent());
}

// The fault run of classification changes (left out of the suite):
//   build/tests/zelto_app_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*ClassificationChangeStress*' [--seed N] [--runs N]
// Each change (a new category or subcategory, a rename, a delete) meets one
// fault drawn from the seed, then "Revisar solicitud pendiente" and, ten
// minutes later, "Descartar el cambio", as an administrator presses them.
// The service's changes are counted by their content.
TEST_F(SettingsCatalogTest, DISABLED_ClassificationChangeStress)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(100);
    std::printf("CatalogFault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    // All draws come from this one generator, so a seed repeats the same run as long as the
    // outcomes along the way are the same.
    std::mt19937_64 random(seed);
    const QString parent = catalog.addCategory(QStringLiteral("Base"));
    open();
    struct Drawn {
        const char* name;
        std::function<void()> arrange;
    };
    // Copies its arguments, since the entry is drawn and used long after this call; only the
    // fixture is reached by pointer.
    const auto fault = [&](CatalogFault f, int status = 409, const char* code = "") {
        return [=, this] { catalog.failNextWrite(f, status, QString::fromLatin1(code)); };
    };
    const std::vector<Drawn> faults = {
        {"none", [] {}},
        {"refused connection", [&] { service.setConnectionFault(FakeService::ConnectionFault::refused); }},
        {"404", fault(CatalogFault::refusal, 404)},
        {"409", fault(CatalogFault::refusal, 409)},
        {"409 scope", fault(CatalogFault::refusal, 409, "SCOPE_CHANGED")},
        {"422 uncertain", fault(CatalogFault::refusal, 422, "CATALOG_WRITE_UNCERTAIN")},
        {"429", fault(CatalogFault::refusal, 429)},
        {"503", fault(CatalogFault::refusal, 503)},
        {"deleted false", fault(CatalogFault::notDeleted)},
        {"another id", fault(CatalogFault::otherID)},
        {"malformed", fault(CatalogFault::malformed)},
        {"time-out", fault(CatalogFault::hold)},
        {"drop before", fault(CatalogFault::dropBefore)},
        {"drop after", fault(CatalogFault::dropAfter)},
    };
    // Each run ends in one of confirmed, dropped, verified, released or pending, and these add up
    // to the number of runs. redone is a part of released, and wrong counts broken expectations
    // rather than runs, so neither is in that sum.
    int confirmed = 0, dropped = 0, verified = 0, released = 0, redone = 0, pending = 0, wrong = 0;
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE(run);
        const CatalogResource resource = random() % 2 ? CatalogResource::subcategories : CatalogResource::categories;
        if (state().resource != resource)
            chooseLevel(resource);
        if (resource == CatalogResource::subcategories && state().parentID != parent) {
            model().setParentID(parent);
            settle();
        }
        const Drawn& drawn = faults[random() % faults.size()];
        SCOPED_TRACE(drawn.name);
        const auto& rows = state().rows();
        // 0 creates, 1 renames and 2 deletes. An empty level has nothing to rename or delete, so
        // it creates without a draw.
        const int kind = rows.empty() ? 0 : int(random() % 3);
        // The change as the administrator makes it, and makes it again.
        std::function<QString()> change;
        if (kind == 0) {
            // The run number makes each name unique, "N7" in run 7, so the same content applied
            // twice can only be one change that got through twice.
            change = [this, run, resource] { return create(QStringLiteral("N") + QString::number(run), resource); };
        } else {
            // A copy, because the loads between the first attempt and the later ones may replace
            // the rows it was drawn from.
            const Row row = rows[random() % rows.size()];
            if (kind == 1) {
                ZeltoTaxCatalogDraft draft = ZeltoTaxCatalogEditor::initialDraft(row, state().parentID, state().categories);
                draft.name = QStringLiteral("R") + QString::number(run);
                change = [this, draft, resource, row] {
                    return attempt([&] { return model().save(draft, CatalogModel::editor(resource, row)); });
                };
            } else {
                change = [this, row] { return removeRow(row); };
            }
        }
        drawn.arrange();
        const QString message = change();
        // The fault is meant for one write. Both kinds are withdrawn, used or not, so that the
        // review and release below meet a service that answers normally.
        service.setConnectionFault(FakeService::ConnectionFault::none);
        catalog.failNextWrite(CatalogFault::none);
        if (!state().pendingIntent()) {
            if (message.isEmpty())
                ++confirmed;
            else
                ++dropped;
            // The state shows nothing pending, so a file left behind would be a contradiction
            // between disk and pane.
            wrong += journalHolds(resource);
            continue;
        }
        wrong += message != kUnresolved;
        // Pressed again before the review: nothing more may leave while the
        // first is unresolved.
        const int writes = catalog.writes();
        // The result does not matter here; the write count does, since a change that is still
        // pending must stop this one before it is sent.
        change();
        wrong += catalog.writes() != writes;
        if (const auto intent = state().pendingIntent())
            attempt([&] { return model().recover(*intent); });
        if (state().review) {
            // Copied because adopting changes the state, which may drop the review that the row
            // and the intent come from.
            const CatalogModel::Review review = *state().review;
            attempt([&] { return model().adopt(review.rows.front(), review.intent); });
            model().clearReview();
        }
        if (!state().pendingIntent()) {
            ++verified;
            continue;
        }
        // Adds the full waiting time and a second to the pane's own clock, which only moves
        // forward, so the change of this run is old enough to be given up.
        clock.setNow(clock.now().addSecs(CatalogModel::kReleaseAfterSeconds + 1));
        attempt([&] { return model().release(*state().pendingIntent()); });
        // Still pending although the time is up: the release was refused, as it must be when the
        // records show the change or cannot rule it out.
        if (state().pendingIntent()) {
            ++pending;
            continue;
        }
        ++released;
        // "Puedes hacerlo de nuevo": the administrator makes the change
        // again, which only a change that never applied may take.
        if (change().isEmpty())
            ++redone;
    }
    // Counts contents that were applied more than once. A released change that had been applied
    // after all and was then made again would show up here.
    int doubles = 0;
    for (const auto& [content, count] : catalog.appliedByContent())
        doubles += count > 1;
    std::printf("%" PRIu64 " seed, %d runs: %d double changes; every change confirmed, dropped by a proven refusal, or "
                "pending and offered for review (%d confirmed, %d dropped, %d verified by review, %d released as "
                "absent after ten minutes and %d of them made again, %d left pending, %d wrong)\n",
                seed, runs, doubles, confirmed, dropped, verified, released, redone, pending, wrong);
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(confirmed + dropped + verified + released + pending, runs);
}

}  // namespace
