/*
 * Sets up the table-service view for tests, with its requests answered by an in-memory floor
 * instead of a network. SetUp opens two tables, show() builds the view from inputs(), and the
 * helpers then act on its widgets by object name and let the event loop run so the result can be
 * checked. Requests of the view go through answerLater, which may first sleep on the fake clock;
 * such a request ends only when the test calls advance(). What the view hands to checkout is
 * collected in handedOff.
 */
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"
#include "connected/session/ConnectedTestSupport.h"
#include "domain/ZeltoError.h"
#include "support/FakeClock.h"
#include "../ServeSamples.h"
#include "support/FakeServiceTables.h"

// "Mesas de Vivid" over the table floor on the fake clock: a request may be
// made to wait on that clock (`delays` by call), and is answered from the
// floor as it is when the wait ends.
class ServeViewTest : public ::testing::Test {
protected:
    using View = ZeltoConnectedServeView;

    void SetUp() override
    {
        floor.open("acc-4", "Mesa 4", {{4000, 1}, {3500, 2}, {2500, std::nullopt}});
        floor.open("acc-7", "Mesa 7", {{1000, std::nullopt}});
    }

    // The path and body are taken by value so that they live in the coroutine while it sleeps; a
    // reference could dangle by the time the wait ends.
    static QCoro::Task<QByteArray> answerLater(ServeViewTest* test, QString path, QByteArray body)
    {
        // The last part of the path is the key into delays: "/api/mobile/tax/quote" is looked up
        // as "quote". A missing or zero entry answers without sleeping.
        const QString call = path.section(u'/', -1);
        if (const auto wait = test->delays.find(call); wait != test->delays.end() && wait->second.count() > 0)
            co_await test->clock.sleep(wait->second);
        const auto [status, reply] = test->floor.answer(path, parseJson(body));
        // Any status but 200 reaches the view as an exception and the reply's body is dropped.
        if (status != 200)
            throw ZeltoConnectedError::status(status);
        co_return writeJsonBytes(reply);
    }
    static QCoro::Task<std::vector<ZeltoConnectedProduct>> products(ServeViewTest* test)
    {
        co_return ServeSamples::catalogOf(test->floor);
    }

    static QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>> found()
    {
        co_return std::vector<ZeltoConnectedCheckoutCustomer>{{"cus-1", "Ana", false, 0, 0}};
    }

    View::Inputs inputs()
    {
        View::Inputs in;
        in.scope = {"tenant-1", "tenant-doc-1", "branch-1", QStringLiteral("reg-1")};
        in.branchName = "Centro";
        in.request = [this](QString path, QByteArray body) { return answerLater(this, path, body); };
        in.loadProducts = [this] { return products(this); };
        in.quoteServe = [this](QByteArray body) { return answerLater(this, "/api/mobile/tax/quote", body); };
        // The refusal is thrown before the record is made, so handedOff holds only the checkouts
        // that were accepted.
        in.onCheckout = [this](const ZeltoConnectedServePrepared& prepared) {
            if (refuseCheckout)
                throw ZeltoError::invalid(*refuseCheckout);
            handedOff.push_back(prepared);
        };
        // Reads the member at each call, so a test can change active while the view is open.
        in.isActive = [this] { return active; };
        in.searchCustomers = [](QString) { return found(); };
        return in;
    }

    // A second call replaces the view but keeps the floor and the clock, which lets a test reopen
    // it, with an account to resume if given, on the state left behind.
    View& show(std::optional<QString> resume = std::nullopt)
    {
        View::Inputs in = inputs();
        in.resumeAccountID = resume;
        view = std::make_unique<View>(std::move(in), clock, nullptr);
        view->resize(1024, 700);
        view->move(0, 0);
        view->show();
        QApplication::processEvents();
        return *view;
    }

    // Null when no child has that name and type. Hidden children are found as well, so visibility
    // needs its own check.
    template <class T = QWidget>
    T* find(const QString& name) const
    {
        return view->findChild<T*>(name);
    }

    // The button must be visible and enabled first, because QPushButton::click() silently does
    // nothing on a disabled one. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    void click(const QString& name)
    {
        auto* button = find<QPushButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        ASSERT_TRUE(button->isVisible() && button->isEnabled())
            << name.toStdString() << " visible " << button->isVisible() << " enabled " << button->isEnabled()
            << " shown " << button->isVisibleTo(view.get());
        button->click();
        QApplication::processEvents();
    }

    void type(const QString& name, const QString& text)
    {
        auto* field = find<QLineEdit>(name);
        ASSERT_TRUE(field && field->isVisible()) << name.toStdString();
        // Inserting over the selection replaces the old text and, unlike setText, applies the
        // field's validator.
        field->selectAll();
        field->insert(text);
        QApplication::processEvents();
    }

    // The pre-check asked for with `options`, once shown: the texts of its
    // lines, which name the table's "Platillo"s.
    QStringList precheckLines(const View::Options& options)
    {
        view->setOptions(options);
        view->requestPreview();
        // The clock is not moved here, so the preview has to arrive without a delay.
        EXPECT_TRUE(view->state().preview) << view->state().previewError.value_or(QString()).toStdString();
        QApplication::processEvents();
        QStringList lines;
        for (QLabel* label : find<QWidget>("zelto-connected-serve-precheck-result")->findChildren<QLabel*>())
            if (label->text().contains("Platillo"))
                lines << label->text();
        return lines;
    }

    // Moves the clock; widgets a redraw made show once the loop turns.
    void advance(std::chrono::milliseconds duration)
    {
        clock.advance(duration);
        QApplication::processEvents();
    }

    // Picks the table from the list, as a click on its row.
    void pick(const QString& accountID)
    {
        auto* list = find<QListWidget>("zelto-connected-serve-list");
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString() == accountID) {
                list->setCurrentRow(i);
                // Selecting a row from code does not emit itemClicked, so the signal is sent by
                // hand.
                Q_EMIT list->itemClicked(list->item(i));
            }
        QApplication::processEvents();
    }

    FakeClock clock;
    FakeServiceTables floor;
    std::map<QString, std::chrono::milliseconds> delays;
    bool active = true;
    std::optional<QString> refuseCheckout;
    std::vector<ZeltoConnectedServePrepared> handedOff;
    // Declared last and so destroyed first, while the clock, the floor and the members its
    // callbacks use still exist.
    std::unique_ptr<View> view;
};
