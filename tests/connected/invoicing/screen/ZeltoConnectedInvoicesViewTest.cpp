/*
 * Drives the invoice list screen over a loopback service: what each role is offered, which days
 * are loaded, how totals are written, and how an operation of unknown outcome is shown and
 * settled. Tests that need loaded data wait on the view's state before they look up widgets by
 * object name. The pending tests first lose the reply to an issue, which leaves the operation in
 * the journal, and then open windows on that same journal path, so the banner and the disabled
 * buttons come from what the journal holds.
 */
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include "InvoicesScreenFixture.h"
#include "connected/invoicing/screen/ZeltoConnectedInvoicesView.h"
#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"
#include "domain/ZeltoMoney.h"
#include "support/LayoutCheck.h"

using namespace InvoicesScreenFixture;

namespace {

// Who sees what, by the role as the account's context gives it; a role
// refused access sends nothing.
TEST_F(InvoicesViewTest, Roles)
{
    // A locked role gets the access notice in place of the screen; provider tells whether the role
    // is given the settings button.
    struct Case {
        const char* role;
        bool locked;
        bool provider;
    };
    // Both "ADMIN" and "Administrador" count as an administrator. An empty role is locked just as
    // "cajero" is, so a missing role gives no access.
    const Case cases[] = {
        {"ADMIN", false, true},        {"Administrador", false, true}, {"Supervisor", false, false},
        {"contador", false, false},    {"ventas", false, false},       {"cajero", true, false},
        {"", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        // The service's counter runs on across the roles, so a locked role is compared with the
        // count just before its window and not with zero.
        const int before = settingsReads();
        auto frame = window(QString::fromLatin1(c.role));
        frame->show();
        if (c.locked) {
            // Lets work queued by showing the window run first; without it the check that nothing
            // was sent could pass merely because nothing had had its turn yet.
            QCoreApplication::processEvents();
            EXPECT_TRUE(shown("zelto-invoice-access"));
            // For a locked role the buttons must not exist at all, which is stricter than being
            // hidden; that is why find() is used here and not shown().
            EXPECT_FALSE(find("zelto-invoice-new"));
            EXPECT_FALSE(find("zelto-invoice-settings"));
            EXPECT_EQ(settingsReads(), before) << "nothing sent";
            continue;
        }
        // Waits for the settings themselves and not for the end of loading, as only the header is
        // checked below.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->state().config.has_value(); }, 20000));
        EXPECT_FALSE(find("zelto-invoice-access"));
        EXPECT_TRUE(shown("zelto-invoice-new"));
        EXPECT_EQ(shown("zelto-invoice-settings"), c.provider);
        EXPECT_EQ(find<QLabel>("zelto-invoice-provider")->text(), QStringLiteral("Facturama"));
    }
}

// The invoices of the range, and the screen whole at 1,024 × 700.
TEST_F(InvoicesViewTest, ListsTheRange)
{
    // The test's today is 2026-03-14, so the range runs from March 1 to 14. The invoice of March 2
    // falls inside it and the one of February 27 outside, which leaves one row.
    invoicing->issueElsewhere({"branch-1", "facturama", "inv-1", {}, {}, "ZL-100", "2026-03-02T10:00:00", "Ana Pérez",
                               "PEGA800101AB1", 123456});
    invoicing->issueElsewhere({"branch-1", "facturama", "inv-2", {}, {}, "ZL-101", "2026-02-27T10:00:00", "Fuera", "XAXX010101000", 1});
    auto frame = window();
    showLoaded(*frame);
    ASSERT_EQ(view->state().rows.size(), 1u) << "only the days of this month up to today";
    auto* table = find<QTableView>("zelto-invoice-table");
    ASSERT_TRUE(table && table->isVisible());
    const QAbstractItemModel* rows = table->model();
    // A cell holds two lines in one text: folio over date, then customer over RFC.
    EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("ZL-100\n2026-03-02"));
    EXPECT_EQ(rows->index(0, 1).data().toString(), QStringLiteral("Ana Pérez\nPEGA800101AB1"));
    EXPECT_EQ(rows->index(0, 2).data().toString(), ZeltoMoney::formatted(123456));
    EXPECT_EQ(LayoutCheck::faults(*frame), QStringList());

    // A search of more than 180 units is refused before it is sent.
    find<QLineEdit>("zelto-invoice-search")->setText(QString(181, u'a'));
    // QLineEdit emits textEdited only for a user's typing and not for setText, so the signal is
    // raised by hand.
    Q_EMIT find<QLineEdit>("zelto-invoice-search")->textEdited(QString(181, u'a'));
    // Taken after the first load, so the equal count further down shows that the refused search
    // sent no list request.
    const int lists = service_().count(kListPath);
    click("zelto-invoice-apply");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    EXPECT_EQ(find<QLabel>("zelto-invoice-problem")->text(), QStringLiteral("Selecciona un intervalo válido."));
    // The row loaded earlier is gone as well: a refused search leaves the empty state, not the old
    // results under a new filter.
    EXPECT_TRUE(shown("zelto-invoice-empty"));
    EXPECT_EQ(service_().count(kListPath), lists);
    EXPECT_EQ(find<QLabel>("zelto-invoice-provider")->text(), QStringLiteral("Facturama")) << "the header keeps its provider";
}

// A "Hasta" before "Desde" refuses to load until the range is whole again;
// the same day in either order is a range.
TEST_F(InvoicesViewTest, RangeOfDays)
{
    auto frame = window();
    showLoaded(*frame);
    auto* from = find<QDateEdit>("zelto-invoice-from");
    auto* to = find<QDateEdit>("zelto-invoice-to");
    // The range starts as the first of the month up to today by the test's clock.
    EXPECT_EQ(from->date(), QDate(2026, 3, 1));
    EXPECT_EQ(to->date(), QDate(2026, 3, 14));
    // March 15 is one day past the end, so both ways of loading are switched off. Moving it back
    // to the 14th makes a range of one day, which is valid.
    from->setDate(QDate(2026, 3, 15));
    EXPECT_TRUE(shown("zelto-invoice-range-problem"));
    EXPECT_FALSE(find<QPushButton>("zelto-invoice-apply")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("zelto-invoice-refresh")->isEnabled());
    from->setDate(QDate(2026, 3, 14));
    EXPECT_FALSE(shown("zelto-invoice-range-problem"));
    EXPECT_TRUE(find<QPushButton>("zelto-invoice-refresh")->isEnabled());
}

// The total in the invoice's own currency only when it is three capitals.
TEST_F(InvoicesViewTest, Money)
{
    struct Case {
        const char* currency;
        const char* shownAs;
    };
    // Anything but three capital letters falls back to MXN instead of failing: "usd", an empty
    // text and "MXNN" are all shown as pesos.
    const Case cases[] = {{"USD", "USD"}, {"usd", "MXN"}, {"", "MXN"}, {"MXNN", "MXN"}, {"MXN", "MXN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currency);
        // The invoice is filled in directly and not read from JSON, so money() meets these
        // currencies whatever the reading would do with them.
        Summary invoice;
        invoice.totalCents.value = 123456;
        invoice.currency = QString::fromLatin1(c.currency);
        EXPECT_EQ(ZeltoConnectedInvoicesView::money(invoice),
                  ZeltoMoney::formatted(123456, QString::fromLatin1(c.shownAs), std::nullopt));
    }
    // Keeps the USD case meaningful: if both currencies were written alike, the table above could
    // not tell them apart.
    EXPECT_NE(ZeltoMoney::formatted(123456, QStringLiteral("USD"), std::nullopt), ZeltoMoney::formatted(123456));
}

// An issue whose reply was lost stays as the banner, writing stays off, and
// "Consultar resultado" settles it; a window opened afterwards on the same
// journal shows the same until then.
TEST_F(InvoicesViewTest, PendingBanner)
{
    // The service carries out the issue and only its reply is lost. The invoice therefore exists
    // there, while the program knows only that the connection failed.
    invoicing->afterIssue = Reply::drop();
    const QString folio = newFolio();
    EXPECT_EQ(issue(folio), kNoConnection);
    ASSERT_TRUE(pending());

    // Each pass destroys its window at the end, so the second one can learn of the operation only
    // from the journal. The first pass must not settle it, or the second would find nothing to
    // show.
    for (bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "first window");
        auto frame = window();
        showLoaded(*frame);
        ASSERT_TRUE(shown("zelto-invoice-pending"));
        EXPECT_EQ(find<QLabel>("zelto-invoice-pending-reference")->text(), QStringLiteral("Facturama · ") + ZeltoConnectedInvoiceSummary::readableFolio(folio));
        EXPECT_FALSE(find<QPushButton>("zelto-invoice-new")->isEnabled());
        EXPECT_FALSE(find<QPushButton>("zelto-invoice-settings")->isEnabled());
        EXPECT_FALSE(view->canWrite());
        EXPECT_EQ(LayoutCheck::faults(*frame), QStringList());
        if (!reopened)
            continue;
        click("zelto-invoice-reconcile");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().dealingWithPending; }, 20000));
        EXPECT_EQ(find<QLabel>("zelto-invoice-notice")->text(), QStringLiteral("Resultado fiscal confirmado."));
        EXPECT_FALSE(shown("zelto-invoice-pending"));
        EXPECT_TRUE(find<QPushButton>("zelto-invoice-new")->isEnabled());
        EXPECT_EQ(view->state().rows.size(), 1u) << "the issued invoice is listed";
    }
    EXPECT_FALSE(pending());
    // Settling asked for the result and did not issue again, so the service still counts one
    // invoice.
    EXPECT_EQ(issues(), 1);
}

