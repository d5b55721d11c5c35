/*
 * Shows a list of events as cards and, inside a scroll area, builds them in step with scrolling.
 * follow() finds the area on show and ties its resizes and scroll changes to fill(), which builds
 * down to the visible bottom and asks for a repaint; paintEvent() then queues one more screen for
 * after that frame. Without an area, fill() builds the whole list at once. m_built is both the
 * count of finished cards and the index of the next event, and m_builtHeight estimates how far
 * down they reach.
 */
#include "connected/cash/ZeltoConnectedCashEventsView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "connected/cash/ZeltoConnectedCashMovement.h"
#include "connected/session/ZeltoConnectedRole.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

namespace {

constexpr int kEventsSpacing = 10;

// An event's card: its lines on a rounded, lightly tinted background,
// painted here (a style sheet per card would polish every line of it).
class Card final : public QFrame {
public:
    explicit Card(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Mid grey at 46 of 255, about 18 % opacity, tints a light or a dark background alike.
        painter.setBrush(QColor(128, 128, 128, 46));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace

ZeltoConnectedCashEventsView::ZeltoConnectedCashEventsView(std::vector<ZeltoConnectedCashEvent> events, Choose choose,
                                                           QTimeZone zone, QWidget* parent)
    : QWidget(parent), m_events(std::move(events)), m_choose(std::move(choose)), m_zone(std::move(zone))
{
    setObjectName(QStringLiteral("zelto-connected-cash-events"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kEventsSpacing);
    if (m_events.empty()) {
        QWidget* empty = emptyState(QStringLiteral("Sin eventos de auditoría"), QString(), nullptr, this);
        empty->setMinimumHeight(150);
        m_column->addWidget(empty);
    }
    // The stretch stays last: cards are inserted at index m_built, which is always in front of it,
    // and it takes up the space below them.
    m_column->addStretch(1);
}

// Movements are named by their kind, the other types by the table. An unknown movement type still
// reads as a movement, and an unknown event type falls to the general title, so a card never lacks
// a heading.
QString ZeltoConnectedCashEventsView::title(const ZeltoConnectedCashEvent& event)
{
    const QString& type = event.eventType;
    if (type == QLatin1String("movement_created")) {
        const std::optional<ZeltoConnectedCashMovement::Kind> kind =
            event.metadata.movementType ? ZeltoConnectedCashMovement::kindFromRaw(*event.metadata.movementType)
                                        : std::nullopt;
        return kind ? ZeltoConnectedCashMovement::title(*kind) : QStringLiteral("Movimiento registrado");
    }
    static const std::pair<const char*, const char*> titles[] = {
        {"movement_blocked", "Movimiento bloqueado"},
        {"session_opened", "Apertura"},
        {"close_requested", "Cierre solicitado"},
        {"session_closed", "Turno cerrado"},
        {"denominations_recorded", "Conteo guardado"},
        {"close_approved", "Cierre autorizado"},
        {"close_request_rejected", "Cierre rechazado"},
        {"session_reopened", "Turno reabierto"},
        {"close_adjusted", "Cierre ajustado"},
        {"close_invalidated", "Cierre invalidado"},
    };
    for (const auto& [raw, shown] : titles)
        if (type == QLatin1String(raw))
            return QString::fromUtf8(shown);
    return QStringLiteral("Evento de caja");
}

// Presence decides, not value: an amount of 0 is returned as 0 and ends the search. With no
// movement amount, an adjustment to 5000 whose metadata also carries a count of 4800 gives 5000,
// because `next` is looked at first.
std::optional<int64_t> ZeltoConnectedCashEventsView::amount(const ZeltoConnectedCashEvent& event)
{
    const ZeltoConnectedCashEvent::Metadata& metadata = event.metadata;
    if (metadata.amountCents)
        return metadata.amountCents;
    if (metadata.next)
        return metadata.next->counted;
    if (metadata.countedCashCents)
        return metadata.countedCashCents;
    if (metadata.totalCountedCents)
        return metadata.totalCountedCents;
    return metadata.openingCashCents;
}

// Leaves m_builtHeight as it was; that does no harm, since with m_built at the end both fill() and
// buildDownTo() have nothing left to do.
void ZeltoConnectedCashEventsView::buildAll()
{
    while (m_built < int(m_events.size())) {
        QWidget* made = card(m_events[size_t(m_built)]);
        m_column->insertWidget(m_built, made);
        // Now, not on the next turn of the loop, so that the frame that
        // follows already holds it.
        if (isVisible())
            made->show();
        ++m_built;
    }
}

void ZeltoConnectedCashEventsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // follow() must come first: fill() without an area would build the whole trail. It waits for
    // the show because the widget may be placed in its scroll area after construction.
    follow();
    fill();
}

void ZeltoConnectedCashEventsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fill();
}

bool ZeltoConnectedCashEventsView::eventFilter(QObject* watched, QEvent* event)
{
    // A taller window uncovers more cards without this widget itself changing size. The event is
    // only watched, and goes on to the viewport.
    if (m_area && watched == m_area->viewport() && event->type() == QEvent::Resize)
        fill();
    return QWidget::eventFilter(watched, event);
}

void ZeltoConnectedCashEventsView::follow()
{
    // The area is looked up once; a second show must not connect the signals again.
    if (m_area)
        return;
    for (QWidget* above = parentWidget(); above; above = above->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(above)) {
            m_area = area;
            break;
        }
    if (!m_area)
        return;
    m_area->viewport()->installEventFilter(this);
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, &ZeltoConnectedCashEventsView::fill);
    // The range changes when the content's height does, for instance after new cards are laid out,
    // so the visible part is checked again then.
    connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ZeltoConnectedCashEventsView::fill);
}

