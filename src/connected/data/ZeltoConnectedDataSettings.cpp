/*
 * Shows which of three journals still hold a pending entry for the pane's owner, and opens the
 * offline preparations and the imported records. Each show and each press on the refresh button
 * starts a pass, which gathers its findings in a copy of the state, publishes them together and
 * lets render() turn them into visible rows. A generation number makes a newer pass win over one
 * still waiting. The two child screens get callbacks that hold guarded pointers and copies, so
 * they need neither the pane nor a living account when called.
 */
#include "connected/data/ZeltoConnectedDataSettings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/cash/ZeltoConnectedCashJournal.h"
#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/data/ZeltoImportedRecordsView.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/gateway/ZeltoConnectedOfflineFiscalReads.h"
#include "connected/gateway/ZeltoConnectedSettingsRequests.h"
#include "connected/orders/ZeltoImportedDraftAdoption.h"
#include "connected/orders/screen/ZeltoOfflinePreparationSection.h"
#include "connected/quotes/ZeltoConnectedQuoteJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRole.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoPaths.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoSettingsNavigation.h"

using Pane = ZeltoConnectedDataSettings;
namespace W = ZeltoOperationWidgets;

namespace {

// The name is only the tail of the accessibility identifiers; the label and button texts are
// UTF-8, hence fromUtf8 where they are used.
struct Row {
    const char* name;
    const char* label;
    const char* button;
    ZeltoSection section;
};

// The order is a contract: render() pairs m_rows[0], [1] and [2] with the cash, sale and quote
// flags, and m_rows has room for exactly three. A new row needs a flag and a larger array too.
const Row kRows[] = {
    {"cash", "Caja", "Revisar en Caja", ZeltoSection::cash},
    {"sale", "Venta", "Revisar en Vender", ZeltoSection::register_},
    {"quote", "Cotización", "Revisar en Ventas", ZeltoSection::sales},
};

// One recovery through an adoption of its own, which must outlive it.
QCoro::Task<ZeltoImportedDraftAdoption::Outcome> adopt(QPointer<ZeltoConnectedAccount> account,
                                                        ZeltoConnectedOwner owner, ZeltoImportedDraftRecord record,
                                                        bool uiTesting)
{
    // An account that is gone counts as a cancellation, which the records dialog passes over
    // without showing a failure.
    if (!account)
        throw ZeltoCancelled();
    // The adoption is given a reference to this transport, so the transport is declared first and
    // destroyed last.
    auto transport = std::make_unique<ZeltoConnectedAccountTransport>(*account);
    auto adoption = std::make_unique<ZeltoImportedDraftAdoption>(
        std::move(owner), *transport, ZeltoConnectedCatalogClient::over(*account),
        ZeltoConnectedSaleJournal::inApplicationSupport(uiTesting),
        ZeltoPaths::applicationSupport() + QStringLiteral("/Quembino Zelto/Conectado/Ordenes"), ZeltoClock::system());
    // Awaited here, not just returned: the coroutine frame owns the transport and the adoption,
    // and it must last until the recovery ends.
    auto recovering = adoption->recover(std::move(record));
    co_return co_await recovering;
}

}  // namespace

Pane::ZeltoConnectedDataSettings(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-data-settings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 0);

    auto* pending = new QGroupBox(QStringLiteral("Operaciones pendientes de este equipo"), this);
    auto* rows = new QVBoxLayout(pending);
    m_error = W::failureLabel(pending);
    ZeltoAccessibility::identify(m_error, QStringLiteral("zelto-connected-data-error"));
    // Without a retained size, the hidden error line leaves no gap above the rows.
    QSizePolicy policy = m_error->sizePolicy();
    policy.setRetainSizeWhenHidden(false);
    m_error->setSizePolicy(policy);
    rows->addWidget(m_error);
    for (size_t index = 0; index < std::size(kRows); ++index) {
        const Row& row = kRows[index];
        auto* line = new QWidget(pending);
        ZeltoAccessibility::identify(line, QStringLiteral("zelto-connected-data-") + QLatin1String(row.name));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QString::fromUtf8(row.label), line), 1);
        auto* review = new QPushButton(QString::fromUtf8(row.button), line);
        review->setAutoDefault(false);
        ZeltoAccessibility::identify(review, QStringLiteral("zelto-connected-data-review-") + QLatin1String(row.name));
        const ZeltoSection section = row.section;
        connect(review, &QPushButton::clicked, this, [this, section] {
            if (m_inputs.onNavigate)
                m_inputs.onNavigate(section);
        });
        layout->addWidget(review);
        rows->addWidget(line);
        m_rows[index] = line;
    }
    m_empty = W::secondary(QStringLiteral("Sin operaciones pendientes para esta caja."), pending);
    ZeltoAccessibility::identify(m_empty, QStringLiteral("zelto-connected-data-none"));
    rows->addWidget(m_empty);
    auto* refreshButton = new QPushButton(QStringLiteral("Actualizar"), pending);
    refreshButton->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("arrow.clockwise")));
    refreshButton->setAutoDefault(false);
    // Heard with what it reads again: the pane has another "Actualizar".
    ZeltoAccessibility::identify(refreshButton, QStringLiteral("zelto-connected-data-refresh"),
                                 QStringLiteral("Actualizar operaciones pendientes"));
    connect(refreshButton, &QPushButton::clicked, this, &Pane::refresh);
    rows->addWidget(refreshButton, 0, Qt::AlignLeft);
    column->addWidget(pending);

    column->addWidget(makeOfflinePreparations());

    auto* imported = new QGroupBox(QStringLiteral("Información importada"), this);
    auto* importedRows = new QVBoxLayout(imported);
    auto* browse = new QPushButton(QStringLiteral("Consultar registros importados"), imported);
    browse->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("archivebox")));
    browse->setAutoDefault(false);
    ZeltoAccessibility::identify(browse, QStringLiteral("zelto-connected-data-imported"));
    connect(browse, &QPushButton::clicked, this, [this] { openImportedRecords(); });
    importedRows->addWidget(browse, 0, Qt::AlignLeft);
    column->addWidget(imported);
    column->addStretch(1);
    // Before the first pass the three flags are false and there is no error, so this shows the
    // line that says nothing is pending.
    render();
}

