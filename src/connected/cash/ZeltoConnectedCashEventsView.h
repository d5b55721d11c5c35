#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include "connected/cash/ZeltoConnectedCashEvent.h"

class QScrollArea;
class QVBoxLayout;

// A shift's audit trail, one card per event in the order given: what it
// was, who did it and when, its amount and reference. With `choose` every
// card also offers "Seleccionar evento". Inside a scroll area the cards are
// built as they come near its visible part, so that a long trail opens as
// fast as a short one.
class ZeltoConnectedCashEventsView final : public QWidget {
    Q_OBJECT

public:
    using Choose = std::function<void(const ZeltoConnectedCashEvent&)>;

    // `zone` is the branch's, in which the events' times are shown.
    ZeltoConnectedCashEventsView(std::vector<ZeltoConnectedCashEvent> events, Choose choose, QTimeZone zone,
                                 QWidget* parent = nullptr);

    // "Apertura", "Retiro", "Cierre ajustado", … "Evento de caja".
    static QString title(const ZeltoConnectedCashEvent& event);
    // The amount the card shows: the movement's, else the adjusted count,
    // the count, the counted total or the opening fund; nothing without any.
    static std::optional<int64_t> amount(const ZeltoConnectedCashEvent& event);

    // Cards built so far.
    int builtCards() const { return m_built; }
    // Builds every remaining card.
    void buildAll();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void fill();
    void buildDownTo(int bottom);
    QWidget* card(const ZeltoConnectedCashEvent& event);

    std::vector<ZeltoConnectedCashEvent> m_events;
    Choose m_choose;
    QTimeZone m_zone;
    QVBoxLayout* m_column;
    QPointer<QScrollArea> m_area;
    int m_built = 0;
    int m_builtHeight = 0;
    bool m_filling = false;
    bool m_aheadWanted = false;
    bool m_aheadQueued = false;
};
