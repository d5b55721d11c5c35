/*
 * Shared fixture and hand-made values for tests of the connected sale panel. The fixture shows a
 * view over a fake clock, and inputs() hands out actions that write their calls into the fixture's
 * fields and fail in the way the test has set there. Quote, reconcile and preview suspend for one
 * second on a second clock, so a test can look at the waiting state before it advances that clock.
 * The actions capture the fixture, which therefore has to outlive them.
 */
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "connected/sale/screen/ZeltoConnectedSaleView.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "support/FakeClock.h"

using namespace std::chrono_literals;

// The price defaults to 1000 cents; passing std::nullopt makes a line without a price.
inline ZeltoConnectedSaleLine line(const QString& id, int64_t quantity, std::optional<int64_t> price = 1000)
{
    ZeltoConnectedSaleLine result;
    result.id = id;
    result.name = QStringLiteral("Artículo ") + id;
    result.quantity = quantity;
    result.unitPriceCents = price;
    return result;
}

// Tax is a tenth rounded down and the subtotal takes the rest, so the two add up to the total:
// 1999 gives 199 and 1800.
inline ZeltoConnectedSaleQuoteDisplay display(int64_t total)
{
    ZeltoConnectedSaleQuoteDisplay result;
    result.id = QStringLiteral("q-1");
    result.subtotalCents = total - total / 10;
    result.taxCents = total / 10;
    result.totalCents = total;
    return result;
}

inline ZeltoConnectedCheckoutTerminalStatus terminal()
{
    ZeltoConnectedCheckoutTerminalStatus status;
    status.phase = ZeltoConnectedCheckoutTerminalPhase::pending;
    status.orderFolio = QStringLiteral("T-77");
    return status;
}

inline ZeltoConnectedSaleReceiptDisplay receipt()
{
    ZeltoConnectedSaleReceiptDisplay result;
    result.folio = QStringLiteral("F-100");
    result.totalCents = 2000;
    return result;
}

// A panel over hand-made inputs whose actions record their calls. The
// service's answers wait on their own clock, released by the test.
class SaleViewTest : public ::testing::Test {
protected:
    using View = ZeltoConnectedSaleView;
    using State = ZeltoConnectedSaleState;

    SaleViewTest() : view(nullptr, clock)
    {
        view.resize(420, 800);
        view.show();
    }

    // Starts with editing, quoting and the catalogue switched on; a test adjusts the returned
    // value before using it.
    View::Inputs inputs(std::vector<ZeltoConnectedSaleLine> lines = {})
    {
        View::Inputs in;
        in.lines = std::move(lines);
        in.canEdit = true;
        in.canQuote = true;
        in.catalogActive = true;
        in.onSetQuantity = [this](const QString& id, int64_t quantity) {
            // Recorded before the throw, so a refused change is still in the list.
            quantities.emplace_back(id, quantity);
            if (refuse)
                throw ZeltoError::invalid(*refuse);
        };
        in.onQuote = [this]() -> QCoro::Task<> {
            ++quotes;
            co_await service.sleep(1s);
            // Read after the wait, so a test can still decide the outcome while the quote is
            // pending.
            if (quoteFails)
                throw ZeltoConnectedError::unavailable();
        };
        in.onReconcile = [this]() -> QCoro::Task<> {
            ++reconciles;
            co_await service.sleep(1s);
        };
        in.onDone = [this] { ++dones; };
        in.onPreviewOrder = [this](const std::optional<QString>& customerID) -> QCoro::Task<ZeltoConnectedSaleQuoteDisplay> {
            previews.push_back(customerID);
            // The outcome is fixed before the wait: changing these fields while a preview is
            // pending affects later previews only.
            const int64_t total = previewTotal;
            const bool fails = previewFails;
            const std::exception_ptr refusal = previewRefusal;
            co_await service.sleep(1s);
            // A set refusal wins over previewFails.
            if (refusal)
                std::rethrow_exception(refusal);
            if (fails)
                throw ZeltoConnectedError::unavailable();
            co_return display(total);
        };
        return in;
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return view.findChild<T*>(name);
    }
    // isVisible() also needs the parents to be visible, which is why the constructor shows the
    // view.
    bool shown(const QString& name) const
    {
        const QWidget* widget = find(name);
        return widget && widget->isVisible();
    }
    bool enabled(const QString& name) const
    {
        const QWidget* widget = find(name);
        return widget && widget->isEnabled();
    }
    // The button must exist. Qt ignores click() on a disabled one.
    void click(const QString& name) { find<QPushButton>(name)->click(); }
    // An empty string means that the error line is not showing.
    QString failureLine() const
    {
        const auto* line = find<QLabel>(QStringLiteral("zelto-connected-sale-error"));
        return line->isVisible() ? line->text() : QString();
    }
    // A dialog is a window of its own, so it is looked up among the application's top-level
    // widgets; null when no visible one has the name.
    QDialog* openDialog(const QString& name) const
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == name && window->isVisible())
                return qobject_cast<QDialog*>(window);
        return nullptr;
    }

    // Both clocks are declared before the view, so they are built before it and destroyed after
    // it.
    FakeClock clock;
    FakeClock service;
    View view;
    std::vector<std::pair<QString, int64_t>> quantities;
    std::optional<QString> refuse;
    int quotes = 0;
    bool quoteFails = false;
    int reconciles = 0;
    int dones = 0;
    std::vector<std::optional<QString>> previews;
    int64_t previewTotal = 11600;
    bool previewFails = false;
    // Thrown by the previews in place of their answer.
    std::exception_ptr previewRefusal;
};