Pane::~ZeltoConnectedDataSettings() = default;

// Runs on every show, not just the first, so a pane that is shown again reads the journals again.
void Pane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void Pane::refresh()
{
    // The task starts at once and runs on although its handle is dropped. Example: pass 1 waits
    // for the quote journal when a press starts pass 2; m_generation is then 2, and pass 1 wakes
    // with 1, sees the difference and leaves the state alone.
    pass(this, ++m_generation);
}

QCoro::Task<> Pane::pass(QPointer<Pane> self, int64_t generation)
{
    // A copy, since the pane may be destroyed while this coroutine waits.
    const Inputs in = self->m_inputs;
    // Starts from the last state, so the old rows or the old error stay on screen while the pass
    // runs; only refreshing changes at first.
    State next = self->m_state;
    next.refreshing = true;
    self->m_state = next;
    self->render();
    try {
        std::optional<ZeltoConnectedOwner> acting;
        // A failed lookup of the operator is treated like having none: both end in scopeChanged
        // below.
        try {
            acting = in.account->cashOperator(in.scope).owner;
        } catch (const std::exception&) {
        }
        // The journals are read only while the account's current operator is still the owner this
        // pane was made for. Otherwise the rows would speak of somebody else's entries.
        if (!acting || *acting != in.owner)
            throw ZeltoConnectedError::scopeChanged();
        ZeltoClock& clock = in.clock ? *in.clock : ZeltoClock::system();
        // Cash and sale are read without a co_await, so the pane and the generation need no new
        // test until the quote journal has been awaited.
        next.cash = ZeltoConnectedCashJournal::inApplicationSupport(clock).pending(in.owner).has_value();
        next.sale = ZeltoConnectedSaleJournal::inApplicationSupport(in.uiTesting).pending(in.owner).has_value();
        const ZeltoConnectedOwner quoteOwner = in.account->quoteOwner(in.scope);
        // The quote journal's lock is tried on the clock for a while, never
        // waited for: a stopped holder costs this pass its patience only.
        const ZeltoConnectedQuoteJournal quotes = ZeltoConnectedQuoteJournal::inApplicationSupport(clock, in.uiTesting);
        auto reading = quotes.pending(quoteOwner);
        const bool quote = (co_await reading).has_value();
        // The pointer is tested first: after the wait the pane itself may be gone, and reading its
        // generation would then be invalid.
        if (!self || self->m_generation != generation)
            co_return;
        next.quote = quote;
        // Only a pass that read all three journals clears an earlier error.
        next.journalError.reset();
    } catch (const std::exception& error) {
        // Repeated here because an exception out of the wait jumps over the test above.
        if (!self || self->m_generation != generation)
            co_return;
        // The flags may be a mixture now: if the sale journal throws, cash is new while sale and
        // quote are from the pass before. render() hides every row while an error is set, so the
        // mixture is not shown.
        next.journalError = W::failureText(error);
    }
    next.refreshing = false;
    self->m_state = next;
    self->render();
}

bool Pane::canExportArchive() const
{
    // Without an account or a session context the answer is no. openImportedRecords() asks once,
    // so a role that changes later does not reach a dialog already open.
    if (!m_inputs.account || !m_inputs.account->state().context)
        return false;
    return ZeltoConnectedRole::isAdministrator(m_inputs.account->state().context->user.role);
}

