/*
 * Builds the window of open table accounts and keeps its state in step with the service. Changes
 * go through `m_state`, then `update()` redraws the widgets and emits `changed()`. The reads and
 * the pricing are static coroutines holding a QPointer to the view, so after each wait they test
 * that it still exists and that their answer still fits what is selected. `refresh()` replaces the
 * list, `refreshSelection()` one account, and `poll()` repeats the quiet refresh. A pre-check goes
 * from `requestPreview()`, which validates the options into a PreviewJob, to `prepare()`, which
 * stores the result only if nothing it was priced from has changed.
 */
#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"

#include <chrono>

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/orders/screen/ZeltoConnectedServeDiscountInbox.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeDiscountPanel.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeViewParts.h"
#include "connected/orders/serve/screen/ZeltoServeFailure.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoProgressRing.h"
#include "ui/ZeltoTabOrder.h"

using View = ZeltoConnectedServeView;
using Selection = ZeltoServeSelection;
using ZeltoConnectedServeViewParts::button;
using ZeltoConnectedServeViewParts::guestTitle;
using ZeltoConnectedServeViewParts::kModes;
using ZeltoConnectedServeViewParts::label;
using ZeltoConnectedServeViewParts::ModeRow;

// The clock is held by reference and must outlive the view, while the printer may be null. The
// widgets are built before the first `render()`, and the reads start after it, because each read
// calls `update()` and so draws into those widgets.
View::ZeltoConnectedServeView(Inputs inputs, ZeltoClock& clock, ZeltoThermalPrinter* printer, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs)), m_clock(clock), m_printer(printer)
{
    setObjectName(QStringLiteral("zelto-connected-serve"));
    setWindowTitle(QStringLiteral("Mesas de Vivid"));
    setMinimumSize(735, 575);
    resize(900, 684);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(12);
    auto* titles = new QVBoxLayout();
    auto* title = label(QStringLiteral("Mesas de Vivid"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setWeight(QFont::DemiBold);
    title->setFont(big);
    titles->addWidget(title);
    titles->addWidget(label(m_inputs.branchName, this));
    header->addLayout(titles, 1);
    m_refreshing = new ZeltoProgressRing(this);
    m_refreshing->setObjectName(QStringLiteral("zelto-connected-serve-refreshing"));
    m_refreshing->setFixedSize(18, 18);
    m_refreshing->hide();
    header->addWidget(m_refreshing);
    m_refresh = button(QStringLiteral("Actualizar"), QStringLiteral("zelto-connected-serve-refresh"), this);
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(this, false); });
    header->addWidget(m_refresh);
    // Without a discount client the button is not created and `m_inbox` stays null, so code that
    // touches it must test it first.
    if (m_inputs.discountClient) {
        m_inbox = button(QStringLiteral("Autorizaciones"), QStringLiteral("zelto-connected-serve-discount-inbox"), this);
        connect(m_inbox, &QPushButton::clicked, this, [this] {
            auto* inbox = new ZeltoConnectedServeDiscountInbox(m_inputs.discountClient, nullptr, m_clock,
                                                               m_inputs.timeZone, this);
            // The inbox is a child of this view, so without this attribute each opening would
            // leave another hidden dialog alive until the view itself is destroyed. `open()`
            // returns at once and does not block the handler.
            inbox->setAttribute(Qt::WA_DeleteOnClose);
            inbox->open();
        });
        header->addWidget(m_inbox);
    }
    m_close = button(QStringLiteral("Cerrar"), QStringLiteral("zelto-connected-serve-close"), this);
    connect(m_close, &QPushButton::clicked, this, &View::reject);
    header->addWidget(m_close);
    root->addLayout(header);

    // The stack's pages are the loading text, the failure with its retry, the notice of an
    // inactive branch, and the split of list and account. The first page added is the one a
    // QStackedWidget shows until told otherwise.
    m_content = new QStackedWidget(this);
    m_loading = label(QStringLiteral("Consultando mesas…"), m_content);
    m_loading->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_loading);
    m_failure = new QWidget(m_content);
    auto* failure = new QVBoxLayout(m_failure);
    failure->addStretch();
    failure->addWidget(label(QStringLiteral("No se pudieron consultar las mesas"), m_failure));
    m_failureText = label(QString(), m_failure, QStringLiteral("zelto-connected-serve-list-error"));
    failure->addWidget(m_failureText);
    auto* retry = button(QStringLiteral("Reintentar"), QStringLiteral("zelto-connected-serve-retry"), m_failure);
    connect(retry, &QPushButton::clicked, this, [this] { refresh(this, false); });
    failure->addWidget(retry, 0, Qt::AlignLeft);
    failure->addStretch();
    m_content->addWidget(m_failure);
    m_disabled = label(QStringLiteral("Vivid no está activo en esta sucursal"), m_content);
    m_disabled->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_disabled);

    auto* split = new QSplitter(m_content);
    auto* side = new QWidget(split);
    side->setMinimumWidth(185);
    side->setMaximumWidth(245);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(12, 12, 12, 0);
    m_search = new QLineEdit(side);
    m_search->setObjectName(QStringLiteral("zelto-connected-serve-search"));
    m_search->setPlaceholderText(QStringLiteral("Buscar mesa o comanda"));
    m_search->setAccessibleName(m_search->placeholderText());
    ZeltoTabOrder::openOn(m_search);
    // Typing filters the accounts already read and asks nothing of the service; each change of the
    // text redraws through `update()`.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        update([&](State& state) { state.query = text; });
    });
    sideLayout->addWidget(m_search);
    m_list = new QListWidget(side);
    m_list->setObjectName(QStringLiteral("zelto-connected-serve-list"));
    m_list->setAccessibleName(QStringLiteral("Mesas"));
    // A table is opened by a click, or by Return on the row the arrows reached.
    const auto open = [this](QListWidgetItem* item) { select(item->data(Qt::UserRole).toString()); };
    // One gesture can raise both signals, for instance a double click. The second call to
    // `select()` then finds the same id selected and returns, so the account is not read twice.
    connect(m_list, &QListWidget::itemClicked, this, open);
    connect(m_list, &QListWidget::itemActivated, this, open);
    sideLayout->addWidget(m_list, 1);
    m_listEmpty = label(QString(), side, QStringLiteral("zelto-connected-serve-list-empty"));
    sideLayout->addWidget(m_listEmpty);
    split->addWidget(side);

    m_panel = new QStackedWidget(split);
    m_panel->setMinimumWidth(435);
    // The panel's own events have to be watched because its width also changes when the splitter
    // is dragged, without a resize of the window. With the window at its minimum of 735 and the
    // side column at 245, about 490 is left, under the 525 at which the panel turns compact.
    m_panel->installEventFilter(this);
    m_panelNotice = label(QString(), m_panel, QStringLiteral("zelto-connected-serve-panel-notice"));
    m_panelNotice->setAlignment(Qt::AlignCenter);
    m_panel->addWidget(m_panelNotice);
    auto* scroll = new QScrollArea(m_panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_account = new QWidget(scroll);
    m_accountLayout = new QVBoxLayout(m_account);
    m_accountLayout->setContentsMargins(20, 18, 20, 18);
    scroll->setWidget(m_account);
    m_panel->addWidget(scroll);
    split->addWidget(m_panel);
    // Extra width goes to the account panel; the side column keeps its size within its limits.
    split->setStretchFactor(1, 1);
    m_content->addWidget(split);
    root->addWidget(m_content, 1);

    // A resumed account is selected before the first render and before the list read, which looks
    // for the selected id in its answer and would otherwise have nothing to match.
    if (!m_state.selectedID && m_inputs.resumeAccountID)
        m_state.selectedID = m_inputs.resumeAccountID;
    render();
    refresh(this, false);
    // The list and the resumed account are read side by side, and either may answer first. That is
    // why `refresh()` keeps the customer set here when it fills an empty detail and resets the
    // other options.
    if (m_state.selectedID)
        refreshSelection(this, m_state.selectedID);
    // Without an `isActive` callback the window counts as active.
    m_active = !m_inputs.isActive || m_inputs.isActive();
    poll(this, ++m_polling, true);
}

