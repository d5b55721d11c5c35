/*
 * Lists the kiosk orders kept for review and opens one in a sheet once a second read confirms it.
 * The first show, a search or a reload goes through request to the refresh coroutine, which writes
 * m_state, and render then redraws every widget from it. A row's button starts verifyAndOpen,
 * which reads again and ends in openSheet. The loading and opening flags keep the two kinds of
 * read apart, and the request number decides which list answer may still write. After each wait
 * the coroutines must find the section alive before they touch a member.
 */
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskRemoteRecoverySection.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/orders/kiosk/screen/ZeltoConnectedKioskDevicesView.h"
#include "connected/orders/wire/ZeltoConnectedKioskRemoteReviewWire.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

using ZeltoOperationWidgets::TextSize;

// `digits`: figures of equal width, so amounts line up row under row.
QWidget* labelled(const QString& title, const QString& value, bool digits)
{
    // The pair has no parent yet; the layout that takes it becomes responsible for placing and
    // owning it.
    auto* pair = new QWidget;
    auto* line = new QHBoxLayout(pair);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(ZeltoOperationWidgets::secondaryLine(title));
    auto* shown = ZeltoOperationWidgets::label(value, TextSize::callout);
    if (digits)
        shown->setFont(ZeltoOperationWidgets::monospaced(shown->font()));
    ZeltoAccessibility::label(shown, title);
    line->addWidget(shown);
    // Plain text gets the spare width behind it, so it stays next to its title instead of being
    // spread across the row.
    if (!digits)
        line->addStretch(1);
    return pair;
}

}  // namespace

// Only builds the widgets and draws the initial state; the first read waits for showEvent, so a
// section that is never shown asks the service nothing.
ZeltoConnectedKioskRemoteRecoverySection::ZeltoConnectedKioskRemoteRecoverySection(Source source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-kiosk-remote-recovery"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral("Pedidos para revisión en Quembino"), this);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(8);

    auto* searchRow = new QHBoxLayout;
    m_folio = new QLineEdit(box);
    m_folio->setPlaceholderText(QStringLiteral("Folio de Zuzud o de venta"));
    ZeltoAccessibility::identify(m_folio, QStringLiteral("zelto-kiosk-remote-recovery-folio"),
                                 QStringLiteral("Folio de Zuzud o de venta"));
    connect(m_folio, &QLineEdit::returnPressed, this, &ZeltoConnectedKioskRemoteRecoverySection::search);
    searchRow->addWidget(m_folio, 1);
    m_search = new QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("magnifyingglass")), QStringLiteral("Buscar"), box);
    ZeltoAccessibility::identify(m_search, QStringLiteral("zelto-kiosk-remote-recovery-search"));
    // Inside a dialog, Qt makes push buttons auto-default, and Return in the folio field would
    // then also press one. That key already reaches search through returnPressed.
    m_search->setAutoDefault(false);
    connect(m_search, &QPushButton::clicked, this, &ZeltoConnectedKioskRemoteRecoverySection::search);
    searchRow->addWidget(m_search);
    m_reload = new QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("arrow.clockwise")), QString(), box);
    m_reload->setToolTip(QStringLiteral("Actualizar pedidos para revisión"));
    ZeltoAccessibility::identify(m_reload, QStringLiteral("zelto-kiosk-remote-recovery-refresh"),
                                 QStringLiteral("Actualizar pedidos para revisión"));
    m_reload->setAutoDefault(false);
    connect(m_reload, &QPushButton::clicked, this, &ZeltoConnectedKioskRemoteRecoverySection::reload);
    searchRow->addWidget(m_reload);
    column->addLayout(searchRow);

    m_issue = ZeltoOperationWidgets::symbolNotice(QString(), QStringLiteral("exclamationmark.circle"), box);
    // The notice's words are its label without a picture.
    for (QLabel* label : m_issue->findChildren<QLabel*>())
        if (label->pixmap().isNull())
            m_issueText = label;
    // The loop above must have found a label: m_issueText starts as null and is used here and in
    // each render.
    m_issueText->setObjectName(QStringLiteral("zelto-kiosk-remote-recovery-issue"));
    column->addWidget(m_issue);

    m_progress = ZeltoOperationWidgets::secondaryLine(QStringLiteral("Consultando Quembino…"), box);
    m_progress->setObjectName(QStringLiteral("zelto-kiosk-remote-recovery-progress"));
    column->addWidget(m_progress);
    m_empty = ZeltoOperationWidgets::secondary(QString(), box);
    m_empty->setObjectName(QStringLiteral("zelto-kiosk-remote-recovery-empty"));
    column->addWidget(m_empty);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_rows);
    column->addStretch(1);
    // Has to stay last, since render touches every widget created above.
    render();
}

