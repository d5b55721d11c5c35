/*
 * Drives the imported-records browser through its widgets, with a transport that answers from a
 * variable each test sets beforehand. The fixture's open() builds the view and waits for its first
 * load; every request, recovery and callback is then logged in the fixture for the test to
 * compare. Since the transport reads `answer` at the moment of the call, a reply has to be in
 * place before the click that causes the request. Saves go through a replaced save panel into a
 * temporary folder, where the written bytes are read back.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include "connected/data/ZeltoImportedRecordsView.h"
#include "connected/orders/ImportedRecordSamples.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/ZeltoFiles.h"
#include "printing/ZeltoReceiptFile.h"
#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"

// The browser of imported records against a transport that answers as the
// service would, offscreen, driven by its controls' identifiers.

namespace {

using View = ZeltoImportedRecordsView;
using Outcome = View::Outcome;
using ScreenTest::named;

// Told both for a page that breaks the format and for an archive that does, so the two paths share
// one wording.
const QString kUnverified = QStringLiteral("Quembino devolvió una respuesta que Zelto no pudo verificar.");

// A record of the given id, type and state on top of the shared sample; any member not set here
// keeps the sample's value.
JsonValue row(const QString& id, const QString& type, const QString& state, JsonValue original = JsonValue("x"))
{
    JsonValue made = ImportedRecordSamples::record(id);
    made.set("recordType", type);
    made.set("state", state);
    made.set("migratedAt", "2026-01-15T10:20:30.125Z");
    // The two order types get no original_json from here, so `original` is silently dropped for
    // them.
    if (type != u"held_order" && type != u"current_order")
        made.set("original_json", std::move(original));
    return made;
}

// The paged envelope around `rows`. The page number and count are written as given and not checked
// against the rows, which lets a test send totals that contradict each other, such as page 2 of 3
// to a request for page 1.
QByteArray page(const JsonValue::Array& rows, int64_t number = 1, int64_t count = 1)
{
    return writeJsonBytes(JsonValue(JsonValue::Object{
        {"data", JsonValue(rows)},
        {"meta", JsonValue(JsonValue::Object{
                     {"pagination", JsonValue(JsonValue::Object{{"page", number}, {"pageCount", count}})}})}}));
}

class ImportedRecordsViewTest : public ::testing::Test {
protected:
    // The view goes first because its callbacks capture this fixture. The save panel is set
    // through a static call and would otherwise outlive the test with a lambda that points at a
    // destroyed fixture.
    void TearDown() override
    {
        view.reset();
        ZeltoReceiptFile::setSavePanel({});
    }
    // The sheet shown, its first load answered by `answer`.
    View& open(bool canExportArchive = true)
    {
        View::Inputs in;
        in.scope = {"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
        // The request is logged before it is answered, so `requests` also holds those that end in
        // a refusal.
        in.transport = [this](ZeltoSettingsRequest request) -> QCoro::Task<ZeltoConnectedResponse> {
            requests.push_back(request);
            return respond(answer);
        };
        in.recover = [this](ZeltoImportedDraftRecord record) -> QCoro::Task<Outcome> {
            recovered << record.id;
            return recovering();
        };
        in.onRecovered = [this] { ++recoveries; };
        in.onOpenRegister = [this] { ++openedRegister; };
        in.canExportArchive = canExportArchive;
        // A second open() in one test replaces the former view but clears none of the logs:
        // request counts and recoveries add up over both.
        view = std::make_unique<View>(std::move(in));
        view->show();
        settle();
        return *view;
    }
    // Takes the reply by value, so the coroutine owns its copy and a later change of `answer`
    // cannot reach a request already made.
    static QCoro::Task<ZeltoConnectedResponse> respond(ZeltoConnectedResponse reply) { co_return reply; }
    // Stands in for adopting a record: suspends once, then either fails with a 409 or reports the
    // order as held.
    QCoro::Task<Outcome> recovering()
    {
        // The adoption takes a while: a second press arrives meanwhile.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (recoveryFailure)
            throw ZeltoConnectedError::status(409);
        co_return Outcome::held;
    }
    // Waits up to five seconds for both the load and the recovery to end, then drains what they
    // queued. Running out of time marks the test failed but does not stop it.
    void settle()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().busy && !view->state().recovering; }, 5000));
        ScreenTest::drain();
    }
    // The query of one request as name=value in the order sent; a name without a value reads as
    // "name=". An index past the log throws instead of reading out of range.
    QStringList query(size_t index) const
    {
        QStringList items;
        for (const auto& [name, value] : requests.at(index).query)
            items << name + "=" + value.value_or(QString());
        return items;
    }
    // Picks the action of that object name from the button's menu and returns where its file would
    // be. The file is named after the action, so the path is known even when nothing was written,
    // which the refusal cases rely on.
    QString saved(QAbstractButton* menuButton, const char* action)
    {
        const QString path = folder.filePath(QString::fromLatin1(action));
        // Answers the panel at once with the path and keeps the proposed name and type for the
        // test to compare.
        ZeltoReceiptFile::setSavePanel([this, path](QWidget*, const QString& name, ZeltoReceiptFile::Type type)
                                           -> std::optional<QString> {
            proposed = name;
            savedType = type;
            return path;
        });
        auto* menu = static_cast<QToolButton*>(menuButton)->menu();
        for (QAction* item : menu->actions())
            if (item->objectName() == QLatin1String(action))
                item->trigger();
        settle();
        return path;
    }

    ZeltoConnectedResponse answer{page({}), 200};
    std::vector<ZeltoSettingsRequest> requests;
    QStringList recovered;
    bool recoveryFailure = false;
    int recoveries = 0;
    int openedRegister = 0;
    QString proposed;
    std::optional<ZeltoReceiptFile::Type> savedType;
    QTemporaryDir folder;
    std::unique_ptr<View> view;
};

// One bad row or one inconsistent page number refuses the whole page with a notice; no valid
// remainder is shown.
TEST_F(ImportedRecordsViewTest, APageIsShownWholeOrRefusedWhole)
{
    // One row more than the 50 the view asks for per page.
    JsonValue::Array fiftyOne;
    for (int i = 0; i < 51; ++i)
        fiftyOne.push_back(row(QStringLiteral("r-%1").arg(i), "audit", "archived"));
    JsonValue noDate = row("r-1", "audit", "archived");
    noDate.object().erase(std::find_if(noDate.object().begin(), noDate.object().end(),
                                       [](const auto& m) { return m.first == "migratedAt"; }));
    struct Case {
        const char* name;
        ZeltoConnectedResponse reply;
        // The notice, or none when the rows show.
        std::optional<QString> notice;
        size_t rows;
    };
    // Page counts of 0 and -1 lie on either side of the limit: page 1 of 0 is a valid empty
    // answer, page 1 of -1 is not. The 403 gets a wording of its own, apart from the unverifiable
    // replies.
    const std::vector<Case> cases = {
        {"two rows", {page({row("r-1", "audit", "archived"), row("r-2", "held_order", "recoverable")}), 200},
         std::nullopt, 2},
        {"no records", {page({}, 1, 0), 200}, std::nullopt, 0},
        {"51 rows", {page(fiftyOne), 200}, kUnverified, 0},
        {"another page than asked", {page({}, 2, 3), 200}, kUnverified, 0},
        {"a negative page count", {page({}, 1, -1), 200}, kUnverified, 0},
        {"a row without its migration time", {page({noDate}), 200}, kUnverified, 0},
        {"an empty id", {page({row("", "audit", "archived")}), 200}, kUnverified, 0},
        {"two rows of one id", {page({row("r-1", "audit", "archived"), row("r-1", "audit", "archived")}), 200},
         kUnverified, 0},
        {"refused", {QByteArray(), 403}, QStringLiteral("Tu cuenta no tiene acceso a esta operación."), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before open(), which already performs the load being tested.
        answer = c.reply;
        open();
        EXPECT_EQ(view->state().notice, c.notice);
        if (!c.notice) {
            EXPECT_EQ(view->state().records.size(), c.rows);
        }
        // None of these replies leaves more than one page to browse, so the paging control stays
        // hidden and not merely disabled.
        EXPECT_FALSE(named(*view, "zelto-imported-records-previous")->isVisible());
        EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");
    }
}

// Follows the query through paging and filtering; the indexes into `requests` are 0 for the
// opening, 1 and 2 for the two steps forward and 3 for the filter.
TEST_F(ImportedRecordsViewTest, TheFilterAndThePagesShapeTheRequest)
{
    answer = {page({row("r-1", "audit", "archived")}, 1, 3), 200};
    open();
    EXPECT_EQ(query(0), (QStringList{"branch=branch-1", "register=reg-1", "page=1", "pageSize=50"}));
    EXPECT_FALSE(named(*view, "zelto-imported-records-previous")->isEnabled());
    EXPECT_TRUE(named(*view, "zelto-imported-records-next")->isEnabled());
    EXPECT_EQ(named<QLabel>(*view, "zelto-imported-records-page")->text(), "Página 1 de 3");
    // Each reply must carry the number of the page about to be asked for, since the view refuses a
    // page that names another.
    for (int64_t next : {2, 3}) {
        answer = {page({row("r-1", "audit", "archived")}, next, 3), 200};
        named<QAbstractButton>(*view, "zelto-imported-records-next")->click();
        settle();
    }
    // The third query item is the page, after branch and register.
    EXPECT_EQ(query(2).at(2), "page=3");
    EXPECT_TRUE(named(*view, "zelto-imported-records-previous")->isEnabled());
    EXPECT_FALSE(named(*view, "zelto-imported-records-next")->isEnabled());

    answer = {page({}, 1, 0), 200};
    // Filtering from page 3 starts over at page 1 and appends the type. With a page count of 0 the
    // page label disappears.
    view->setType("held_order");
    settle();
    EXPECT_EQ(query(3), (QStringList{"branch=branch-1", "register=reg-1", "page=1", "pageSize=50", "type=held_order"}));
    EXPECT_FALSE(named(*view, "zelto-imported-records-page")->isVisible());
}

// The recovery button depends on type and state together: a held order has one while recoverable
// or adopted, an audit record has none even when recoverable.
TEST_F(ImportedRecordsViewTest, EachRowSaysWhatItIsAndWhatCanBeDone)
{
    answer = {page({row("r-1", "held_order", "recoverable"), row("r-2", "held_order", "adopted"),
                    row("r-3", "held_order", "archived"), row("r-4", "audit", "recoverable"),
                    row("r-5", "mystery", "lost")}),
              200};
    // The unknown type and state of r-5 do not refuse the page; the row shows with a state of its
    // own wording.
    open();
    struct Case {
        const char* id;
        QString state;
        std::optional<QString> button;
    };
    const Case cases[] = {
        {"r-1", "Disponible", QStringLiteral("Recuperar orden")},
        {"r-2", "Recuperado", QStringLiteral("Verificar recuperación")},
        {"r-3", "Archivado", std::nullopt},
        {"r-4", "Disponible", std::nullopt},
        {"r-5", "Estado sin confirmar", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(named<QLabel>(*view, QStringLiteral("zelto-imported-record-state-") + c.id)->text(), c.state);
        auto* button = named<QAbstractButton>(*view, QStringLiteral("zelto-imported-record-recover-") + c.id);
        // A row without a recovery has no such button at all, so the lookup gives null and
        // compares as nullopt.
        EXPECT_EQ(button ? std::optional(button->text()) : std::nullopt, c.button);
        EXPECT_NE(named(*view, QStringLiteral("zelto-imported-record-date-") + c.id), nullptr);
    }
    // An unknown type is shown by its raw name, a known one by its title.
    EXPECT_EQ(View::typeTitle("mystery"), "mystery");
    EXPECT_EQ(View::typeTitle("cash_control"), "Caja");
    EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");
}

TEST_F(ImportedRecordsViewTest, ARecoveryRunsOnceReportsItsOutcomeAndReloads)
{
    answer = {page({row("r-1", "held_order", "recoverable")}), 200};
    open();
    auto* recover = named<QAbstractButton>(*view, "zelto-imported-record-recover-r-1");
    recover->click();
    // A second start while the first is suspended; `recovered` holding r-1 once proves it was
    // ignored.
    view->adopt(0);
    EXPECT_TRUE(view->state().recovering);
    EXPECT_FALSE(named(*view, "zelto-imported-records-close")->isEnabled());
    view->reject();
    EXPECT_TRUE(view->isVisible()) << "no closing while it runs";
    settle();
    EXPECT_EQ(recovered, QStringList{"r-1"});
    EXPECT_EQ(recoveries, 1);
    EXPECT_EQ(named<QLabel>(*view, "zelto-imported-records-outcome")->text(), "La orden se guardó en Órdenes en espera.");
    EXPECT_EQ(requests.size(), 2u) << "the page read again";
    // Following the link to the register calls the callback and also closes the view.
    named<QAbstractButton>(*view, "zelto-imported-records-open-register")->click();
    EXPECT_EQ(openedRegister, 1);
    EXPECT_FALSE(view->isVisible());

    recoveryFailure = true;
    // The third request overall, after the first opening and the reload that followed the
    // successful recovery. The count must stay at 3 once this recovery fails.
    open();
    ASSERT_EQ(view->state().records.size(), 1u);
    view->adopt(0);
    settle();
    EXPECT_EQ(named<QLabel>(*view, "zelto-imported-records-error")->text(), "Quembino no pudo completar la consulta.");
    EXPECT_FALSE(named(*view, "zelto-imported-records-outcome")->isVisible());
    EXPECT_EQ(requests.size(), 3u) << "a failed recovery reads nothing again";
}

// Each outcome in its own words, naming this computer as the person knows
// it.
TEST(ImportedRecordsView, EachRecoveryOutcomeIsTold)
{
    using Outcome = ZeltoImportedRecordsView::Outcome;
    struct Case {
        Outcome outcome;
        const char* told;
    };
    const Case cases[] = {
        {Outcome::active, "La orden está lista para revisar en Vender."},
        {Outcome::held, "La orden se guardó en Órdenes en espera."},
        {Outcome::alreadyRecovered, "Esta orden ya fue recuperada en este equipo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        EXPECT_EQ(ZeltoImportedRecordsView::recoveryTitle(c.outcome), QString::fromUtf8(c.told));
    }
}

// The copy wraps the record's original data in a described envelope, with keys sorted and
// two-space indentation.
TEST_F(ImportedRecordsViewTest, TheRecordCopyKeepsTheDataAsTheServiceSentIt)
{
    // The keys are deliberately out of order and 12.50 ends in a zero: the saved text must sort a,
    // b, total yet keep 12.50, which a trip through a double would shorten to 12.5.
    const JsonValue original = parseJson(std::string_view(R"({"total":12.50,"b":[1,"x",null],"a":true})"));
    answer = {page({row("r-1", "configuration", "archived", original)}), 200};
    open(false);
    auto* menu = named<QAbstractButton>(*view, "zelto-imported-record-save-r-1");
    EXPECT_EQ(static_cast<QToolButton*>(menu)->menu()->actions().size(), 1) << "no archive without the role";
    const QString path = saved(menu, "zelto-imported-record-copy");
    EXPECT_EQ(proposed, "Zelto-registro-importado.json");
    EXPECT_EQ(savedType, ZeltoReceiptFile::Type::json);
    const QByteArray bytes = *ZeltoFiles::read(path, 1 << 20);
    EXPECT_EQ(bytes, QByteArray("{\n  \"data\": {\n    \"a\": true,\n    \"b\": [\n      1,\n      \"x\",\n      null\n    ],\n"
                                "    \"total\": 12.50\n  },\n  \"format\": \"quembino-zelto-imported-record\",\n"
                                "  \"origin\": \"zelto-free-local\",\n  \"recordType\": \"configuration\",\n"
                                "  \"sourceId\": \"6F9619FF-8B86-4011-B42D-00C04FC964FF\",\n  \"version\": 1\n}"));
}

// The archive is checked for its format but written as received, never re-encoded.
TEST_F(ImportedRecordsViewTest, TheArchiveIsSavedByteForByteOrRefused)
{
    // The space before "version" is part of the test: parsing and writing the JSON again would
    // drop it and break the comparison of bytes.
    const QByteArray archive = R"({"format":"quembino-zelto-migration", "version":1,"originalSnapshot":"e30=","assets":[{}]})";
    answer = {page({row("r-1", "audit", "archived")}), 200};
    open();
    struct Case {
        const char* name;
        QByteArray body;
        bool saved;
    };
    // Each refused body differs from the accepted one in a single place, apart from the empty one;
    // the replacements work on copies.
    const Case cases[] = {
        {"as kept", archive, true},
        {"a version as a string", QByteArray(archive).replace("\"version\":1", "\"version\":\"1\""), false},
        {"an empty snapshot", QByteArray(archive).replace("e30=", ""), false},
        {"no assets", QByteArray(archive).replace(",\"assets\":[{}]", ""), false},
        {"nothing", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file an earlier case saved, so that its absence below speaks for this case
        // alone.
        QFile::remove(folder.filePath("zelto-imported-record-archive"));
        // The record list is already loaded, so from here the reply serves the archive request and
        // not a page.
        answer = {c.body, 200};
        const QString path = saved(named<QAbstractButton>(*view, "zelto-imported-record-save-r-1"),
                                   "zelto-imported-record-archive");
        EXPECT_EQ(requests.back().path, "/api/mobile/zelto/imported-records/r-1/archive");
        if (c.saved) {
            EXPECT_EQ(proposed, "Zelto-respaldo-original.json");
            EXPECT_EQ(*ZeltoFiles::read(path, 1 << 20), c.body);
            EXPECT_FALSE(named(*view, "zelto-imported-records-error")->isVisible());
        } else {
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_EQ(named<QLabel>(*view, "zelto-imported-records-error")->text(), kUnverified);
        }
    }
}

}  // namespace