// Another operator's pending operation: no banner, writing off, and above
// the list whose it is and who settles it.
TEST_F(InvoicesViewTest, AnotherOperatorsPending)
{
    invoicing->afterIssue = Reply::drop();
    EXPECT_EQ(issue(), kNoConnection);
    auto frame = std::make_unique<QWidget>();
    frame->resize(1024, 700);
    auto* layout = new QVBoxLayout(frame.get());
    // Built by hand because window() signs in as user-1, who started this operation. Here user-2,
    // with a role that is not an administrator's, opens the same branch and journal.
    view = new ZeltoConnectedInvoicesView(scope(), QStringLiteral("ventas"), QStringLiteral("user-2"),
                                          QStringLiteral("Beto Díaz"), *transport,
                                          QTimeZone("America/Mexico_City"), [path = journalPath()] { return Journal(path); },
                                          documents, wallClock, frame.get());
    layout->addWidget(view);
    showLoaded(*frame);
    EXPECT_FALSE(shown("zelto-invoice-pending"));
    EXPECT_EQ(find<QLabel>("zelto-invoice-problem")->text(),
              QStringLiteral("Hay una factura pendiente de confirmar de Ana Ruiz en esta sucursal. Quien la inició o un "
                             "administrador debe consultar su resultado en Facturas."));
    EXPECT_FALSE(find<QPushButton>("zelto-invoice-new")->isEnabled());
}