ZeltoConnectedKioskRemoteRecoverySection::~ZeltoConnectedKioskRemoteRecoverySection()
{
    // Stops the list read that refresh may be waiting for. A read started by verifyAndOpen has its
    // own token and is not reached from here.
    m_listing.cancel();
}

void ZeltoConnectedKioskRemoteRecoverySection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The whole list once, when first shown; later reads are asked for.
    if (!std::exchange(m_started, true))
        request(std::nullopt);
}

void ZeltoConnectedKioskRemoteRecoverySection::search()
{
    // The controls are disabled during a read, but search is public and can be called directly, so
    // the flags are checked here too.
    if (m_state.loading || m_state.opening)
        return;
    std::optional<QString> folio;
    try {
        folio = ZeltoConnectedKioskRemoteReviewWire::searchFolio(m_folio->text());
    } catch (const std::exception& error) {
        // The rows and the request in force stay as they were.
        m_state.failure = ZeltoOperationWidgets::failureText(error);
        render();
        return;
    }
    request(std::move(folio));
}

void ZeltoConnectedKioskRemoteRecoverySection::reload()
{
    if (m_state.loading || m_state.opening)
        return;
    // Repeats the folio of the request in force, not the text now in the field: an edit that was
    // not searched has no effect.
    request(m_state.folio);
}

void ZeltoConnectedKioskRemoteRecoverySection::request(std::optional<QString> folio)
{
    // The old token must be cancelled before it is replaced, or the read holding its copy could no
    // longer be told to stop.
    m_listing.cancel();
    m_listing = ZeltoCancelToken();
    m_state.folio = folio;
    // Set before refresh starts, which compares its own number with this one. If 3 is still
    // waiting when 4 is made, the answer to 3 finds 4 here and leaves the state alone.
    m_state.request = ++m_nextRequest;
    refresh(m_state.request, std::move(folio), m_listing);
}

