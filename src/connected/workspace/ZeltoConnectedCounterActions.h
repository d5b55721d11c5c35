#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

class QGridLayout;
class QPushButton;
class ZeltoConnectedSaleModel;

// The row under the catalog with the other ways an order reaches the
// register: an article outside the catalog, an article by its quick
// number, a restaurant table and a kiosk order. The whole row rests while
// the account runs an action.
class ZeltoConnectedCounterActions final : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    struct Inputs {
        bool accountBusy = false;
        bool canEdit = false;
        bool quoteOnly = false;
        bool operator==(const Inputs&) const = default;
    };
    struct Actions {
        Action quickProduct;
        Action quickNumber;
        Action serve;
        Action kiosk;
    };

    // Whether a table portion may go to checkout now: from an empty
    // counter, or replacing the open portion of a table.
    static bool offersServeCheckout(const ZeltoConnectedSaleModel& sale);
    // Whether a kiosk order may be reserved for this counter now.
    static bool offersKioskClaim(const ZeltoConnectedSaleModel& sale);

    explicit ZeltoConnectedCounterActions(Actions actions, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* button(const QString& text, const QString& id, const Action& action);
    int columnsFitting(int width) const;
    void arrange(int columns);

    QGridLayout* m_grid = nullptr;
    std::vector<QPushButton*> m_buttons;
    int m_columns = 0;

    QPushButton* m_quickProduct = nullptr;
    QPushButton* m_quickNumber = nullptr;
};