View::~ZeltoConnectedServeView()
{
    // Reads and pricing still under way were given this token, so closing the view asks them to
    // stop; they treat ZeltoCancelled as an end without a message.
    m_closing.cancel();
}

// Looks the mode up in the shared table of rows; a mode without a row gives an empty string.
QString View::title(Mode mode)
{
    for (const ModeRow& row : kModes)
        if (row.mode == mode)
            return QString::fromUtf8(row.title);
    return {};
}

ZeltoConnectedServeClient View::client() const
{
    return {m_inputs.scope, m_inputs.loadProducts, m_inputs.quoteServe, m_inputs.request};
}

QString View::money(int64_t cents) const
{
    return ZeltoMoney::formatted(cents, m_inputs.currency, m_inputs.locale);
}

// The detail counts only while it belongs to the selected id. Right after `select()` the state
// still holds the previous account's detail, and this check keeps it from being taken for the new
// one.
std::optional<ZeltoServeAccount> View::selectedAccount() const
{
    if (m_state.detail && m_state.selectedID && m_state.detail->accountId == *m_state.selectedID)
        return m_state.detail;
    return std::nullopt;
}

// A quiet read is left out on purpose of the three flags: it sets `polling`, not `refreshing`, so
// it does not make the screen count as busy.
bool View::working() const
{
    return m_state.refreshing || m_state.previewJob || m_state.preparingDocument;
}

