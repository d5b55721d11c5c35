/*
 * Shows whether this machine's sale journal holds a kiosk charge still to be checked, and offers a
 * way back to the register to look at it. Showing the widget or pressing its button starts a run,
 * which reads the local journal first and then asks the service for the order, solely to confirm
 * its folio. Each run carries a generation number, and after the wait it may touch the widget only
 * while that number is still the latest. Results reach the screen through setState, which stores
 * the state and picks the matching page of one stack.
 */
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskRecoverySection.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

using ZeltoOperationWidgets::TextSize;

// Returns the same label it was given, so the call can be nested inside addWidget or an
// assignment.
QLabel* wrappedRecoverySection(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Builds the fixed pages but reads nothing; the loading text, being the first page, stays in view
// until the first show event starts a run.
ZeltoConnectedKioskRecoverySection::ZeltoConnectedKioskRecoverySection(Source source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-kiosk-recovery-cases"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral("Cobros de Zuzud iniciados en este equipo"), this);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    m_content = new QStackedWidget(box);
    column->addWidget(m_content);
    // The order of insertion matters: setState reaches the loading page as index 0 and the empty
    // page as index 1. The summary is appended after these pages, so adding or removing it never
    // shifts them.
    m_content->addWidget(wrappedRecoverySection(ZeltoOperationWidgets::secondary(QStringLiteral("Consultando los registros de este equipo…"))));
    m_content->addWidget(wrappedRecoverySection(ZeltoOperationWidgets::secondary(
        QStringLiteral("Sin cobros de Zuzud pendientes de verificar en este equipo."))));
    m_message = wrappedRecoverySection(ZeltoOperationWidgets::label(QString(), TextSize::body));
    m_message->setStyleSheet(QStringLiteral("color: #d70015;"));
    m_message->setObjectName(QStringLiteral("zelto-kiosk-recovery-issue"));
    m_content->addWidget(m_message);
    auto* again = new QPushButton(QStringLiteral("Actualizar revisión"), box);
    again->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("arrow.clockwise")));
    ZeltoAccessibility::identify(again, QStringLiteral("zelto-kiosk-recovery-refresh"));
    connect(again, &QPushButton::clicked, this, &ZeltoConnectedKioskRecoverySection::refresh);
    column->addWidget(again, 0, Qt::AlignLeft);
}

// Runs again each time the widget is shown, so returning to this section rereads the journal.
void ZeltoConnectedKioskRecoverySection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void ZeltoConnectedKioskRecoverySection::refresh()
{
    // A new run replaces the running one, which then ends without effect.
    run(++m_refreshID);
}

