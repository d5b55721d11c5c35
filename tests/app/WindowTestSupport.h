#pragma once

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include "app/AppTestSupport.h"
#include "app/ZeltoWindow.h"
#include "domain/ZeltoTotals.h"
#include "local/engine/LocalTestSupport.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalPrinter.h"

// A local register window over a real register in a temporary folder, shown
// offscreen, and the ways a cashier reaches its controls.
class WindowFixture : public LocalTest::Fixture {
protected:
    ZeltoMemorySettingsStore settings;
    ZeltoThermalPrinter printer{settings};
    std::shared_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoWindow> window;
    // The program's test switch, for windows opened after it is set.
    bool uiTesting = false;
    int switches = 0;
    int connects = 0;
    int m_opened = 0;

    void openWindow(std::shared_ptr<ZeltoDemoRegister> opened, bool offersConnected = true)
    {
        store = std::move(opened);
        ZeltoWindow::Action onConnected;
        if (offersConnected)
            onConnected = [this] { ++connects; };
        window = std::make_unique<ZeltoWindow>(store, settings, printer, uiTesting, [this] { ++switches; }, onConnected);
        window->resize(1280, 800);
        window->show();
        drainEvents();
    }
    // Each window of one test on a database of its own.
    void openDemoWindow(ZeltoDemoState state, bool offersConnected = true)
    {
        const QString name = QStringLiteral("demo-%1.sqlite3").arg(++m_opened);
        openWindow(std::shared_ptr<ZeltoDemoRegister>(openDemo(std::move(state), name)), offersConnected);
    }

    void TearDown() override
    {
        window.reset();
        drainEvents();
    }

    // Records a cash sale of the current order after adding `quantity` of
    // `productID` to it.
    ZeltoSale sell(const QString& productID, int64_t quantity = 1)
    {
        store->add(productID, quantity);
        const ZeltoOrder order = store->state().order;
        return store->complete(order, LocalTest::cash(ZeltoTotals(order).totalCents()));
    }

    // Makes every later change of the window's register fail the way a
    // change made by another instance of the program does.
    void changeBehindTheWindowsBack()
    {
        ZeltoDemoRegister other(store->repository(), std::nullopt, std::nullopt, ZeltoDemoRegister::Authorize{}, clock);
        other.changeDemoOperator(other.demoOperatorRole() == ZeltoDemoOperatorRole::staff
                                     ? ZeltoDemoOperatorRole::admin
                                     : ZeltoDemoOperatorRole::staff);
    }

    template <class T = QWidget>
    T* named(const char* name) const
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void click(const char* name)
    {
        auto* button = named<QAbstractButton>(name);
        ASSERT_NE(button, nullptr);
        button->click();
        drainEvents();
    }

    // A visible button of `root` with this text (or spoken label).
    static QAbstractButton* buttonLabelled(const QWidget& root, const QString& label)
    {
        for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
            if (button->isVisibleTo(root.window()) &&
                (button->text() == label || button->accessibleName() == label))
                return button;
        return nullptr;
    }

    // Presses the catalog tile's "Agregar" of a product (the tiles are drawn
    // anew after each change, so it is looked up every time).
    void addFromCatalog(const QString& productName)
    {
        QAbstractButton* add = buttonLabelled(*window, QStringLiteral("Agregar ") + productName);
        ASSERT_NE(add, nullptr) << productName.toStdString();
        add->click();
        drainEvents();
    }

    // The failure alert while it is up.
    QMessageBox* failureAlert() const
    {
        for (QMessageBox* box : window->findChildren<QMessageBox*>(QStringLiteral("zelto-local-failure")))
            if (box->isVisible())
                return box;
        return nullptr;
    }

    // The operator menu's entries as the menu shows them when opened.
    QStringList operatorEntries()
    {
        auto* menu = window->findChild<QMenu*>(QStringLiteral("zelto-operator-menu"));
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return {};
        Q_EMIT menu->aboutToShow();
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return entries;
    }

    QAction* operatorEntry(const QString& text)
    {
        auto* menu = window->findChild<QMenu*>(QStringLiteral("zelto-operator-menu"));
        Q_EMIT menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
};
