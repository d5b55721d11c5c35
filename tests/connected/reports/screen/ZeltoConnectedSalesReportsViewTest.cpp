/*
 * Shows the sales reports screen over replies kept in the fixture and checks the overview, the
 * export and its endings. make() wires the screen's inputs to lambdas that read the fixture's
 * fields when they are called, so a test can change the operator, the pages or the chosen path
 * even after the screen exists. The lambdas also record what was asked of them, and the tests
 * compare that record with the screen's state and with the file on disk. An export goes through
 * the pages first, then the save panel, then the file.
 */
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "connected/reports/screen/ZeltoConnectedSalesReportsView.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoMoney.h"
#include "platform/JsonValue.h"
#include "support/FakeClock.h"
#include "support/LayoutCheck.h"

namespace {

// The same ids are written out in owner() and in both replies; they have to be changed together.
const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
const QTimeZone kMexicoCity("America/Mexico_City");

// Only the user varies. The company, branch, register and device stay the same, so a change to
// "user-2" is purely a change of operator.
ZeltoConnectedOwner owner(const QString& user)
{
    return {{user, "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};
}

// The trend is pasted in as a bare JSON number and is a fraction: -0.05 is shown as -5.0%. The
// period from 06:00Z to 06:00Z is the day of 14 March in Mexico City, six hours behind UTC.
QByteArray overviewReply(const char* currency = "MXN", const char* revenuePct = "-0.05", bool sensitive = true)
{
    return QByteArray(R"({"data":{"period":{"fromUtc":"2026-03-14T06:00:00Z","toUtc":"2026-03-15T06:00:00Z"},)"
                      R"("metrics":{"paidOrders":1250,"revenueCents":4500,"avgTicketCents":1500,"receivablesCents":200},)"
                      R"("trends":{"revenuePct":)")
           + revenuePct
           + R"(},"topProducts":[]},"meta":{"tenantId":"tenant-1","branchDocumentId":"branch-1",)"
             R"("timezone":"America/Mexico_City","locale":"es_MX","currencyCode":")"
           + currency + R"(","permissions":{"canViewSensitiveData":)" + (sensitive ? "true" : "false")
           + R"(},"sectionErrors":[]}})";
}

// Page `page` of a report of `pages` pages with one order each.
QByteArray reportPage(const ZeltoConnectedReportFilters& filters, int64_t page, int64_t pages)
{
    // No pages means no rows at all. Otherwise the page number makes each order's id and folio
    // unique, so no page repeats an order of another.
    const JsonValue::Array rows =
        pages == 0 ? JsonValue::Array{}
                   : JsonValue::Array{parseJson(QStringLiteral(
                                                    R"({"documentId":"d%1","orderNumber":"A-%1","date":"2026-03-14T17:00:00Z",)"
                                                    R"("status":"completed","customerName":"","totalCents":100,"paymentMethods":[],"imported":false})")
                                                    .arg(page)
                                                    .toUtf8())};
    // The filters of the request are echoed back, so the snapshot agrees with whatever days or
    // search the screen sent.
    const JsonValue snapshot(JsonValue::Object{{"version", int64_t(1)},
                                               {"tenantId", "tenant-1"},
                                               {"branchDocumentId", "branch-1"},
                                               {"fromDay", filters.range.fromDay},
                                               {"toDay", filters.range.toDay},
                                               {"status", rawValue(filters.status)},
                                               {"paymentMethod", rawValue(filters.paymentMethod)},
                                               {"query", filters.query},
                                               {"asOf", "2026-03-14T18:00:00.000Z"},
                                               {"timezone", "America/Mexico_City"},
                                               {"currency", "MXN"},
                                               {"locale", "es_MX"}});
    // With one order per page the number of pages is also the total, which is why two pages are
    // reported as two exported sales.
    const JsonValue pagination(
        JsonValue::Object{{"page", page}, {"pageSize", int64_t(100)}, {"pageCount", pages}, {"total", pages}});
    return writeJsonBytes(JsonValue(JsonValue::Object{
        {"data", JsonValue(rows)},
        {"meta", JsonValue(JsonValue::Object{{"pagination", pagination}, {"report", snapshot}})}}));
}

// The screen over answers kept in memory, at 1024 × 700.
class ReportsViewTest : public ::testing::Test {
public:
    // The lambdas hold a pointer to the fixture. The views are locals of the tests and are
    // destroyed before it, so that pointer stays good for as long as a view can call them.
    std::unique_ptr<ZeltoConnectedSalesReportsView> make()
    {
        ZeltoConnectedSalesReportsView::Inputs inputs;
        inputs.scope = kScope;
        inputs.timeZone = QStringLiteral("America/Mexico_City");
        // Asked again during an export, which is how a change of operator, or a failure to tell
        // who it is, comes to light midway.
        inputs.currentOwner = [this] {
            if (ownerFails)
                throw ZeltoConnectedError::unavailable();
            return current;
        };
        inputs.loadOverview = [this](ZeltoConnectedReportRange range, ZeltoCancelToken) -> QCoro::Task<QByteArray> {
            overviewRanges.push_back(range);
            co_return overview;
        };
        inputs.loadPage = [this](ZeltoConnectedReportFilters filters, int64_t page, std::optional<QString>,
                                 ZeltoCancelToken cancel) -> QCoro::Task<QByteArray> {
            // Noted before the page can be held, so a test can wait for the request itself and not
            // for its reply.
            asked.push_back(page);
            // Pages count from 1, so the default of 0 holds none.
            if (page == holdPage) {
                // Waits on the cancellation signal of the token the screen passed in, so the page
                // stays open until the screen cancels the export.
                auto waiting = cancel.waitFor(cancel.notifier(), &ZeltoCancelNotifier::cancelled);
                co_await waiting;
            }
            // Runs just before the reply is handed back, so a change made here is in place when
            // the screen receives the page.
            if (afterPage)
                afterPage(page);
            co_return reportPage(filters, page, pages);
        };
        // Takes the place of the save panel. The hook runs while the panel counts as open, before
        // the path is returned; an empty result stands for a dismissed panel.
        inputs.chooseExportPath = [this](QWidget*, const QString& name) -> std::optional<QString> {
            proposed << name;
            if (whileChoosing)
                whileChoosing();
            return chosen;
        };
        auto view = std::make_unique<ZeltoConnectedSalesReportsView>(std::move(inputs), clock);
        view->resize(1024, 700);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    QPushButton* button(ZeltoConnectedSalesReportsView& view, const char* name)
    {
        return view.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // 14 March 2026, 12:00 in Mexico City.
    FakeClock clock;
    QTemporaryDir folder;
    ZeltoConnectedOwner current = owner("user-1");
    bool ownerFails = false;
    // Read at each load, so a test that wants another reply assigns it before calling make().
    QByteArray overview = overviewReply();
    std::vector<ZeltoConnectedReportRange> overviewRanges;
    int64_t pages = 1;
    int64_t holdPage = 0;
    std::vector<int64_t> asked;
    std::function<void(int64_t)> afterPage;
    std::function<void()> whileChoosing;
    // Built from the folder, which is declared earlier and so is initialized first; moving this
    // above it would use an object not yet constructed.
    std::optional<QString> chosen = folder.filePath(QStringLiteral("ventas.csv"));
    QStringList proposed;
};

TEST_F(ReportsViewTest, TheOverviewOfTheDaysPicked)
{
    auto view = make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 5000));
    ASSERT_EQ(overviewRanges.size(), 1u);
    // Nothing was picked, so the range comes from the clock: the same day at both ends.
    EXPECT_EQ(overviewRanges[0], (ZeltoConnectedReportRange{"2026-03-14", "2026-03-14"}));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("zelto-connected-sales-trend"))->text(),
              QStringLiteral("Ingresos -5.0% frente al período anterior"));
    // The 1250 paid orders of the reply, with a thousands separator.
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("zelto-connected-sales-metric-1"))->text(), QStringLiteral("1,250"));
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());

    // The same day again loads nothing; another day loads once.
    view->setDays(QDate(2026, 3, 14), QDate(2026, 3, 14));
    EXPECT_EQ(overviewRanges.size(), 1u);
    // Set through the date field and not through setDays(), so this also covers the way from the
    // widget to a new load.
    view->findChild<QDateEdit*>(QStringLiteral("zelto-connected-sales-reports-from"))->setDate(QDate(2026, 3, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 5000));
    ASSERT_EQ(overviewRanges.size(), 2u);
    EXPECT_EQ(overviewRanges[1], (ZeltoConnectedReportRange{"2026-03-01", "2026-03-14"}));

    // A start after the end: the range message, nothing asked, no refresh.
    view->setDays(QDate(2026, 3, 14), QDate(2026, 3, 13));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("zelto-connected-sales-reports-range"))->isVisible());
    EXPECT_FALSE(button(*view, "zelto-connected-sales-reports-refresh")->isEnabled());
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("zelto-connected-sales-export"))->isVisible());
    // The reversed range must not have reached the loader: the count stays where the previous
    // change left it.
    EXPECT_EQ(overviewRanges.size(), 2u);
}