QCoro::Task<> ZeltoConnectedKioskRecoverySection::run(uint64_t generation)
{
    // The widget can be destroyed while the order is being read. This pointer then turns null, and
    // it has to be tested before any member is used after the wait.
    QPointer<ZeltoConnectedKioskRecoverySection> self(this);
    setState(Loading{});
    std::optional<QString> failure;
    try {
        if (!m_source.isCurrent())
            throw ZeltoConnectedError::scopeChanged();
        // Kept for the whole run: after the wait, the owner is compared with the current one and
        // the same journal is read a second time.
        const ZeltoConnectedOwner owner = m_source.owner();
        const ZeltoConnectedSaleJournal journal = m_source.journal();
        const auto review = ZeltoConnectedKioskReview::local(owner, journal);
        if (!review) {
            setState(Empty{});
            co_return;
        }
        std::optional<ZeltoConnectedKioskOrder> order;
        // This inner try keeps a failed read from ending the run. The order stays empty and the
        // local review is still shown, under a title without a folio.
        try {
            auto reading = m_source.readKiosk(ZeltoConnectedKioskWire::Selection::documentID(review->handoff.documentId));
            order = co_await reading;
        } catch (...) {
            // An order the service does not confirm leaves the folio unverified.
        }
        // The pointer is tested first because the generation is itself a member. For example, a
        // run started as 3 stops here once a refresh has moved the counter to 4.
        if (!self || generation != m_refreshID)
            co_return;
        // The session may have changed hands during the wait, and a review read for one owner must
        // not be shown to another.
        if (!m_source.isCurrent() || m_source.owner() != owner)
            throw ZeltoConnectedError::scopeChanged();
        // The sale screen may have moved the entry meanwhile.
        if (ZeltoConnectedKioskReview::local(owner, journal) != review) {
            // Starts over under a new generation instead of showing a stale review; if the entry
            // has gone, the new run ends on the empty page.
            refresh();
            co_return;
        }
        setState(Review{*review, order ? review->verifiedKioskFolio(*order, owner) : std::nullopt});
        co_return;
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    // Only the std::exception branch gets this far, so the failure text is set. A superseded run
    // drops its error rather than cover the newer run's result.
    if (!self || generation != m_refreshID)
        co_return;
    setState(Issue{*failure});
}

// The summary is built anew for each review and dropped on any change of state, while the other
// pages are reused. m_summary is therefore non-null only while a review is shown.
void ZeltoConnectedKioskRecoverySection::setState(State state)
{
    m_state = std::move(state);
    if (m_summary) {
        m_content->removeWidget(m_summary);
        ZeltoOperationWidgets::discard(m_summary);
        m_summary = nullptr;
    }
    if (std::holds_alternative<Loading>(m_state)) {
        m_content->setCurrentIndex(0);
    } else if (std::holds_alternative<Empty>(m_state)) {
        m_content->setCurrentIndex(1);
    } else if (const auto* issue = std::get_if<Issue>(&m_state)) {
        m_message->setText(issue->message);
        m_content->setCurrentWidget(m_message);
    } else if (const auto* shown = std::get_if<Review>(&m_state)) {
        const auto& review = shown->review;
        m_summary = new QWidget;
        m_summary->setObjectName(QStringLiteral("zelto-kiosk-recovery-summary"));
        auto* column = new QVBoxLayout(m_summary);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* title = ZeltoOperationWidgets::label(
            shown->folio ? QStringLiteral("Pedido ") + *shown->folio : QStringLiteral("Pedido de Zuzud"), TextSize::body, true);
        title->setObjectName(QStringLiteral("zelto-kiosk-recovery-title"));
        column->addWidget(title);
        column->addWidget(ZeltoOperationWidgets::amountRow(QStringLiteral("Importe de la orden"),
                                                           ZeltoMoney::formatted(review.totalCents)));
        column->addWidget(ZeltoOperationWidgets::textRow(
            QStringLiteral("Abierto para revisión"),
            ZeltoOperationWidgets::abbreviatedDateTime(ZeltoDate::fromDateTime(review.preparedAt))));
        // Skips the row when it would repeat the folio in the title. With no verified folio the
        // title is generic, so a sale folio is always listed here.
        if (review.orderFolio && review.orderFolio != shown->folio)
            column->addWidget(ZeltoOperationWidgets::textRow(QStringLiteral("Folio de venta"), *review.orderFolio));
        auto* guidance = wrappedRecoverySection(ZeltoOperationWidgets::secondary(review.payment.label()));
        guidance->setObjectName(QStringLiteral("zelto-kiosk-recovery-guidance"));
        column->addWidget(guidance);
        auto* open = new QPushButton(QStringLiteral("Revisar en Vender"));
        open->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("cart")));
        ZeltoAccessibility::identify(open, QStringLiteral("zelto-kiosk-recovery-review"));
        connect(open, &QPushButton::clicked, this, [this] {
            // Checked at the click, since the session may have changed after the summary was
            // drawn; the button then does nothing.
            if (m_source.isCurrent())
                m_source.openRegister();
        });
        column->addWidget(open, 0, Qt::AlignLeft);
        m_content->addWidget(m_summary);
        m_content->setCurrentWidget(m_summary);
    }
}