void ZeltoConnectedCashEventsView::fill()
{
    // Adding cards can resize this widget and lead back here, hence the m_filling test. A hidden
    // view waits for showEvent().
    if (m_filling || m_built >= int(m_events.size()) || !isVisible())
        return;
    if (!m_area) {
        buildAll();
        return;
    }
    // What shows now is built before the frame that shows it; one screen
    // further, so that scrolling finds its next cards ready, after it.
    QWidget* viewport = m_area->viewport();
    // The viewport's lower edge in this widget's own coordinates. With a viewport 600 high and
    // this widget's top scrolled 400 above it, the result is 1000.
    const int visibleBottom = mapFrom(viewport, QPoint(0, viewport->height())).y();
    buildDownTo(visibleBottom);
    m_aheadWanted = m_built < int(m_events.size());
    // Asks for a paint even if no card was added, as paintEvent() is what starts the work ahead.
    update();
}

void ZeltoConnectedCashEventsView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The screen after this one, once this frame is drawn.
    if (!m_aheadWanted || m_aheadQueued)
        return;
    // Holds further paints back from queuing a second timer while one is waiting.
    m_aheadQueued = true;
    // A zero timer fires once control is back in the event loop, so the extra cards do not delay
    // this frame. With `this` as its context it is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_aheadQueued = false;
        m_aheadWanted = false;
        // The area may have gone or the view been hidden since the timer was set.
        if (!m_area || !isVisible())
            return;
        QWidget* viewport = m_area->viewport();
        // One viewport height past the visible edge: in the case of 1000 above, cards are built
        // down to 1600.
        buildDownTo(mapFrom(viewport, QPoint(0, viewport->height())).y() + viewport->height());
    });
}

// Needs m_area to be set; both callers check it. Cards are added until their estimated height
// reaches `bottom`: with cards 90 high plus the spacing of 10, a bottom of 1000 takes ten of them.
void ZeltoConnectedCashEventsView::buildDownTo(int bottom)
{
    if (m_filling)
        return;
    m_filling = true;
    // Before the first layout this widget may be narrower than it will be, so the larger width is
    // used. Too small a width would wrap the text into more lines, overstate the heights and stop
    // too early.
    const int width = std::max(this->width(), m_area->viewport()->width());
    while (m_built < int(m_events.size()) && m_builtHeight < bottom) {
        QWidget* made = card(m_events[size_t(m_built)]);
        m_column->insertWidget(m_built, made);
        made->show();
        ++m_built;
        // Wrapped text makes a card's height depend on its width; sizeHint() serves for cards that
        // have no such dependence.
        m_builtHeight += (made->hasHeightForWidth() ? made->heightForWidth(width) : made->sizeHint().height()) + kEventsSpacing;
    }
    m_filling = false;
}

QWidget* ZeltoConnectedCashEventsView::card(const ZeltoConnectedCashEvent& event)
{
    auto* frame = new Card(this);
    frame->setObjectName(QStringLiteral("zelto-connected-cash-event"));
    auto* lines = new QVBoxLayout(frame);
    lines->setContentsMargins(10, 10, 10, 10);
    lines->setSpacing(4);
    // Gathers the card's texts as its rows are added; joined at the end they become the accessible
    // name, so the card can be read out as a whole.
    QStringList spoken;

    auto* top = new QHBoxLayout;
    const QString heading = title(event);
    top->addWidget(label(heading, TextSize::body, true, frame));
    top->addStretch(1);
    const QString when = dayMonthTime(ZeltoDate::fromDateTime(event.date), m_zone);
    QLabel* date = label(when, TextSize::caption, false, frame);
    date->setForegroundRole(QPalette::PlaceholderText);
    top->addWidget(date);
    lines->addLayout(top);
    spoken << heading << when;

    const auto add = [&](const QString& name, const QString& value) {
        lines->addWidget(textRow(name, value, frame));
        spoken << name + QStringLiteral(": ") + value;
    };
    // The id stands in when the event has no name; with neither, the row is left out.
    const std::optional<QString> actor = event.actorName ? event.actorName : event.actorId;
    if (actor)
        add(QStringLiteral("Operador"), *actor);
    if (event.actorRole && !event.actorRole->isEmpty())
        add(QStringLiteral("Rol"), ZeltoConnectedRole::title(*event.actorRole));
    if (const std::optional<int64_t> cents = amount(event)) {
        lines->addWidget(amountRow(QStringLiteral("Importe"), ZeltoMoney::formatted(*cents), frame));
        spoken << QStringLiteral("Importe: ") + ZeltoMoney::formatted(*cents);
    }
    if (event.metadata.reference && !event.metadata.reference->isEmpty())
        add(QStringLiteral("Referencia"), *event.metadata.reference);
    if (!event.note.isEmpty()) {
        lines->addWidget(secondary(event.note, frame));
        spoken << event.note;
    }
    if (m_choose) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Referencia de auditoría"), frame));
        row->addStretch(1);
        QLabel* reference = label(event.id, TextSize::caption, false, frame);
        reference->setAccessibleName(QStringLiteral("Referencia de auditoría"));
        row->addWidget(reference);
        lines->addLayout(row);
        auto* choose = new QPushButton(QStringLiteral("Seleccionar evento"), frame);
        choose->setAutoDefault(false);
        choose->setObjectName(QStringLiteral("zelto-connected-cash-event-choose"));
        choose->setAccessibleName(QStringLiteral("Seleccionar evento"));
        // The event is captured by copy, because the parameter is a reference and the click comes
        // long after this call.
        connect(choose, &QPushButton::clicked, this, [this, event] {
            if (m_choose)
                m_choose(event);
        });
        lines->addWidget(choose, 0, Qt::AlignLeft);
    }
    frame->setAccessibleName(spoken.join(QStringLiteral(", ")));
    return frame;
}