TEST_F(ReportsViewTest, AmountsFallBackToPesosForACodeThatIsNotThreeCapitals)
{
    // Each code breaks a different part of the rule: lower case, four letters, and a digit in
    // third place.
    for (const char* code : {"mxn", "MXNN", "US1"}) {
        SCOPED_TRACE(code);
        overview = overviewReply(code);
        auto view = make();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 5000));
        // The fallback is the plain peso format of the reply's 4500 cents, so the expected text
        // comes from the same formatter and not from a literal.
        EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("zelto-connected-sales-metric-0"))->text(),
                  ZeltoMoney::formatted(4500));
    }
    // The code is good again here; what changes is the permission, and the locked notice has to
    // show.
    overview = overviewReply("MXN", "0.125", false);
    auto locked = make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !locked->state().loading; }, 5000));
    EXPECT_TRUE(locked->findChild<QWidget*>(QStringLiteral("zelto-connected-sales-reports-locked"))->isVisible());
}

TEST_F(ReportsViewTest, EveryEndingOfAnExport)
{
    const QString changed = ZeltoConnectedError::scopeChanged().description();
    // One way for an export to end. The arrange step changes the fixture after the overview has
    // loaded; an empty message means that the export ends without telling the operator anything.
    struct Case {
        const char* name;
        QString query;
        int64_t pages;
        bool dismiss;
        std::function<void(ReportsViewTest&)> arrange;
        std::optional<QString> message;
        bool written;
    };
    // 200 and 201 units lie on both sides of the search limit, and the accepted one has to write
    // its file. The operator changes at two moments, between pages and while the panel is open;
    // both end with the same message and no file.
    const std::vector<Case> cases = {
        {"written", QString(), 2, false, {}, QStringLiteral("Ventas exportadas: 2."), true},
        {"a search of 201 units", QString(201, u'x'), 1, false, {}, QStringLiteral("Reduce la búsqueda a 200 caracteres."),
         false},
        {"a search of 200 units", QString(200, u'x'), 1, false, {}, QStringLiteral("Ventas exportadas: 1."), true},
        {"no orders", QString(), 0, false, {}, QStringLiteral("No hay ventas con estos filtros."), false},
        {"the panel dismissed", QString(), 1, true, {}, std::nullopt, false},
        {"another operator after page 1", QString(), 2, false,
         [](ReportsViewTest& test) {
             test.afterPage = [&test](int64_t page) {
                 if (page == 1)
                     test.current = owner("user-2");
             };
         },
         changed, false},
        {"another operator while the panel is open", QString(), 1, false,
         [](ReportsViewTest& test) { test.whileChoosing = [&test] { test.current = owner("user-2"); }; }, changed, false},
        {"the operator cannot be told", QString(), 1, false, [](ReportsViewTest& test) { test.ownerFails = true; },
         ZeltoConnectedError::unavailable().description(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the owner, the hooks and the records of the previous
        // case are put back first. A hook left in place would switch the operator in the next case
        // too.
        current = owner("user-1");
        ownerFails = false;
        afterPage = nullptr;
        whileChoosing = nullptr;
        asked.clear();
        proposed.clear();
        pages = c.pages;
        chosen = c.dismiss ? std::nullopt : std::optional<QString>(folder.filePath(QStringLiteral("ventas.csv")));
        // A file left by an earlier case would otherwise be taken for one written by this one.
        QFile::remove(folder.filePath(QStringLiteral("ventas.csv")));
        auto view = make();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 5000));
        // Done only after the overview has loaded, so that a failing owner meets the export and
        // not the first load.
        if (c.arrange)
            c.arrange(*this);
        auto* query = view->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sales-export-query"));
        query->setText(c.query);
        // setText() does not emit textEdited, which Qt reserves for typing, so the signal is sent
        // by hand to let the screen take the search.
        Q_EMIT query->textEdited(c.query);
        button(*view, "zelto-connected-sales-export")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().exporting; }, 5000));
        EXPECT_EQ(view->state().exportMessage, c.message);
        EXPECT_EQ(QFile::exists(folder.filePath(QStringLiteral("ventas.csv"))), c.written);
        // Whatever the ending, the progress is cleared and the button is ready for another try.
        EXPECT_EQ(view->state().exportProgress, std::nullopt);
        EXPECT_TRUE(button(*view, "zelto-connected-sales-export")->isEnabled());
        if (c.query.size() > 200) {
            EXPECT_TRUE(asked.empty()) << "nothing asked for a refused search";
        }
        if (c.pages == 0) {
            // The panel comes after the pages, so an export that finds nothing ends before a file
            // name is proposed.
            EXPECT_TRUE(proposed.isEmpty()) << "no panel for an empty report";
        }
    }
}