ZeltoOfflinePreparationSection* Pane::makeOfflinePreparations()
{
    const QPointer<ZeltoConnectedAccount> account(m_inputs.account);
    const QPointer<ZeltoSettingsNavigation> navigation(m_inputs.navigation);
    const ZeltoConnectedOwner owner = m_inputs.owner;
    const ZeltoConnectedScope scope = m_inputs.scope;
    // Remembers whether a navigation was given at all, which the guarded pointer alone cannot tell
    // once it is null.
    const bool navigated = m_inputs.navigation != nullptr;
    ZeltoOfflinePreparationSection::Inputs in;
    in.account = m_inputs.account;
    in.owner = owner;
    in.read = [account, owner](ZeltoOfflineFiscalRead read, ZeltoCancelToken cancel) -> QCoro::Task<QByteArray> {
        // The lambda has no co_await of its own and is a plain function that returns a task, so
        // this is thrown at the call, not at the await.
        if (!account)
            throw ZeltoCancelled();
        return ZeltoConnectedOfflineFiscalReads::offlineFiscal(*account, std::move(read), owner, std::move(cancel));
    };
    // canChange() decides only while a given navigation is alive. With none given, or one already
    // destroyed, recovery is allowed.
    in.canRecover = [navigation, navigated, scope] { return !navigated || !navigation || navigation->canChange(scope); };
    in.onRecover = [navigation, navigated, scope] {
        if (navigated && navigation)
            navigation->notifyImportedDraftChange(scope);
    };
    const std::function<void(ZeltoSection)> navigate = m_inputs.onNavigate;
    in.onOpenRegister = [navigate] {
        if (navigate)
            navigate(ZeltoSection::register_);
    };
    in.clock = m_inputs.clock;
    // Without a known time zone for the tenant, in.timeZone keeps its default.
    if (m_inputs.account && m_inputs.account->state().context && m_inputs.account->state().context->tenant.timezone)
        in.timeZone = ZeltoTimeZone::branch(*m_inputs.account->state().context->tenant.timezone);
    in.uiTesting = m_inputs.uiTesting;
    m_offline = new ZeltoOfflinePreparationSection(std::move(in), this);
    return m_offline;
}

ZeltoImportedRecordsView* Pane::openImportedRecords()
{
    // One dialog at a time: a second press returns the one already open. Closing it deletes it,
    // which empties m_browser, and the next press builds a new one with the inputs of that moment.
    if (m_browser)
        return m_browser;
    const QPointer<ZeltoConnectedAccount> account(m_inputs.account);
    const QPointer<ZeltoSettingsNavigation> navigation(m_inputs.navigation);
    const ZeltoConnectedOwner owner = m_inputs.owner;
    const ZeltoConnectedScope scope = m_inputs.scope;
    const bool uiTesting = m_inputs.uiTesting;
    ZeltoImportedRecordsView::Inputs in;
    in.scope = scope;
    in.transport = [account, owner](ZeltoSettingsRequest request) -> QCoro::Task<ZeltoConnectedResponse> {
        if (!account)
            throw ZeltoCancelled();
        return ZeltoConnectedSettingsRequests::settingsRequest(*account, std::move(request), owner);
    };
    // Each recovery gets a transport and an adoption of its own from adopt(), so none is kept
    // between two presses.
    in.recover = [account, owner, uiTesting](ZeltoImportedDraftRecord record) {
        return adopt(account, owner, std::move(record), uiTesting);
    };
    const bool navigated = m_inputs.navigation != nullptr;
    in.onRecovered = [navigation, navigated, scope] {
        if (navigated && navigation)
            navigation->notifyImportedDraftChange(scope);
    };
    const std::function<void(ZeltoSection)> navigate = m_inputs.onNavigate;
    in.onOpenRegister = [navigate] {
        if (navigate)
            navigate(ZeltoSection::register_);
    };
    in.canExportArchive = canExportArchive();
    m_browser = new ZeltoImportedRecordsView(std::move(in), this);
    m_browser->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, unlike exec(), so the caller gets the dialog while it is on screen.
    m_browser->open();
    return m_browser;
}

void Pane::render()
{
    // An error hides both the rows and the empty line: after a failed pass it is not known whether
    // anything is pending.
    const bool failed = m_state.journalError.has_value();
    W::showFailure(m_error, m_state.journalError.value_or(QString()));
    const bool flags[] = {m_state.cash, m_state.sale, m_state.quote};
    bool any = false;
    for (size_t index = 0; index < std::size(flags); ++index) {
        m_rows[index]->setVisible(!failed && flags[index]);
        // Counted from the flags and not from the widgets, because isVisible() is also false while
        // the pane itself is hidden.
        any = any || flags[index];
    }
    m_empty->setVisible(!failed && !any);
}