// Keeps the accounts whose table name or one of whose round numbers contains the query. A blank
// query gives the whole list, and an unread list gives none.
std::vector<ZeltoServeAccount> View::filteredAccounts() const
{
    if (!m_state.accounts)
        return {};
    const QString q = m_state.query.trimmed();
    if (q.isEmpty())
        return m_state.accounts->accounts;
    // Case and accents aside, as people search.
    const auto fold = [](const QString& text) {
        QString plain;
        // Decomposition splits an accented letter into its base and a combining mark, and the
        // marks are dropped. "Jardín" becomes "jardin", so "JARDIN" finds it.
        for (const QChar c : text.normalized(QString::NormalizationForm_D))
            if (c.category() != QChar::Mark_NonSpacing)
                plain.append(c);
        return plain.toCaseFolded();
    };
    const QString needle = fold(q);
    std::vector<ZeltoServeAccount> found;
    for (const ZeltoServeAccount& account : m_state.accounts->accounts) {
        bool match = fold(account.tableName).contains(needle);
        for (const auto& round : account.rounds)
            match = match || fold(round.number).contains(needle);
        if (match)
            found.push_back(account);
    }
    return found;
}

QCoro::Task<> View::refresh(QPointer<View> self, bool quiet)
{
    // One list read at a time, quiet or not: a second call returns without doing anything.
    if (!self || self->m_state.refreshing || self->m_state.polling)
        co_return;
    self->update([&](State& state) {
        if (quiet) {
            state.polling = true;
        } else {
            state.refreshing = true;
            state.listError.reset();
        }
    });
    if (!quiet)
        self->invalidatePreview();
    const ZeltoCancelToken cancel = self->m_closing;
    std::optional<ZeltoServeAccounts> answer;
    std::exception_ptr failure;
    try {
        auto reading = self->client().accounts(std::nullopt, cancel);
        answer = co_await reading;
    } catch (...) {
        // The failure is kept rather than handled in the catch, so that the flags below are
        // cleared on success and failure alike.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    View& view = *self;
    bool reset = false;
    bool cleared = false;
    view.m_state.loading = false;
    view.m_state.refreshing = false;
    view.m_state.polling = false;
    // A quiet answer that arrives while a pre-check is being priced, a document prepared or one
    // shown is dropped whole. Taking it would replace the account under that work; the next round
    // reads again.
    if (answer && !(quiet && (view.working() || view.m_state.showingDocument))) {
        State& state = view.m_state;
        state.accounts = answer;
        state.listError.reset();
        const ZeltoServeAccount* found = nullptr;
        if (state.selectedID)
            for (const ZeltoServeAccount& account : answer->accounts)
                if (account.accountId == *state.selectedID) {
                    found = &account;
                    break;
                }
        if (found) {
            // The chosen portion may no longer fit the account: another account's detail was held
            // or none, one of the two flags flipped, or paying by amount is chosen but no longer
            // supported. Other changes, such as a new revision alone, keep the options and the
            // pre-check.
            reset = !state.detail || state.detail->accountId != found->accountId
                || state.detail->hasPendingTerminal() != found->hasPendingTerminal()
                || state.detail->hasItemizedRounds() != found->hasItemizedRounds()
                || (!answer->supportsAmount() && state.options.mode == Mode::amount);
            state.detail = *found;
            state.detailError.reset();
        } else {
            // The selected account is gone from the list, so the selection goes with it; with
            // nothing selected before, there is nothing to clear.
            cleared = state.selectedID.has_value();
            state.selectedID.reset();
            state.detail.reset();
        }
    } else if (failure && !quiet) {
        bool cancelled = false;
        // Rethrown only to tell a cancellation from a real failure. A cancelled read leaves the
        // list as it was, while a failed one drops list, selection and detail so that old accounts
        // are not shown beside the error.
        try {
            std::rethrow_exception(failure);
        } catch (const ZeltoCancelled&) {
            cancelled = true;
        } catch (...) {
        }
        if (!cancelled) {
            view.m_state.accounts.reset();
            view.m_state.selectedID.reset();
            view.m_state.detail.reset();
            view.m_state.listError = ZeltoServeFailure::text(failure);
        }
    }
    if (reset || cleared) {
        view.invalidatePreview();
        if (reset)
            {
            // Portion, tip and discount go back to their defaults, but the customer stays, since
            // it belongs to the account and not to the portion.
            Options kept;
            kept.customer = view.m_state.options.customer;
            view.m_state.options = kept;
        }
        else
            view.m_state.options = Options{};
    }
    // The fields above were written straight into the state, so this empty change is what draws
    // them and emits `changed()`, once for all of them.
    view.update([](State&) {});
}

void View::select(const std::optional<QString>& accountID)
{
    if (accountID == m_state.selectedID)
        return;
    // The id is set before the read starts, because the read compares its answer with the selected
    // id and drops it when they differ.
    update([&](State& state) { state.selectedID = accountID; });
    refreshSelection(this, accountID);
}

QCoro::Task<> View::refreshSelection(QPointer<View> self, std::optional<QString> id)
{
    if (!self)
        co_return;
    // Everything tied to the previous account is cleared before the wait, so its pre-check,
    // options and detail do not stand under the new selection while the read runs.
    self->invalidatePreview();
    self->update([&](State& state) {
        std::optional<ZeltoConnectedCheckoutCustomer> customer;
        if (id && self->m_inputs.customerForAccount)
            customer = self->m_inputs.customerForAccount(*id);
        Options fresh;
        fresh.customer = customer;
        state.options = fresh;
        state.detail.reset();
        state.detailError.reset();
    });
    if (!id)
        co_return;
    const ZeltoCancelToken cancel = self->m_closing;
    try {
        auto reading = self->client().accounts(id, cancel);
        const ZeltoServeAccounts answer = co_await reading;
        // If table A is chosen and then B before A answers, A's answer stops here and B's detail
        // is left alone.
        if (!self || self->m_state.selectedID != id)
            co_return;
        self->update([&](State& state) {
            if (answer.enabled && !answer.accounts.empty())
                state.detail = answer.accounts.front();
            else
                state.detailError = QStringLiteral("La mesa ya no tiene una cuenta abierta. Actualiza la lista.");
        });
    } catch (const ZeltoCancelled&) {
    } catch (...) {
        const QString message = ZeltoServeFailure::text(std::current_exception());
        if (self && self->m_state.selectedID == id)
            self->update([&](State& state) { state.detailError = message; });
    }
}

QCoro::Task<> View::poll(QPointer<View> self, int64_t generation, bool wait)
{
    // The generation is compared after each wait. If the window leaves and returns within one
    // wait, `m_polling` goes from 1 to 3: the first loop wakes, sees 3 and ends, and only the loop
    // started with 3 goes on.
    const auto current = [&] { return self && self->m_polling == generation; };
    // A loop started with the screen begins with its wait: the first load
    // is still under way. One started by the window coming back reads at
    // once.
    while (current()) {
        if (wait) {
            auto waiting = self->m_clock.sleep(std::chrono::seconds(kPollSeconds));
            co_await waiting;
            if (!current())
                co_return;
        }
        wait = true;
        const State& state = self->m_state;
        const bool active = self->m_active && (!self->m_inputs.isActive || self->m_inputs.isActive());
        // An inactive window ends the loop instead of pausing it; `setActive()` starts another
        // when the window returns.
        if (!active)
            co_return;
        // A busy screen skips this round without ending the loop, which tries again after the next
        // wait.
        if (!state.loading && !state.refreshing && !state.preparingDocument && !state.previewJob
            && !state.showingDocument) {
            auto reading = refresh(self, true);
            co_await reading;
        }
    }
}

void View::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // A change of phase ends the running loop; an active window starts a
    // new one.
    ++m_polling;
    if (active)
        poll(this, m_polling, false);
}

