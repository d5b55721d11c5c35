#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "support/LayoutCheck.h"
#include "support/tickets/ZeltoSupportTicketsView.h"
#include "support/tickets/wire/SupportServiceFixture.h"

// The tickets screen over the real account at the loopback service, shown
// at 1024 × 700.
class TicketsScreenTest : public SupportServiceTest {
protected:
    void TearDown() override
    {
        view.reset();
        SupportServiceTest::TearDown();
    }

    ZeltoSupportTicketsView::Inputs inputs()
    {
        return {client(), [this] { return std::optional(pending()); }, [this](const QUrl& url) { opened.append(url); },
                [this](QWidget*) { return chosenFile; }, [this] { return branchZone; }};
    }
    void show(bool active = true)
    {
        view = std::make_unique<ZeltoSupportTicketsView>(inputs(), active);
        view->resize(1024, 700);
        view->show();
    }
    template <class T = QWidget>
    T* find(const QString& name) const
    {
        // Pieces a screen rebuilt leave it as hidden windows until deleted.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!window->isVisible())
                continue;
            else if (T* found = window->objectName() == name ? qobject_cast<T*>(window) : window->findChild<T*>(name))
                return found;
        return nullptr;
    }
    // Clicks the button once it is shown and enabled: a row added to a
    // shown screen is shown on the next turn of the event loop.
    void click(const QString& name)
    {
        QAbstractButton* button = nullptr;
        const bool ready = QTest::qWaitFor([&] {
            button = find<QAbstractButton>(name);
            return button && button->isVisible() && button->isEnabled();
        }, 5000);
        ASSERT_TRUE(ready) << name.toStdString();
        button->click();
    }
    bool showing(const QString& name) const
    {
        QWidget* widget = find(name);
        return widget && widget->isVisible();
    }
    bool settled() { return QTest::qWaitFor([&] { return !showing("zelto-support-tickets-loading"); }, 20000); }
    // The list's first ticket opened, its reply box on screen: the list's
    // rows, or null (with the step that failed reported).
    QListView* openFirstTicket()
    {
        show();
        click("zelto-support-tickets-tab-list");
        if (!settled()) {
            ADD_FAILURE() << "the list did not load";
            return nullptr;
        }
        auto* rows = find<QListView>("zelto-support-tickets-list-rows");
        Q_EMIT rows->clicked(rows->model()->index(0, 0));
        if (!QTest::qWaitFor([&] { return showing("zelto-support-conversation-send"); }, 20000)) {
            ADD_FAILURE() << "the conversation did not open";
            return nullptr;
        }
        return rows;
    }
    int reads(const QString& path) const { return service.count(path); }

    std::unique_ptr<ZeltoSupportTicketsView> view;
    std::optional<QString> chosenFile;
    // Not this computer's zone in any test run.
    QTimeZone branchZone{QByteArrayLiteral("America/Tijuana")};
};
