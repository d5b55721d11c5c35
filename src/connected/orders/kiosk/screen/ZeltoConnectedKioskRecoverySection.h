#pragma once

#include <functional>
#include <optional>
#include <variant>

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/orders/kiosk/ZeltoConnectedKioskReview.h"
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

// "Cobros de Zuzud iniciados en este equipo": the kiosk charge of this
// register whose outcome is still open, with what is known of its payment
// and a way back to the register, where the sale's own recovery settles it.
// It reads twice (the journal before and after the kiosk order's read) and
// shows only what both readings agree on; it writes nothing.
class ZeltoConnectedKioskRecoverySection final : public QWidget {
    Q_OBJECT
public:
    struct Source {
        // The window that built the section still has this session.
        std::function<bool()> isCurrent;
        std::function<ZeltoConnectedOwner()> owner;
        std::function<QCoro::Task<std::optional<ZeltoConnectedKioskOrder>>(ZeltoConnectedKioskWire::Selection)> readKiosk;
        // Brings the register window forward on its register section.
        std::function<void()> openRegister;
        std::function<ZeltoConnectedSaleJournal()> journal;
    };

    struct Loading {
        bool operator==(const Loading&) const = default;
    };
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    struct Issue {
        QString message;
        bool operator==(const Issue&) const = default;
    };
    struct Review {
        ZeltoConnectedKioskReview review;
        std::optional<QString> folio;
        bool operator==(const Review&) const = default;
    };
    using State = std::variant<Issue, Review, Loading, Empty>;

    explicit ZeltoConnectedKioskRecoverySection(Source source, QWidget* parent = nullptr);

    const State& state() const { return m_state; }
    // Reads again: "Actualizar revisión".
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> run(uint64_t generation);
    void setState(State state);

    Source m_source;
    State m_state = Loading{};
    uint64_t m_refreshID = 0;
    QStackedWidget* m_content = nullptr;
    QWidget* m_summary = nullptr;
    QLabel* m_message = nullptr;
};