void View::chooseCustomer(const std::optional<ZeltoConnectedCheckoutCustomer>& customer)
{
    // The picker closes even when the same customer was chosen, so this comes before the
    // comparison.
    if (m_customers)
        m_customers->close();
    if (customer == m_state.options.customer)
        return;
    invalidatePreview();
    Options next = m_state.options;
    next.customer = customer;
    update([&](State& state) { state.options = next; });
}

void View::setOptions(const Options& options)
{
    // Setting equal options must not cost the user the pre-check, so only a real difference clears
    // it.
    if (options == m_state.options)
        return;
    invalidatePreview();
    update([&](State& state) { state.options = options; });
}

// Writes the state without drawing it, so the change shows at the next `update()`. Clearing
// `previewJob` also disowns a `prepare()` still running, whose answer then finds no job with its
// id. The discount grant goes too, because it was obtained for the preview being dropped.
void View::invalidatePreview()
{
    m_state.previewJob.reset();
    m_state.preview.reset();
    m_state.previewOptions.reset();
    m_state.previewRecipe.reset();
    m_state.previewError.reset();
    m_state.ticketOutcome.reset();
    m_state.discountGrant.reset();
    m_state.confirmPrint = false;
}

// Turns the typed options into a job, or stops at the first invalid field with a message in
// `previewError`. The old pre-check is cleared first, so a refusal does not stand beside an
// earlier price.
void View::requestPreview()
{
    const std::optional<ZeltoServeAccount> account = selectedAccount();
    if (!account)
        return;
    invalidatePreview();
    const Options& options = m_state.options;
    const auto refuse = [this](const char* message) {
        update([&](State& state) { state.previewError = QString::fromUtf8(message); });
    };
    // A blank tip means zero.
    int64_t tip = 0;
    if (const QString text = options.tip.trimmed(); !text.isEmpty()) {
        const std::optional<int64_t> cents = ZeltoMoney::cents(text);
        if (!cents)
            return refuse("Escribe la propina con hasta dos decimales o deja el campo vacío.");
        tip = *cents;
    }
    // A blank discount stays empty rather than zero, so `prepare()` can tell "none given" from a
    // typed 0. When the account's discount is locked, the typed text is ignored and not even
    // validated.
    std::optional<int64_t> discount;
    if (const QString text = options.discount.trimmed(); !text.isEmpty() && !account->discountLocked.value_or(false)) {
        discount = ZeltoMoney::cents(text);
        if (!discount)
            return refuse("Escribe el descuento con hasta dos decimales o deja el campo vacío.");
    }
    Selection selection;
    QString method = title(options.mode);
    switch (options.mode) {
    case Mode::full:
        selection = Selection::full();
        break;
    case Mode::guest: {
        std::set<QString> ids;
        // Units without a seat count as guest 0, so choosing guest 0 gathers those assigned to
        // nobody.
        for (const auto& unit : account->deliveredUnits())
            if (unit.seat.value_or(0) == options.selectedGuest)
                ids.insert(unit.id);
        selection = Selection::units(std::move(ids));
        method = guestTitle(options.selectedGuest);
        break;
    }
    case Mode::items: {
        bool shared = false;
        std::set<QString> ids;
        for (const auto& [id, parts] : options.unitParts) {
            // A single divided unit turns the whole choice into shares. With parts {a: 1, b: 3}
            // both go as unit shares; with {a: 1, b: 1} they go as the plain units a and b.
            shared = shared || parts != 1;
            ids.insert(id);
        }
        selection = shared ? Selection::unitShares(options.unitParts) : Selection::units(std::move(ids));
        break;
    }
    case Mode::equalShares: {
        bool number = false;
        const qlonglong parts = options.parts.trimmed().toLongLong(&number);
        // Text that is not a whole number is refused along with 1 and 101, while 2 and 100 pass.
        if (!number || parts < 2 || parts > 100)
            return refuse("Elige entre 2 y 100 partes.");
        selection = Selection::equalShares(parts);
        method = QStringLiteral("1 de %1 partes del saldo").arg(QString::number(parts));
        break;
    }
    case Mode::amount: {
        const std::optional<int64_t> cents = ZeltoMoney::cents(options.amount);
        // Support is asked of the latest list, so without a list an amount is refused even if it
        // is well written.
        if (!m_state.accounts || !m_state.accounts->supportsAmount() || !cents || *cents <= 0)
            return refuse("Escribe un importe mayor que cero con hasta dos decimales.");
        selection = Selection::amount(*cents);
        break;
    }
    }
    // The job copies the account and options as they are now, so `prepare()` can later compare
    // them with what the screen shows. The new id sets this request apart from an earlier one with
    // the same options.
    PreviewJob job{QUuid::createUuid(), *account, selection, method, tip, discount, options};
    update([&](State& state) { state.previewJob = job; });
    prepare(this, std::move(job));
}