QCoro::Task<> ZeltoConnectedKioskRemoteRecoverySection::refresh(uint64_t request, std::optional<QString> folio,
                                                               ZeltoCancelToken cancel)
{
    // The pointer turns null when the section is destroyed during the wait. A QCoro task runs at
    // once up to its first wait, so loading is set and the old rows are gone before request
    // returns.
    const QPointer<ZeltoConnectedKioskRemoteRecoverySection> self(this);
    m_state.loading = true;
    m_state.records.clear();
    m_state.failure.reset();
    render();
    std::optional<QString> failure;
    try {
        if (!m_source.isCurrent())
            throw ZeltoConnectedError::scopeChanged();
        auto loading = m_source.load(folio, cancel);
        std::vector<Review> rows = co_await loading;
        // The token is a copy owned by the coroutine, so it may be asked before knowing whether
        // the section still exists.
        cancel.throwIfCancelled();
        if (!self)
            co_return;
        // A late list, or one for a session that moved on, is dropped.
        if (request == m_state.request && m_source.isCurrent())
            m_state.records = std::move(rows);
    } catch (const ZeltoCancelled&) {
    } catch (const ZeltoConnectedError& error) {
        // A 404 is told as the lookup not being available yet, not as a failed read; the words
        // contain accents, hence the UTF-8 conversion.
        failure = error == ZeltoConnectedError::status(404) ? QString::fromUtf8(kUnavailable)
                                                                  : ZeltoOperationWidgets::failureText(error);
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    // Checked again because an exception skips the checks inside the try block. A superseded read
    // must not clear loading either, as that flag now belongs to the newer one.
    if (!self || request != m_state.request)
        co_return;
    if (failure)
        m_state.failure = failure;
    m_state.loading = false;
    render();
}

// The review is taken by value on purpose: render discards the row whose button handler holds the
// original, while this coroutine still needs it after the wait.
QCoro::Task<> ZeltoConnectedKioskRemoteRecoverySection::verifyAndOpen(Review review)
{
    if (m_state.opening || m_state.loading || !m_source.isCurrent())
        co_return;
    const QPointer<ZeltoConnectedKioskRemoteRecoverySection> self(this);
    // The source outlives a section closed meanwhile: the read runs to its end.
    const Source source = m_source;
    m_state.opening = true;
    m_state.failure.reset();
    render();
    std::optional<QString> failure;
    try {
        // Asks for this one order, by its kiosk folio when it has one and by the sale's folio
        // otherwise.
        auto loading = source.load(review.kioskFolio ? review.kioskFolio : std::optional<QString>(review.folio),
                                   ZeltoCancelToken());
        const std::vector<Review> rows = co_await loading;
        if (!self)
            co_return;
        if (!source.isCurrent())
            throw ZeltoConnectedError::scopeChanged();
        // Both the document and the identity must match; the same document under another identity
        // does not count as the order that was listed.
        const auto fresh = std::find_if(rows.begin(), rows.end(), [&](const Review& row) {
            return row.orderDocumentId == review.orderDocumentId && row.identifiesSameOrder(review);
        });
        // The failure is shown and the listed row stays as it was.
        if (fresh == rows.end())
            throw ZeltoConnectedKioskReservationError::changed();
        const auto listed = std::find_if(m_state.records.begin(), m_state.records.end(), [&](const Review& row) {
            return row.orderDocumentId == fresh->orderDocumentId;
        });
        // The row is replaced in place, so the list shows the same figures as the sheet. The list
        // cannot be swapped meanwhile by search or reload, which refuse while opening is set.
        if (listed != m_state.records.end())
            *listed = *fresh;
        m_state.selected = *fresh;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    // A read that throws arrives here without having passed the check inside the try block.
    if (!self)
        co_return;
    if (failure)
        m_state.failure = failure;
    // Cleared before render, which builds the row buttons enabled or disabled from this flag.
    m_state.opening = false;
    render();
    if (m_state.selected && !m_sheet)
        openSheet();
}

void ZeltoConnectedKioskRemoteRecoverySection::openSheet()
{
    // The parent is the window, not the section, so the sheet can outlast the section; the handler
    // below allows for that.
    auto* sheet = new QDialog(window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(QStringLiteral("zelto-kiosk-remote-order-sheet"));
    sheet->setWindowTitle(QStringLiteral("Pedido ") + m_state.selected->folio);
    sheet->setModal(true);
    sheet->resize(720, 560);
    auto* column = new QVBoxLayout(sheet);
    // The detail view is optional; without it the sheet has only its close button.
    if (m_source.orderDetail)
        column->addWidget(m_source.orderDetail(*m_state.selected), 1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), sheet);
    ZeltoAccessibility::identify(close, QStringLiteral("zelto-kiosk-remote-order-close"));
    close->setAutoDefault(false);
    // Closing a visible QDialog goes through reject, so this button, Escape and the title bar all
    // end in finished and in the handler below.
    connect(close, &QPushButton::clicked, sheet, &QWidget::close);
    column->addWidget(close, 0, Qt::AlignRight);
    const QPointer<ZeltoConnectedKioskRemoteRecoverySection> self(this);
    // Closing the sheet ends the look at that order and nothing else.
    connect(sheet, &QDialog::finished, this, [self] {
        if (!self)
            return;
        // Without this, a later verification that fails would find the earlier order still
        // selected and open it again.
        self->m_state.selected.reset();
        // Deletion on close is deferred, so the pointer would stay set for a moment and block the
        // next sheet.
        self->m_sheet = nullptr;
    });
    m_sheet = sheet;
    // Returns at once; the end of the sheet is learned from finished.
    sheet->show();
}

QString ZeltoConnectedKioskRemoteRecoverySection::money(int64_t cents) const
{
    return ZeltoMoney::formatted(cents, m_source.currency, m_source.locale);
}

QString ZeltoConnectedKioskRemoteRecoverySection::formattedDate(const QDateTime& date) const
{
    return ZeltoConnectedKioskDevicesView::formattedDate(date, m_source.locale, m_source.timeZone);
}

void ZeltoConnectedKioskRemoteRecoverySection::render()
{
    const bool busy = m_state.loading || m_state.opening;
    m_folio->setEnabled(!busy);
    m_search->setEnabled(!busy);
    m_reload->setEnabled(!busy);
    m_issue->setVisible(m_state.failure.has_value());
    m_issueText->setText(m_state.failure.value_or(QString()));
    m_progress->setVisible(m_state.loading);
    // The empty notice waits for a finished read without failure, so it never stands beside the
    // progress line or an error.
    const bool empty = !m_state.loading && !m_state.failure && m_state.records.empty();
    m_empty->setVisible(empty);
    m_empty->setText(m_state.folio ? QStringLiteral("Folio no encontrado en esta caja.")
                                   : QStringLiteral("Sin pedidos de Zuzud para revisión en esta caja."));
    // The rows are rebuilt as a whole on each call, because their buttons depend on loading and
    // opening as well as on the records.
    if (m_rowsContent) {
        m_rows->removeWidget(m_rowsContent);
        ZeltoOperationWidgets::discard(m_rowsContent);
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (size_t i = 0; i < m_state.records.size(); ++i) {
        // Dividers go between rows only: three rows get two.
        if (i > 0)
            column->addWidget(ZeltoOperationWidgets::divider());
        column->addWidget(row(m_state.records[i]));
    }
    m_rowsContent = content;
    m_rows->addWidget(content);
    // Shown now, not on the next pass of the loop, so that what is read
    // from the section at once is what is on screen.
    content->setVisible(true);
}

QWidget* ZeltoConnectedKioskRemoteRecoverySection::row(const Review& review)
{
    auto* shown = new QWidget;
    shown->setObjectName(QStringLiteral("zelto-kiosk-remote-row-") + review.orderDocumentId);
    auto* column = new QVBoxLayout(shown);
    column->setContentsMargins(0, 5, 0, 5);
    column->setSpacing(7);

    auto* heading = new QHBoxLayout;
    // The kiosk folio leads when there is one, and the sale's folio then follows beside it;
    // otherwise the sale's folio is the title and is not repeated.
    auto* title = ZeltoOperationWidgets::label(review.kioskFolio.value_or(review.folio), TextSize::body, true);
    title->setObjectName(QStringLiteral("zelto-kiosk-remote-title-") + review.orderDocumentId);
    heading->addWidget(title, 0, Qt::AlignBaseline);
    if (review.kioskFolio) {
        auto* sale = ZeltoOperationWidgets::secondaryLine(QStringLiteral("Venta ") + review.folio);
        sale->setObjectName(QStringLiteral("zelto-kiosk-remote-sale-") + review.orderDocumentId);
        heading->addWidget(sale, 0, Qt::AlignBaseline);
    }
    heading->addStretch(1);
    auto* status = ZeltoOperationWidgets::secondaryLine(review.statusTitle());
    status->setObjectName(QStringLiteral("zelto-kiosk-remote-status-") + review.orderDocumentId);
    heading->addWidget(status, 0, Qt::AlignBaseline);
    column->addLayout(heading);

    if (const auto date = review.date())
        column->addWidget(ZeltoOperationWidgets::secondaryLine(formattedDate(*date)));
    auto* amounts = new QHBoxLayout;
    amounts->setSpacing(16);
    amounts->addWidget(labelled(QStringLiteral("Total"), money(review.totalCents), true));
    amounts->addWidget(labelled(QStringLiteral("Pagado"), money(review.paidCents), true));
    amounts->addWidget(labelled(QStringLiteral("Saldo"), money(review.remainingCents), true));
    amounts->addStretch(1);
    column->addLayout(amounts);
    auto* payment = ZeltoOperationWidgets::secondary(review.paymentTitle());
    payment->setObjectName(QStringLiteral("zelto-kiosk-remote-payment-") + review.orderDocumentId);
    column->addWidget(payment);
    if (review.terminal)
        column->addWidget(labelled(QStringLiteral("Terminal del pedido"), Review::Terminal::title(review.terminal->provider), false));

    auto* open = new QPushButton(ZeltoCatalogSymbol::icon(QStringLiteral("doc.text.magnifyingglass")),
                                 QStringLiteral("Consultar venta"));
    ZeltoAccessibility::identify(open, QStringLiteral("zelto-kiosk-remote-order-") + review.orderDocumentId);
    open->setAutoDefault(false);
    // Fixed when the row is built; it changes only because render builds the row anew.
    open->setEnabled(!m_state.opening && !m_state.loading);
    // The handler keeps its own copy of the review, since a reference into m_state.records would
    // dangle once refresh clears them.
    connect(open, &QPushButton::clicked, this, [this, review] { verifyAndOpen(review); });
    column->addWidget(open, 0, Qt::AlignLeft);
    return shown;
}