// Another operator's write left pending: an administrator gets the banner
// with whose it is and "Consultar resultado", which settles it; every other
// role is told whose it is and who settles it, with no banner. The screen
// stays whole at 1,024 × 700 either way.
TEST_F(InvoicesViewTest, AnotherOperatorsPendingForAnAdministrator)
{
    // A second service for user-2 over the same scope and journal path, so the windows opened
    // below as user-1 find an operation that someone else started.
    const Service beto(scope(), "user-2", QStringLiteral("Beto Díaz"), *transport, QTimeZone("America/Mexico_City"),
                       [path = journalPath()] { return Journal(path); }, wallClock);
    invoicing->afterIssue = Reply::drop();
    ZeltoConnectedInvoicePreview preview;
    const QString folio = newFolio();
    const auto draft = priced(preview, folio);
    EXPECT_EQ(said([&] { answered(beto.issue(draft, preview, Provider::facturama, false)); }), kNoConnection);
    ASSERT_TRUE(beto.pending());

    struct Case {
        const char* role;
        bool offered;
    };
    // The administrator has to come last: that pass settles the operation, and a role after it
    // would find nothing pending.
    const Case cases[] = {{"Supervisor", false}, {"ventas", false}, {"contador", false}, {"Administrador", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        auto frame = window(QString::fromLatin1(c.role));
        showLoaded(*frame);
        EXPECT_FALSE(find<QPushButton>("zelto-invoice-new")->isEnabled());
        EXPECT_EQ(LayoutCheck::faults(*frame), QStringList());
        if (!c.offered) {
            EXPECT_FALSE(shown("zelto-invoice-pending"));
            EXPECT_FALSE(shown("zelto-invoice-reconcile"));
            EXPECT_EQ(find<QLabel>("zelto-invoice-problem")->text(),
                      QStringLiteral("Hay una factura pendiente de confirmar de Beto Díaz en esta sucursal. Quien la "
                                     "inició o un administrador debe consultar su resultado en Facturas."));
            continue;
        }
        ASSERT_TRUE(shown("zelto-invoice-pending"));
        // The administrator gets the banner in place of the problem line, not both.
        EXPECT_FALSE(shown("zelto-invoice-problem"));
        // The reference names who started the operation; on one's own operation the banner leaves
        // that part out.
        EXPECT_EQ(find<QLabel>("zelto-invoice-pending-reference")->text(),
                  QStringLiteral("Facturama · ") + ZeltoConnectedInvoiceSummary::readableFolio(folio)
                      + QStringLiteral(" · iniciada por Beto Díaz"));
        // The issue whose reply was lost is already counted, so the check compares with this
        // number and not with zero.
        const int issueRequests = invoicing->issueRequests();
        click("zelto-invoice-reconcile");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().dealingWithPending; }, 20000));
        EXPECT_EQ(find<QLabel>("zelto-invoice-notice")->text(), QStringLiteral("Resultado fiscal confirmado."));
        EXPECT_FALSE(shown("zelto-invoice-pending"));
        EXPECT_TRUE(find<QPushButton>("zelto-invoice-new")->isEnabled());
        EXPECT_EQ(view->state().rows.size(), 1u) << "the invoice Beto issued is listed";
        EXPECT_EQ(invoicing->issueRequests(), issueRequests) << "nothing sent again";
        EXPECT_EQ(LayoutCheck::faults(*frame), QStringList());
    }
    EXPECT_FALSE(beto.pending());
    EXPECT_EQ(issues(), 1);
    // The journal keeps both people: user-2 as the one who started the operation and user-1, with
    // the name, as the one who settled it.
    EXPECT_EQ(Journal(journalPath()).settlements(scope()),
              (std::vector<Journal::Settlement>{{folio, "user-2", "user-1", kUserName, "completed"}}));
}

// Two quick presses of "Actualizar" send one list request.
TEST_F(InvoicesViewTest, OneLoadAtATime)
{
    auto frame = window();
    showLoaded(*frame);
    const int lists = service_().count(kListPath);
    // Both calls come before the event loop runs again, so the second finds the first still
    // loading and is dropped. The count rises by one, not two.
    view->load();
    view->load();
    EXPECT_TRUE(shown("zelto-invoice-loading"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    EXPECT_EQ(service_().count(kListPath), lists + 1);
}

}  // namespace