TEST_F(ReportsViewTest, CancellingWhilePageSevenIsAwaitedWritesNothing)
{
    // Page 7 of 9 is held, so the export stops with six pages accepted and three still to come.
    pages = 9;
    holdPage = 7;
    auto view = make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 5000));
    button(*view, "zelto-connected-sales-export")->click();
    // The seventh request has been made but not answered, which is the moment to cancel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 7; }, 5000));
    EXPECT_TRUE(view->state().exporting);
    // Six pages of one order each have been accepted out of a total of nine; the held page does
    // not count yet.
    EXPECT_EQ(view->state().exportProgress, QStringLiteral("6 de 9 órdenes"));
    // The days are locked while an export runs and open again once it has ended, as checked
    // further down.
    EXPECT_FALSE(view->findChild<QDateEdit*>(QStringLiteral("zelto-connected-sales-reports-from"))->isEnabled());
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
    button(*view, "zelto-connected-sales-export-cancel")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().exporting; }, 5000));
    // Cancelling is the operator's own choice, so it leaves no message, unlike the endings that
    // fail.
    EXPECT_EQ(view->state().exportMessage, std::nullopt);
    EXPECT_TRUE(proposed.isEmpty());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("ventas.csv"))));
    EXPECT_TRUE(view->findChild<QDateEdit*>(QStringLiteral("zelto-connected-sales-reports-from"))->isEnabled());

    // Leaving the screen during an export ends it the same way.
    auto leaving = make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !leaving->state().loading; }, 5000));
    // Cleared so that the count of seven belongs to this second export and not to the cancelled
    // one.
    asked.clear();
    button(*leaving, "zelto-connected-sales-export")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 7; }, 5000));
    // Destroys the screen while page 7 is still awaited. The events processed next give anything
    // left of the export the chance to run before the checks.
    leaving.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(proposed.isEmpty());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("ventas.csv"))));
}

}  // namespace
