/*
 * Runs the approval of a discount for one quote, from the request to the grant held by the screen.
 * The constructor rebuilds the quote, takes up a request already tracked for it and starts a
 * watch; submit() sends a new request, and both send() and check() bring their answers to
 * present(), which stores the approval, replaces the grant and redraws. The coroutines hold the
 * panel by QPointer and look again after each wait, since it may be gone or have moved on:
 * m_generation numbers the current watch, and m_state.submission names the current send. render()
 * derives the visible state from m_state and the screen's grant, so both must be up to date before
 * it is called.
 */
#include "connected/orders/serve/screen/ZeltoConnectedServeDiscountPanel.h"

#include <chrono>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/orders/serve/screen/ZeltoServeFailure.h"
#include "platform/ZeltoClock.h"

using Panel = ZeltoConnectedServeDiscountPanel;
using Status = ZeltoConnectedServeDiscountApproval::Status;

namespace {

// An empty status equals neither value, so without an approval there is nothing to watch. An
// approved request stays watched because it can still expire or change. render() uses the same
// test to choose between the status line and the form.
bool watched(const std::optional<Status>& status)
{
    return status == Status::pending || status == Status::approved;
}

}  // namespace

Panel::ZeltoConnectedServeDiscountPanel(const ZeltoConnectedServePrepared& prepared,
                                        std::shared_ptr<ZeltoConnectedServeDiscountClient> client, ZeltoClock& clock,
                                        std::function<std::optional<Grant>()> grant,
                                        std::function<void(std::optional<Grant>)> setGrant, QWidget* parent)
    : QWidget(parent), m_client(std::move(client)), m_clock(clock), m_grant(std::move(grant)),
      m_setGrant(std::move(setGrant))
{
    setObjectName(QStringLiteral("zelto-connected-serve-discount"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    try {
        m_quote = ZeltoConnectedServeDiscountQuote::make(prepared.quoteResponse, prepared.handoff);
    } catch (const std::exception&) {
        auto* again = new QLabel(QStringLiteral("Vuelve a calcular la precuenta para solicitar la autorización."), this);
        again->setObjectName(QStringLiteral("zelto-connected-serve-discount-unavailable"));
        again->setWordWrap(true);
        again->setStyleSheet(QStringLiteral("color: #e65100;"));
        layout->addWidget(again);
        // Leaves m_quote empty and the widget pointers null. submit(), restartWatch() and render()
        // therefore start by testing m_quote, and setReason() tests m_reason.
        return;
    }
    auto* heading = new QLabel(QStringLiteral("Autorización de descuento"), this);
    QFont bold = heading->font();
    bold.setWeight(QFont::DemiBold);
    heading->setFont(bold);
    layout->addWidget(heading);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("zelto-connected-serve-discount-status"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_refresh = new QPushButton(QStringLiteral("Consultar autorización"), this);
    m_refresh->setObjectName(QStringLiteral("zelto-connected-serve-discount-refresh"));
    connect(m_refresh, &QPushButton::clicked, this, &Panel::reloadNow);
    layout->addWidget(m_refresh, 0, Qt::AlignLeft);

    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    m_previous = new QLabel(m_form);
    m_previous->setWordWrap(true);
    form->addWidget(m_previous);
    m_comment = new QLabel(m_form);
    m_comment->setWordWrap(true);
    form->addWidget(m_comment);
    m_reason = new QPlainTextEdit(m_form);
    m_reason->setObjectName(QStringLiteral("zelto-connected-serve-discount-reason"));
    m_reason->setPlaceholderText(QStringLiteral("Motivo para el supervisor"));
    m_reason->setAccessibleName(m_reason->placeholderText());
    // Between two and four lines of text high: with a line spacing of 16, from 44 to 76 pixels.
    const int line = m_reason->fontMetrics().lineSpacing();
    m_reason->setMinimumHeight(2 * line + 12);
    m_reason->setMaximumHeight(4 * line + 12);
    // Each edit redraws, so the request button follows the length of the reason as it is typed.
    connect(m_reason, &QPlainTextEdit::textChanged, this, [this] {
        m_state.reason = m_reason->toPlainText();
        render();
    });
    form->addWidget(m_reason);
    m_request = new QPushButton(QStringLiteral("Solicitar autorización"), m_form);
    m_request->setObjectName(QStringLiteral("zelto-connected-serve-discount-request"));
    connect(m_request, &QPushButton::clicked, this, &Panel::submit);
    form->addWidget(m_request, 0, Qt::AlignLeft);
    layout->addWidget(m_form);
    m_sending = new QLabel(QStringLiteral("Enviando solicitud…"), this);
    layout->addWidget(m_sending);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("zelto-connected-serve-discount-error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    layout->addWidget(m_error);

    // Shown anew: no grant is trusted until this panel has checked it; a
    // request made earlier for exactly this quote is taken up again.
    m_setGrant(std::nullopt);
    m_state.approval = m_client->tracked(*m_quote);
    // Needed before render(), because status() is worked out against this time.
    m_state.now = m_clock.now();
    render();
    restartWatch();
}

Panel::~ZeltoConnectedServeDiscountPanel()
{
    // Makes a waiting watch or check outdated at once, while its QPointer is cleared later, in the
    // base class's destructor.
    ++m_generation;
}

// Account "a1" at revision "7" gives "a1#7#" followed by the quote's bytes, so a new revision or a
// different quote gives another identity.
QByteArray Panel::identity(const ZeltoConnectedServePrepared& prepared)
{
    return (prepared.handoff.accountId + u'#' + prepared.handoff.revision + u'#').toUtf8() + prepared.quoteResponse;
}

// Judged at m_state.now, not at the clock's present reading: the answer can change with time only
// after `now` has been set again.
std::optional<Status> Panel::status() const
{
    if (!m_state.approval)
        return std::nullopt;
    return m_state.approval->effectiveStatus(m_state.now);
}

// Spaces around the text do not count: " ok " has length 2 and is too short.
qsizetype Panel::reasonLength() const
{
    return m_state.reason.trimmed().size();
}

// Goes through the text box, whose change signal stores the reason and redraws.
void Panel::setReason(const QString& reason)
{
    if (m_reason)
        m_reason->setPlainText(reason);
}

void Panel::submit()
{
    // Lengths 3 and 500 are both accepted. A submission still under way makes a second press do
    // nothing.
    if (!m_quote || m_state.submission || reasonLength() < kShortestReason || reasonLength() > kLongestReason)
        return;
    m_state.error.reset();
    // Set before render(), which disables the controls by it, and before send(), which compares
    // its own copy with it.
    m_state.submission = QUuid::createUuid();
    render();
    send(this, *m_state.submission, m_state.reason);
}

// A fresh id makes the watch key differ although the document is the same, so the check comes now
// rather than after the rest of the 5 s wait.
void Panel::reloadNow()
{
    m_state.reload = QUuid::createUuid();
    restartWatch();
}

// The parameters are taken by value because the coroutine outlives the call in submit(). Up to its
// first wait it runs inside that call, which is why the panel and its quote can be used there
// without a test.
QCoro::Task<> Panel::send(QPointer<Panel> self, QUuid submission, QString reason)
{
    try {
        auto requesting = self->m_client->request(*self->m_quote, reason);
        const Approval approval = co_await requesting;
        // The panel may have been destroyed during the wait; the id ties the answer to the press
        // that asked for it.
        if (self && self->m_state.submission == submission)
            self->present(approval);
    } catch (...) {
        const QString message = ZeltoServeFailure::text(std::current_exception());
        if (self && self->m_state.submission == submission)
            self->m_state.error = message;
    }
    // Reached after success and failure alike. present() has drawn with the submission still set,
    // so this second render() is what enables the controls again.
    if (self && self->m_state.submission == submission) {
        self->m_state.submission.reset();
        self->render();
    }
}

void Panel::present(const Approval& approval)
{
    // Compared before the old approval is overwritten below.
    const bool another = !m_state.approval || m_state.approval->documentId != approval.documentId;
    m_state.approval = approval;
    m_state.now = m_clock.now();
    // Comes before render(), which reads the grant back through m_grant to choose the wording.
    m_setGrant(m_client->grant(*m_quote, approval));
    m_state.error.reset();
    render();
    // For the same document the running watch simply goes on; a new document needs a watch of its
    // own.
    if (another)
        restartWatch();
}

void Panel::restartWatch()
{
    if (!m_quote)
        return;
    const std::pair<std::optional<QString>, QUuid> key{
        m_state.approval ? std::optional<QString>(m_state.approval->documentId) : std::nullopt, m_state.reload};
    // Generation 0 means that no watch has started yet, so the first call goes through whatever
    // the key.
    if (key == m_watching && m_generation > 0)
        return;
    // Stored before the start, because watch() runs at once and may come back here through
    // check().
    m_watching = key;
    watch(this, ++m_generation);
}

// A pending request is checked, then again every 5 s, until its status is neither pending nor
// approved or a newer watch takes over. A replaced watch is not woken early: it finds its number
// outdated after the sleep and ends.
QCoro::Task<> Panel::watch(QPointer<Panel> self, int64_t generation)
{
    const auto current = [&] { return self && self->m_generation == generation; };
    while (current()) {
        // Renewed on every turn, so an expiry is noticed from the clock before asking the service
        // again.
        self->m_state.now = self->m_clock.now();
        if (!watched(self->status()))
            break;
        auto checking = check(self, generation);
        co_await checking;
        if (!current() || !watched(self->status()))
            break;
        auto waiting = self->m_clock.sleep(std::chrono::seconds(kPollSeconds));
        co_await waiting;
    }
    // When time alone ended the approval, no check has emptied the grant, so it is done here.
    if (current() && self->status() == Status::expired) {
        self->m_setGrant(std::nullopt);
        self->render();
    }
}

// Called with a living panel, which watch() has just tested; after its own wait it must test
// again.
QCoro::Task<> Panel::check(QPointer<Panel> self, int64_t generation)
{
    if (!self->m_state.approval)
        co_return;
    const auto current = [&] { return self && self->m_generation == generation; };
    try {
        auto refreshing = self->m_client->refresh(*self->m_state.approval, *self->m_quote);
        const Approval refreshed = co_await refreshing;
        if (current())
            self->present(refreshed);
    } catch (const ZeltoConnectedServeDiscountError& error) {
        // An outdated check leaves grant and state to the watch that replaced it.
        if (!current())
            co_return;
        self->m_setGrant(std::nullopt);
        if (error.kind() == ZeltoConnectedServeDiscountError::Case::approvalUnavailable) {
            // Without an approval the form returns. The key now has no document, so restartWatch()
            // outdates the calling watch and starts one that ends at once; the error stays on
            // view.
            self->m_state.approval.reset();
            self->m_state.error = error.description();
            self->render();
            self->restartWatch();
            co_return;
        }
        // The approval is kept, so the watch tries again in 5 s. With the grant emptied, an
        // approved request meanwhile reads "Verificando autorización"; a later successful check
        // clears the error.
        self->m_state.error = error.description();
        self->render();
    } catch (...) {
        if (!current())
            co_return;
        self->m_setGrant(std::nullopt);
        self->m_state.error = ZeltoServeFailure::text(std::current_exception());
        self->render();
    }
}

void Panel::render()
{
    if (!m_quote)
        return;
    const std::optional<Status> shown = status();
    const bool granted = m_grant && m_grant().has_value();
    const bool sending = m_state.submission.has_value();
    m_status->setStyleSheet(QString());
    // The order matters: an approved request without a grant must fall through to the last branch
    // and not be shown as authorised.
    if (shown == Status::approved && granted) {
        m_status->setText(QStringLiteral("Descuento autorizado para esta mesa"));
        m_status->setStyleSheet(QStringLiteral("color: #2e7d32;"));
    } else if (shown == Status::pending) {
        m_status->setText(QStringLiteral("Autorización pendiente"));
    } else if (shown == Status::approved) {
        m_status->setText(QStringLiteral("Verificando autorización"));
    }
    // The form is offered when nothing is pending or approved, so a request that was turned down
    // or has expired can be followed by another.
    const bool form = !watched(shown);
    m_status->setVisible(!form);
    m_refresh->setVisible(!form && !(shown == Status::approved && granted));
    m_refresh->setEnabled(!sending);
    m_form->setVisible(form);
    m_previous->setVisible(form && shown.has_value());
    if (shown)
        m_previous->setText(QStringLiteral("Solicitud anterior: ") + ZeltoConnectedServeDiscountApproval::title(*shown).toLower()
                            + u'.');
    const QString comment = m_state.approval ? m_state.approval->decisionComment.value_or(QString()) : QString();
    m_comment->setText(comment);
    m_comment->setVisible(form && !comment.isEmpty());
    m_reason->setEnabled(!sending);
    // The same limits as in submit(), so an enabled button is one whose press is accepted.
    m_request->setEnabled(!sending && reasonLength() >= kShortestReason && reasonLength() <= kLongestReason);
    m_sending->setVisible(sending);
    m_error->setText(m_state.error.value_or(QString()));
    m_error->setVisible(m_state.error.has_value());
}