QCoro::Task<> View::prepare(QPointer<View> self, PreviewJob job)
{
    const ZeltoCancelToken cancel = self->m_closing;
    try {
        auto preparing = self->client().prepare(job.account, job.selection, job.tip, job.discount, job.options.customer, cancel);
        ZeltoConnectedServePrepared prepared = co_await preparing;
        if (!self)
            co_return;
        const std::optional<ZeltoServeAccount> shown = self->selectedAccount();
        // The result is kept only if the job is still the one awaited, the options are unchanged,
        // and the same account is shown at the same revision. Otherwise the price would describe a
        // portion or balance no longer on screen.
        const bool current = self->m_state.previewJob && self->m_state.previewJob->id == job.id
            && self->m_state.options == job.options && shown && shown->accountId == job.account.accountId
            && shown->revision == job.account.revision;
        if (current)
            self->update([&](State& state) {
                state.preview = std::move(prepared);
                state.previewOptions = job.options;
                state.previewRecipe = job;
                state.previewMethod = job.method;
                state.previewJob.reset();
            });
    } catch (const ZeltoCancelled&) {
    } catch (...) {
        const QString message = ZeltoServeFailure::text(std::current_exception());
        // A failure is shown only for the job still awaited; that of a replaced job is dropped.
        if (self && self->m_state.previewJob && self->m_state.previewJob->id == job.id)
            self->update([&](State& state) { state.previewError = message; });
    }
    // Ends the busy state after a failure, a cancellation or a discarded result. The id check
    // keeps an old job that finishes late from clearing a newer one.
    if (self && self->m_state.previewJob && self->m_state.previewJob->id == job.id)
        self->update([](State& state) { state.previewJob.reset(); });
}
