#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"

#include <chrono>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/orders/screen/ZeltoConnectedServeDiscountInbox.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeDiscountPanel.h"
#include "connected/orders/serve/screen/ZeltoConnectedServePrecheckPDF.h"
#include "connected/orders/serve/screen/ZeltoServeFailure.h"
#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "printing/ZeltoConnectedPDFSheet.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCustomers.h"

using View = ZeltoConnectedServeView;
using Selection = ZeltoServeSelection;

namespace {

const char* const kChanged = "Actualiza la cuenta y vuelve a calcular la precuenta.";
const char* const kChangedForPrint = "La mesa o la precuenta cambió. Actualízala antes de imprimir.";
const char* const kChangedForPDF = "La mesa o la precuenta cambió. Actualízala antes de abrir el PDF.";
const char* const kPrinterChanged = "Cambió el destino de impresión o la precuenta. Verifica la mesa y la impresora.";

struct ModeRow {
    View::Mode mode;
    const char* name;
    const char* title;
};

constexpr ModeRow kModes[] = {
    {View::Mode::full, "full", "Cuenta completa"},
    {View::Mode::guest, "guest", "Comensal"},
    {View::Mode::items, "items", "Artículos"},
    {View::Mode::equalShares, "equalShares", "Partes iguales"},
    {View::Mode::amount, "amount", "Por monto"},
};

// Takes the widgets out at once, so that nothing finds them any more, and
// deletes them once the event that may have come from one of them is over.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

QString guestTitle(int64_t seat)
{
    return seat == 0 ? QStringLiteral("Consumo compartido") : QStringLiteral("Comensal ") + QString::number(seat);
}

QLabel* label(const QString& text, QWidget* parent, const QString& name = {})
{
    auto* made = new QLabel(text, parent);
    made->setWordWrap(true);
    if (!name.isEmpty()) {
        made->setObjectName(name);
        made->setAccessibleName(name);
    }
    return made;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(name);
    made->setAccessibleName(name);
    return made;
}

}  // namespace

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
    m_refresh = button(QStringLiteral("Actualizar"), QStringLiteral("zelto-connected-serve-refresh"), this);
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(this, false); });
    header->addWidget(m_refresh);
    if (m_inputs.discountClient) {
        m_inbox = button(QStringLiteral("Autorizaciones"), QStringLiteral("zelto-connected-serve-discount-inbox"), this);
        connect(m_inbox, &QPushButton::clicked, this, [this] {
            auto* inbox = new ZeltoConnectedServeDiscountInbox(m_inputs.discountClient, nullptr, m_clock,
                                                               m_inputs.timeZone, this);
            inbox->setAttribute(Qt::WA_DeleteOnClose);
            inbox->open();
        });
        header->addWidget(m_inbox);
    }
    m_close = button(QStringLiteral("Cerrar"), QStringLiteral("zelto-connected-serve-close"), this);
    connect(m_close, &QPushButton::clicked, this, &View::reject);
    header->addWidget(m_close);
    root->addLayout(header);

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
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        update([&](State& state) { state.query = text; });
    });
    sideLayout->addWidget(m_search);
    m_list = new QListWidget(side);
    m_list->setObjectName(QStringLiteral("zelto-connected-serve-list"));
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        select(item->data(Qt::UserRole).toString());
    });
    sideLayout->addWidget(m_list, 1);
    m_listEmpty = label(QString(), side, QStringLiteral("zelto-connected-serve-list-empty"));
    sideLayout->addWidget(m_listEmpty);
    split->addWidget(side);

    m_panel = new QStackedWidget(split);
    m_panel->setMinimumWidth(435);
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
    split->setStretchFactor(1, 1);
    m_content->addWidget(split);
    root->addWidget(m_content, 1);

    if (!m_state.selectedID && m_inputs.resumeAccountID)
        m_state.selectedID = m_inputs.resumeAccountID;
    render();
    refresh(this, false);
    if (m_state.selectedID)
        refreshSelection(this, m_state.selectedID);
    m_active = !m_inputs.isActive || m_inputs.isActive();
    poll(this, ++m_polling, true);
}

View::~ZeltoConnectedServeView()
{
    m_closing.cancel();
}

QString View::title(Mode mode)
{
    for (const ModeRow& row : kModes)
        if (row.mode == mode)
            return QString::fromUtf8(row.title);
    return {};
}

template <typename Change>
void View::update(Change&& change)
{
    change(m_state);
    render();
    Q_EMIT changed();
}

ZeltoConnectedServeClient View::client() const
{
    return {m_inputs.scope, m_inputs.loadProducts, m_inputs.quoteServe, m_inputs.request};
}

QString View::money(int64_t cents) const
{
    return ZeltoMoney::formatted(cents, m_inputs.currency, m_inputs.locale);
}

std::optional<ZeltoServeAccount> View::selectedAccount() const
{
    if (m_state.detail && m_state.selectedID && m_state.detail->accountId == *m_state.selectedID)
        return m_state.detail;
    return std::nullopt;
}

bool View::working() const
{
    return m_state.refreshing || m_state.previewJob || m_state.preparingDocument;
}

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
            reset = !state.detail || state.detail->accountId != found->accountId
                || state.detail->hasPendingTerminal() != found->hasPendingTerminal()
                || state.detail->hasItemizedRounds() != found->hasItemizedRounds()
                || (!answer->supportsAmount() && state.options.mode == Mode::amount);
            state.detail = *found;
            state.detailError.reset();
        } else {
            cleared = state.selectedID.has_value();
            state.selectedID.reset();
            state.detail.reset();
        }
    } else if (failure && !quiet) {
        bool cancelled = false;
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
            Options kept;
            kept.customer = view.m_state.options.customer;
            view.m_state.options = kept;
        }
        else
            view.m_state.options = Options{};
    }
    view.update([](State&) {});
}

void View::select(const std::optional<QString>& accountID)
{
    if (accountID == m_state.selectedID)
        return;
    update([&](State& state) { state.selectedID = accountID; });
    refreshSelection(this, accountID);
}

QCoro::Task<> View::refreshSelection(QPointer<View> self, std::optional<QString> id)
{
    if (!self)
        co_return;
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
        if (!active)
            co_return;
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
    if (options == m_state.options)
        return;
    invalidatePreview();
    update([&](State& state) { state.options = options; });
}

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
    int64_t tip = 0;
    if (const QString text = options.tip.trimmed(); !text.isEmpty()) {
        const std::optional<int64_t> cents = ZeltoMoney::cents(text);
        if (!cents)
            return refuse("Escribe la propina con hasta dos decimales o deja el campo vacío.");
        tip = *cents;
    }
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
            shared = shared || parts != 1;
            ids.insert(id);
        }
        selection = shared ? Selection::unitShares(options.unitParts) : Selection::units(std::move(ids));
        break;
    }
    case Mode::equalShares: {
        bool number = false;
        const qlonglong parts = options.parts.trimmed().toLongLong(&number);
        if (!number || parts < 2 || parts > 100)
            return refuse("Elige entre 2 y 100 partes.");
        selection = Selection::equalShares(parts);
        method = QStringLiteral("1 de %1 partes del saldo").arg(QString::number(parts));
        break;
    }
    case Mode::amount: {
        const std::optional<int64_t> cents = ZeltoMoney::cents(options.amount);
        if (!m_state.accounts || !m_state.accounts->supportsAmount() || !cents || *cents <= 0)
            return refuse("Escribe un importe mayor que cero con hasta dos decimales.");
        selection = Selection::amount(*cents);
        break;
    }
    }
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
        if (self && self->m_state.previewJob && self->m_state.previewJob->id == job.id)
            self->update([&](State& state) { state.previewError = message; });
    }
    if (self && self->m_state.previewJob && self->m_state.previewJob->id == job.id)
        self->update([](State& state) { state.previewJob.reset(); });
}

bool View::isCurrent(const ZeltoConnectedServePrepared& prepared) const
{
    const std::optional<ZeltoServeAccount> account = selectedAccount();
    return m_state.preview == prepared && m_state.previewOptions == m_state.options && account
        && account->accountId == prepared.handoff.accountId && account->revision == prepared.handoff.revision
        && !account->hasPendingTerminal() && (!m_inputs.receiptActions || m_inputs.receiptActions->isCurrent());
}

bool View::hasRequiredApproval(const ZeltoConnectedServePrepared& prepared) const
{
    if (!prepared.precheck.discountRequiresApproval)
        return true;
    if (!m_inputs.discountClient || !m_state.discountGrant)
        return false;
    return m_state.discountGrant->applies(prepared.quoteResponse, prepared.handoff, m_inputs.discountClient->owner(),
                                          m_clock.now());
}

void View::continueToCheckout(const ZeltoConnectedServePrepared& prepared)
{
    const std::optional<ZeltoServeAccount> account = selectedAccount();
    const bool fits = m_state.preview == prepared && m_state.previewOptions == m_state.options && account
        && account->accountId == prepared.handoff.accountId && account->revision == prepared.handoff.revision
        && (!m_inputs.checkoutAccountID || *m_inputs.checkoutAccountID == account->accountId)
        && !account->hasPendingTerminal() && hasRequiredApproval(prepared) && m_inputs.onCheckout;
    if (!fits) {
        update([](State& state) { state.previewError = QString::fromUtf8(kChanged); });
        return;
    }
    // The pre-check as shown, with the approval the screen holds now.
    ZeltoConnectedServePrepared handed = prepared;
    handed.discountGrant = m_state.discountGrant;
    try {
        m_inputs.onCheckout(handed);
    } catch (...) {
        const QString message = ZeltoServeFailure::text(std::current_exception());
        update([&](State& state) { state.previewError = message; });
        return;
    }
    accept();
}

QCoro::Task<ZeltoServeAccount> View::validatedPrecheck(QPointer<View> self, ZeltoConnectedServePrepared prepared)
{
    const auto changed = [] { return ZeltoError::invalid(QString::fromUtf8(kChangedForPrint)); };
    if (!self || !self->isCurrent(prepared) || !self->m_state.previewRecipe)
        throw changed();
    const PreviewJob recipe = *self->m_state.previewRecipe;
    const ZeltoConnectedServeClient client = self->client();
    auto reading = client.accounts(prepared.handoff.accountId);
    const ZeltoServeAccounts answer = co_await reading;
    if (!self || !answer.enabled || answer.accounts.empty())
        throw changed();
    const ZeltoServeAccount fresh = answer.accounts.front();
    if (fresh.revision != prepared.handoff.revision || fresh.hasPendingTerminal() || !self->isCurrent(prepared))
        throw changed();
    auto preparing = client.prepare(fresh, recipe.selection, recipe.tip, recipe.discount, recipe.options.customer);
    const ZeltoConnectedServePrepared again = co_await preparing;
    if (!self || !self->isCurrent(prepared) || again.precheck != prepared.precheck || again.quoteHash != prepared.quoteHash
        || again.handoff != prepared.handoff)
        throw changed();
    if (again.precheck.discountRequiresApproval) {
        // The approval is read again too: the grant goes with what the
        // service says of it now.
        const auto unavailable = [] {
            return ZeltoConnectedServeDiscountError(ZeltoConnectedServeDiscountError::Case::approvalUnavailable);
        };
        const std::shared_ptr<ZeltoConnectedServeDiscountClient> discounts = self->m_inputs.discountClient;
        if (!discounts || !self->m_state.discountGrant || !self->hasRequiredApproval(again))
            throw unavailable();
        const ZeltoConnectedServeDiscountQuote quote = ZeltoConnectedServeDiscountQuote::make(again.quoteResponse, again.handoff);
        const std::optional<ZeltoConnectedServeDiscountApproval> tracked = discounts->tracked(quote);
        if (!tracked || tracked->documentId != self->m_state.discountGrant->approval().documentId)
            throw unavailable();
        auto refreshing = discounts->refresh(*tracked, quote);
        const ZeltoConnectedServeDiscountApproval refreshed = co_await refreshing;
        if (!self)
            throw ZeltoCancelled();
        const std::optional<ZeltoConnectedServeDiscountGrant> renewed = discounts->grant(quote, refreshed);
        if (self->isCurrent(prepared) && renewed
            && renewed->applies(again.quoteResponse, again.handoff, discounts->owner(), self->m_clock.now())) {
            self->update([&](State& state) { state.discountGrant = renewed; });
        } else {
            self->update([](State& state) { state.discountGrant.reset(); });
            throw unavailable();
        }
    }
    co_return fresh;
}

QCoro::Task<> View::preparePDF(QPointer<View> self, ZeltoConnectedServePrepared prepared)
{
    if (!self || self->working() || !self->isCurrent(prepared) || !self->selectedAccount())
        co_return;
    const QString table = self->selectedAccount()->tableName;
    self->beginDocument();
    std::optional<QString> failure;
    try {
        std::optional<ZeltoThermalTicket::ConnectedBusiness> business;
        if (self->m_inputs.receiptActions) {
            const ZeltoConnectedReceiptActions actions = *self->m_inputs.receiptActions;
            auto reading = actions.business(actions.currentOwner(), true, true, true);
            business = co_await reading;
        }
        if (!self)
            co_return;
        if (!self->isCurrent(prepared))
            throw ZeltoError::invalid(QString::fromUtf8(kChangedForPDF));
        ZeltoConnectedDocument document = ZeltoConnectedServePrecheckPDF::make(
            prepared.precheck, table, self->m_inputs.branchName, self->m_state.previewMethod, business,
            [view = self.data()](int64_t cents) { return view->money(cents); }, self->m_clock.now());
        // Printing from the sheet asks again that the pre-check is current.
        const QPointer<View> screen = self;
        auto* sheet = new ZeltoConnectedPDFSheet(
            std::move(document),
            [screen, prepared] { return screen && screen->isCurrent(prepared) && screen->hasRequiredApproval(prepared); },
            [screen, prepared]() -> QCoro::Task<> {
                auto validating = validatedPrecheck(screen, prepared);
                co_await validating;
            },
            self);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        self->m_document = sheet;
        self->m_state.showingDocument = true;
        QObject::connect(sheet, &QDialog::finished, self, [screen] {
            if (screen)
                screen->update([](State& state) { state.showingDocument = false; });
        });
        sheet->open();
    } catch (const ZeltoCancelled&) {
    } catch (...) {
        failure = ZeltoServeFailure::text(std::current_exception());
    }
    if (self)
        self->endDocument(failure);
}

QCoro::Task<> View::printPrecheck(QPointer<View> self, ZeltoConnectedServePrepared prepared)
{
    if (!self || self->working() || !self->isCurrent(prepared) || !self->m_printer || !self->m_inputs.receiptActions
        || self->m_printer->configuration().route == ZeltoPrinterConfiguration::Route::system || self->m_printer->isBusy())
        co_return;
    self->beginDocument();
    const ZeltoPrinterConfiguration snapshot = self->m_printer->configuration();
    std::optional<QString> failure;
    try {
        const ZeltoConnectedReceiptActions actions = *self->m_inputs.receiptActions;
        auto reading = actions.business(actions.currentOwner(), true, true, snapshot.supportsRasterLogo());
        const ZeltoThermalTicket::ConnectedBusiness business = co_await reading;
        auto validating = validatedPrecheck(self, prepared);
        const ZeltoServeAccount fresh = co_await validating;
        if (!self)
            co_return;
        ZeltoThermalTicket::Precheck ticket;
        for (const auto& line : prepared.precheck.lines)
            ticket.lines.push_back({line.name, line.quantity, line.totalCents});
        ticket.subtotalCents = prepared.precheck.subtotalCents;
        ticket.taxCents = prepared.precheck.taxCents;
        ticket.tipCents = prepared.precheck.tipCents;
        ticket.totalCents = prepared.precheck.totalCents;
        ticket.discountCents = prepared.precheck.discountCents;
        ticket.remainingCents = prepared.precheck.remainingCents;
        const QByteArray data = ZeltoThermalTicket::servePrecheck(ticket, fresh.tableName, self->m_state.previewMethod,
                                                                  business, snapshot.thermal, self->m_clock.now());
        if (!self->m_printer || !(self->m_printer->configuration() == snapshot) || self->m_printer->isBusy()
            || !self->isCurrent(prepared))
            throw ZeltoError::invalid(QString::fromUtf8(kPrinterChanged));
        auto sending = self->m_printer->send(data);
        const ZeltoThermalPrinter::Outcome outcome = co_await sending;
        if (self)
            self->m_state.ticketOutcome = outcome;
    } catch (const ZeltoCancelled&) {
    } catch (...) {
        failure = ZeltoServeFailure::text(std::current_exception());
    }
    if (self)
        self->endDocument(failure);
}

void View::beginDocument()
{
    update([](State& state) {
        state.preparingDocument = true;
        state.previewError.reset();
    });
}

void View::endDocument(const std::optional<QString>& failure)
{
    update([&](State& state) {
        state.preparingDocument = false;
        if (failure)
            state.previewError = failure;
    });
}

void View::reject()
{
    if (m_state.preparingDocument)
        return;
    QDialog::reject();
}

QWidget* View::amountRow(const QString& title, const QString& value, QWidget* parent, const QString& name)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label(title, row), 1);
    auto* amount = new QLabel(value, row);
    amount->setObjectName(name);
    amount->setMinimumWidth(amount->sizeHint().width());
    layout->addWidget(amount, 0, Qt::AlignRight | Qt::AlignTop);
    return row;
}

void View::render()
{
    // The approval panel, made while the result is drawn, writes its grant
    // at once: that write is drawn on the next turn.
    if (m_rendering) {
        QMetaObject::invokeMethod(this, [self = QPointer<View>(this)] {
            if (self)
                self->render();
        }, Qt::QueuedConnection);
        return;
    }
    m_rendering = true;
    const bool busy = working();
    m_refresh->setEnabled(!m_state.loading && !busy && !m_state.polling);
    m_close->setEnabled(!m_state.preparingDocument);
    if (m_state.loading) {
        m_content->setCurrentWidget(m_loading);
    } else if (m_state.listError) {
        m_failureText->setText(*m_state.listError);
        m_content->setCurrentWidget(m_failure);
    } else if (m_state.accounts && m_state.accounts->enabled) {
        m_content->setCurrentIndex(3);
    } else {
        m_content->setCurrentWidget(m_disabled);
    }
    renderList();
    renderAccount();
    if (m_inbox)
        m_inbox->setEnabled(!m_state.loading && !busy);
    m_rendering = false;
}

bool View::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::Resize)
        arrange();
    return QDialog::eventFilter(watched, event);
}

void View::arrange()
{
    const bool compact = m_panel->width() < 525;
    if (compact == m_compact)
        return;
    m_compact = compact;
    const int vertical = m_compact ? 14 : 18;
    // The regular panel keeps the style's own spacing between its parts.
    m_accountLayout->setSpacing(m_compact ? 12 : -1);
    m_accountLayout->setContentsMargins(20, vertical, 20, vertical);
    placeTiles();
    placeActions();
}

void View::placeTiles()
{
    if (!m_modeTiles || !m_modes || m_modes->buttons().isEmpty())
        return;
    auto* grid = static_cast<QGridLayout*>(m_modeTiles->layout());
    const QList<QAbstractButton*> tiles = m_modes->buttons();
    for (QAbstractButton* tile : tiles)
        grid->removeWidget(tile);
    const int columns = m_compact ? 2 : int(tiles.size());
    for (int column = 0; column <= int(tiles.size()); ++column)
        grid->setColumnStretch(column, 0);
    for (qsizetype at = 0; at < tiles.size(); ++at)
        grid->addWidget(tiles[at], int(at) / columns, int(at) % columns);
    // The tiles keep their width; what is left goes to the empty column.
    grid->setColumnStretch(columns, 1);
    grid->setSpacing(m_compact ? 6 : 8);
}

void View::placeActions()
{
    if (!m_actions)
        return;
    auto* row = static_cast<QBoxLayout*>(m_actions->layout());
    row->setDirection(m_compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    row->setSpacing(m_compact ? 6 : 8);
}

void View::renderList()
{
    const std::vector<ZeltoServeAccount> shown = filteredAccounts();
    QStringList rows;
    QStringList ids;
    for (const ZeltoServeAccount& account : shown) {
        QString detail;
        if (account.hasPendingTerminal())
            detail = QStringLiteral("Pago en revisión");
        else
            detail = account.rounds.size() == 1 ? QStringLiteral("1 comanda")
                                                 : QStringLiteral("%1 comandas").arg(QString::number(account.rounds.size()));
        if (!account.hasPendingTerminal() && account.remainingItemCents)
            detail += QStringLiteral("  ") + money(*account.remainingItemCents);
        rows << account.tableName + u'\n' + detail;
        ids << account.accountId;
    }
    // The rows are made again only when what they say changed: a click on a
    // row redraws the screen while the list still handles that click.
    if (rows != m_listedRows || ids != m_listedIDs) {
        m_listedRows = rows;
        m_listedIDs = ids;
        m_list->clear();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            auto* item = new QListWidgetItem(rows[i], m_list);
            item->setData(Qt::UserRole, ids[i]);
            item->setData(Qt::AccessibleTextRole, QString(QStringLiteral("zelto-connected-serve-table-") + ids[i]));
        }
    }
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setSelected(m_list->item(i)->data(Qt::UserRole).toString() == m_state.selectedID);
    m_list->setEnabled(!working());
    m_list->setVisible(!shown.empty());
    m_listEmpty->setVisible(shown.empty());
    m_listEmpty->setText(m_state.query.isEmpty() ? QStringLiteral("Sin mesas abiertas") : QStringLiteral("Sin resultados"));
}

void View::renderAccount()
{
    const std::optional<ZeltoServeAccount> account = selectedAccount();
    if (!account) {
        m_shownAccount.clear();
        if (m_state.detailError)
            m_panelNotice->setText(QStringLiteral("Cuenta no disponible\n") + *m_state.detailError);
        else if (m_state.selectedID)
            m_panelNotice->setText(QStringLiteral("Consultando cuenta…"));
        else
            m_panelNotice->setText(QStringLiteral("Selecciona una mesa\nConsulta sus comandas y prepara la precuenta."));
        m_panel->setCurrentIndex(0);
        return;
    }
    m_panel->setCurrentIndex(1);
    // The controls are made once per account and revision, so that typing
    // into them is never interrupted by a redraw.
    const QString key = account->accountId + u'#' + account->revision + u'#'
        + QString::number(m_state.accounts && m_state.accounts->supportsAmount());
    if (key != m_shownAccount) {
        m_shownAccount = key;
        clearLayout(m_accountLayout);
        m_result = nullptr;
        QWidget* page = m_account;
        auto* name = label(account->tableName, page, QStringLiteral("zelto-connected-serve-table-name"));
        QFont big = name->font();
        big.setPointSizeF(big.pointSizeF() * 1.6);
        big.setBold(true);
        name->setFont(big);
        m_accountLayout->addWidget(name);
        if (account->remainingItemCents)
            m_accountLayout->addWidget(amountRow(QStringLiteral("Consumo pendiente"), money(*account->remainingItemCents), page));
        if (account->paidCents)
            m_accountLayout->addWidget(amountRow(QStringLiteral("Consumo pagado"), money(*account->paidCents), page));
        if (account->tableDiscountCents.value_or(0) >= 1)
            m_accountLayout->addWidget(
                amountRow(QStringLiteral("Descuento de la mesa"), money(*account->tableDiscountCents), page));
        m_accountLayout->addWidget(amountRow(QStringLiteral("Comandas entregadas"),
                                             QStringLiteral("%1 de %2").arg(QString::number(account->deliveredRoundCount()),
                                                                           QString::number(account->rounds.size())),
                                             page));
        if (account->hasPendingTerminal()) {
            m_accountLayout->addWidget(label(QStringLiteral("Hay un cobro en terminal pendiente de verificar."), page));
            if (account->terminalOrderDocumentId && m_inputs.onOpenOrder) {
                auto* open = button(QStringLiteral("Ver pedido de terminal"),
                                    QStringLiteral("zelto-connected-serve-terminal-order"), page);
                const QString order = *account->terminalOrderDocumentId;
                connect(open, &QPushButton::clicked, this, [this, order] {
                    m_inputs.onOpenOrder(order);
                    accept();
                });
                m_accountLayout->addWidget(open, 0, Qt::AlignLeft);
            }
        } else if (!account->hasItemizedRounds() && !account->rounds.empty()) {
            m_accountLayout->addWidget(label(account->canPrepareLegacyFull()
                                                 ? QStringLiteral("La comanda antigua se liquida como cuenta completa.")
                                                 : QStringLiteral("La cuenta aún no tiene los datos para calcular la precuenta."),
                                             page));
        }
        m_accountLayout->addWidget(label(QStringLiteral("Comandas"), page));
        if (account->rounds.empty())
            m_accountLayout->addWidget(label(QStringLiteral("La mesa todavía no tiene comandas."), page));
        for (const auto& round : account->rounds) {
            m_accountLayout->addWidget(label(QStringLiteral("Comanda %1 · %2")
                                                 .arg(round.number, round.isDelivered()
                                                                        ? QStringLiteral("Entregada")
                                                                        : ZeltoServeAccount::Round::title(round.status)),
                                             page));
            for (const auto& line : round.lines) {
                const QString text = QString::number(line.quantity) + QStringLiteral(" × ") + line.name;
                m_accountLayout->addWidget(line.unitPriceCents ? amountRow(text, money(*line.unitPriceCents), page)
                                                               : label(text, page));
            }
        }

        const bool local = m_inputs.loadProducts && m_inputs.quoteServe;
        m_controls = nullptr;
        if (account->canPreview() || (account->canPrepareLegacyFull() && local)) {
            m_controls = new QWidget(page);
            auto* controls = new QVBoxLayout(m_controls);
            controls->setContentsMargins(0, 0, 0, 0);
            controls->addWidget(label(QStringLiteral("Precuenta"), m_controls));
            m_customer = nullptr;
            if (m_inputs.searchCustomers && local) {
                m_customer = button(QString(), QStringLiteral("zelto-connected-serve-customer"), m_controls);
                m_customer->setAccessibleName(QStringLiteral("Cliente fiscal"));
                connect(m_customer, &QPushButton::clicked, this, [this] {
                    auto* popover = new QDialog(this);
                    popover->setObjectName(QStringLiteral("zelto-connected-serve-customers"));
                    popover->setWindowTitle(QStringLiteral("Cliente fiscal"));
                    popover->setAttribute(Qt::WA_DeleteOnClose);
                    auto* layout = new QVBoxLayout(popover);
                    const QPointer<View> screen(this);
                    layout->addWidget(new ZeltoConnectedSaleCustomers(
                        m_state.options.customer, m_inputs.searchCustomers,
                        [screen](std::optional<ZeltoConnectedCheckoutCustomer> chosen) {
                            if (screen)
                                screen->chooseCustomer(chosen);
                        },
                        m_clock, popover));
                    m_customers = popover;
                    popover->open();
                });
                controls->addWidget(m_customer, 0, Qt::AlignLeft);
            }
            auto* modes = new QWidget(m_controls);
            modes->setObjectName(QStringLiteral("zelto-connected-serve-precheck-mode"));
            auto* modeRow = new QGridLayout(modes);
            modeRow->setContentsMargins(0, 0, 0, 0);
            m_modeTiles = modes;
            m_modes = new QButtonGroup(modes);
            if (account->hasItemizedRounds())
                for (const ModeRow& row : kModes) {
                    if (row.mode == Mode::equalShares && !local)
                        continue;
                    if (row.mode == Mode::amount && !(m_state.accounts && m_state.accounts->supportsAmount()))
                        continue;
                    auto* tile = button(QString::fromUtf8(row.title),
                                        QStringLiteral("zelto-connected-serve-mode-") + QString::fromLatin1(row.name), modes);
                    tile->setCheckable(true);
                    m_modes->addButton(tile, int(row.mode));
                }
            placeTiles();
            connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
                Options next = m_state.options;
                next.mode = Mode(id);
                setOptions(next);
            });
            controls->addWidget(modes);
            m_guest = new QComboBox(m_controls);
            m_guest->setObjectName(QStringLiteral("zelto-connected-serve-guest"));
            std::set<int64_t> seats;
            for (const auto& unit : account->deliveredUnits())
                seats.insert(unit.seat.value_or(0));
            for (const int64_t seat : seats)
                m_guest->addItem(guestTitle(seat), QVariant::fromValue<qlonglong>(seat));
            connect(m_guest, &QComboBox::activated, this, [this](int index) {
                Options next = m_state.options;
                next.selectedGuest = m_guest->itemData(index).toLongLong();
                setOptions(next);
            });
            controls->addWidget(m_guest);
            m_units = new QWidget(m_controls);
            auto* units = new QVBoxLayout(m_units);
            units->setContentsMargins(0, 0, 0, 0);
            for (const auto& unit : account->deliveredUnits()) {
                QString title = unit.name;
                if (unit.seat)
                    title += QStringLiteral(" · Comensal ") + QString::number(*unit.seat);
                auto* check = new QCheckBox(title + QStringLiteral("  ") + money(unit.amountCents), m_units);
                check->setObjectName(QStringLiteral("zelto-connected-serve-unit-") + unit.id);
                const QString id = unit.id;
                connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
                    Options next = m_state.options;
                    if (on)
                        next.unitParts[id] = 1;
                    else
                        next.unitParts.erase(id);
                    setOptions(next);
                });
                units->addWidget(check);
                if (local) {
                    auto* share = new QComboBox(m_units);
                    share->setObjectName(QStringLiteral("zelto-connected-serve-unit-share-") + unit.id);
                    share->addItem(QStringLiteral("Todo el saldo"), 1);
                    for (int n = 2; n <= 12; ++n)
                        share->addItem(QStringLiteral("1 de %1 partes del saldo").arg(QString::number(n)), n);
                    connect(share, &QComboBox::activated, this, [this, id, share](int index) {
                        Options next = m_state.options;
                        if (next.unitParts.count(id)) {
                            next.unitParts[id] = share->itemData(index).toInt();
                            setOptions(next);
                        }
                    });
                    units->addWidget(share);
                }
            }
            controls->addWidget(m_units);
            const auto field = [&](const QString& title, const QString& name, QString Options::*member) {
                auto* row = new QWidget(m_controls);
                auto* layout = new QHBoxLayout(row);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(label(title, row), 1);
                auto* edit = new QLineEdit(m_state.options.*member, row);
                edit->setObjectName(name);
                edit->setAccessibleName(title);
                edit->setPlaceholderText(QStringLiteral("0.00"));
                edit->setAlignment(Qt::AlignRight);
                edit->setFixedWidth(130);
                connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
                    Options next = m_state.options;
                    next.*member = text;
                    setOptions(next);
                });
                layout->addWidget(edit);
                controls->addWidget(row);
                return edit;
            };
            m_parts = field(QStringLiteral("Partes del consumo entregado"), QStringLiteral("zelto-connected-serve-equal-parts"),
                            &Options::parts);
            m_amount = field(QStringLiteral("Importe"), QStringLiteral("zelto-connected-serve-amount"), &Options::amount);
            m_tip = field(QStringLiteral("Propina opcional"), QStringLiteral("zelto-connected-serve-tip"), &Options::tip);
            m_discount = nullptr;
            if (account->hasItemizedRounds() && !account->discountLocked.value_or(false))
                m_discount = field(QStringLiteral("Descuento opcional"), QStringLiteral("zelto-connected-serve-discount"),
                                   &Options::discount);
            m_precheck = button(QStringLiteral("Calcular precuenta"), QStringLiteral("zelto-connected-serve-precheck"),
                                m_controls);
            connect(m_precheck, &QPushButton::clicked, this, &View::requestPreview);
            controls->addWidget(m_precheck, 0, Qt::AlignLeft);
            m_error = label(QString(), m_controls, QStringLiteral("zelto-connected-serve-precheck-error"));
            m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
            controls->addWidget(m_error);
            m_accountLayout->addWidget(m_controls);
            m_result = new QWidget(page);
            m_result->setObjectName(QStringLiteral("zelto-connected-serve-precheck-result"));
            new QVBoxLayout(m_result);
            m_accountLayout->addWidget(m_result);
        }
        if (account->receipts && !account->receipts->empty()) {
            m_accountLayout->addWidget(label(QStringLiteral("Pagos registrados"), page));
            for (const auto& receipt : *account->receipts) {
                m_accountLayout->addWidget(amountRow(QStringLiteral("Folio ") + receipt.orderNumber, money(receipt.paidCents), page));
                if (receipt.tipCents >= 1)
                    m_accountLayout->addWidget(amountRow(QStringLiteral("Propina"), money(receipt.tipCents), page));
            }
        }
        m_accountLayout->addStretch();
    }
    if (!m_controls)
        return;
    const Options& options = m_state.options;
    m_controls->setEnabled(!working());
    if (m_customer)
        m_customer->setText(QStringLiteral("Cliente fiscal: ")
                            + (options.customer ? options.customer->name : QStringLiteral("Público general")));
    if (QAbstractButton* tile = m_modes->button(int(options.mode)))
        tile->setChecked(true);
    const int guest = m_guest->findData(QVariant::fromValue<qlonglong>(options.selectedGuest));
    if (options.mode == Mode::guest && guest < 0 && m_guest->count() > 0 && options.selectedGuest != m_guest->itemData(0).toLongLong()) {
        m_state.options.selectedGuest = m_guest->itemData(0).toLongLong();
    }
    m_guest->setCurrentIndex(std::max(0, m_guest->findData(QVariant::fromValue<qlonglong>(m_state.options.selectedGuest))));
    m_guest->setVisible(options.mode == Mode::guest);
    m_units->setVisible(options.mode == Mode::items);
    for (QCheckBox* check : m_units->findChildren<QCheckBox*>()) {
        const QString id = check->objectName().mid(QStringLiteral("zelto-connected-serve-unit-").size());
        const QSignalBlocker quiet(check);
        check->setChecked(options.unitParts.count(id));
        if (auto* share = m_units->findChild<QComboBox*>(QStringLiteral("zelto-connected-serve-unit-share-") + id)) {
            share->setVisible(options.unitParts.count(id));
            const auto found = options.unitParts.find(id);
            share->setCurrentIndex(std::max(0, share->findData(int(found == options.unitParts.end() ? 1 : found->second))));
        }
    }
    m_parts->parentWidget()->setVisible(options.mode == Mode::equalShares);
    m_amount->parentWidget()->setVisible(options.mode == Mode::amount);
    const bool undelivered = account->deliveredRoundCount() < int64_t(account->rounds.size());
    m_precheck->setEnabled(!((options.mode == Mode::full && undelivered) || (options.mode == Mode::items && options.unitParts.empty())));
    m_error->setText(m_state.previewError.value_or(QString()));
    m_error->setVisible(m_state.previewError.has_value());
    renderResult();
}

void View::renderResult()
{
    if (!m_result)
        return;
    QLayout* layout = m_result->layout();
    // The approval panel lives as long as its pre-check: taken out before
    // the rest is drawn again, put back after.
    const QByteArray wanted = m_state.preview && m_state.preview->precheck.discountRequiresApproval
            && m_inputs.discountClient
        ? ZeltoConnectedServeDiscountPanel::identity(*m_state.preview)
        : QByteArray();
    if (m_discountPanel)
        layout->removeWidget(m_discountPanel);
    if (m_discountPanel && wanted != m_discountIdentity) {
        m_discountPanel->hide();
        m_discountPanel->setParent(nullptr);
        m_discountPanel->deleteLater();
        m_discountPanel = nullptr;
    }
    clearLayout(layout);
    m_result->setVisible(m_state.preview.has_value());
    if (!m_state.preview)
        return;
    const ZeltoConnectedServePrepared prepared = *m_state.preview;
    const ZeltoServePrecheck& precheck = prepared.precheck;
    for (const auto& line : precheck.lines)
        layout->addWidget(amountRow(QString::number(line.quantity) + QStringLiteral(" × ") + line.name,
                                    money(line.totalCents), m_result));
    layout->addWidget(amountRow(QStringLiteral("Subtotal"), money(precheck.subtotalCents), m_result));
    layout->addWidget(amountRow(QStringLiteral("Impuestos"), money(precheck.taxCents), m_result));
    if (precheck.discountCents >= 1)
        layout->addWidget(amountRow(QStringLiteral("Descuento aplicado al consumo"), money(precheck.discountCents), m_result));
    if (precheck.tipCents >= 1)
        layout->addWidget(amountRow(QStringLiteral("Propina"), money(precheck.tipCents), m_result));
    layout->addWidget(amountRow(QStringLiteral("Total de la precuenta"), money(precheck.totalCents), m_result,
                                QStringLiteral("zelto-connected-serve-precheck-total")));
    if (precheck.remainingCents)
        layout->addWidget(amountRow(QStringLiteral("Saldo después de esta parte"), money(*precheck.remainingCents), m_result));
    if (precheck.discountRequiresApproval && m_inputs.discountClient) {
        if (!m_discountPanel) {
            const QPointer<View> screen(this);
            m_discountIdentity = wanted;
            m_discountPanel = new ZeltoConnectedServeDiscountPanel(
                prepared, m_inputs.discountClient, m_clock,
                [screen] { return screen ? screen->m_state.discountGrant : std::nullopt; },
                [screen](std::optional<ZeltoConnectedServeDiscountGrant> grant) {
                    if (screen)
                        screen->update([&](State& state) { state.discountGrant = std::move(grant); });
                },
                m_result);
        }
        layout->addWidget(m_discountPanel);
        m_discountPanel->show();
    } else if (precheck.discountRequiresApproval) {
        layout->addWidget(label(QStringLiteral("El descuento requiere autorización para cobrar."), m_result));
    }
    auto* actions = new QWidget(m_result);
    m_actions = actions;
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight, actions);
    placeActions();
    row->setContentsMargins(0, 0, 0, 0);
    const QPointer<View> self(this);
    auto* pdf = button(QStringLiteral("Ver PDF"), QStringLiteral("zelto-connected-serve-precheck-pdf"), actions);
    connect(pdf, &QPushButton::clicked, this, [self, prepared] { preparePDF(self, prepared); });
    row->addWidget(pdf);
    if (m_inputs.receiptActions && m_printer && m_printer->configuration().route != ZeltoPrinterConfiguration::Route::system) {
        auto* print = button(QStringLiteral("Imprimir ticket"), QStringLiteral("zelto-connected-serve-precheck-thermal"), actions);
        print->setEnabled(hasRequiredApproval(prepared) && !m_printer->isBusy());
        connect(print, &QPushButton::clicked, this, [self, prepared] {
            if (!self)
                return;
            if (self->m_state.ticketOutcome && self->m_state.ticketOutcome->mayHavePrinted) {
                // The question is the box's own text: a window title may not show.
                QMessageBox ask(QMessageBox::Question, QStringLiteral("¿Imprimir otra precuenta?"),
                                QStringLiteral("¿Imprimir otra precuenta?"), QMessageBox::Cancel, self);
                ask.setInformativeText(QStringLiteral("Revisa el papel y la cola antes de volver a enviar la precuenta."));
                ask.setObjectName(QStringLiteral("zelto-connected-serve-reprint"));
                QPushButton* again = ask.addButton(QStringLiteral("Imprimir otra copia"), QMessageBox::AcceptRole);
                ask.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
                ask.exec();
                if (!self || ask.clickedButton() != again || !self->m_state.preview)
                    return;
                printPrecheck(self, *self->m_state.preview);
                return;
            }
            printPrecheck(self, prepared);
        });
        row->addWidget(print);
    }
    if (m_inputs.onCheckout && (!m_inputs.checkoutAccountID || *m_inputs.checkoutAccountID == prepared.handoff.accountId)
        && hasRequiredApproval(prepared)) {
        auto* checkout = button(QStringLiteral("Cobrar en Zelto"), QStringLiteral("zelto-connected-serve-checkout"), actions);
        connect(checkout, &QPushButton::clicked, this, [self, prepared] {
            if (self)
                self->continueToCheckout(prepared);
        });
        row->addWidget(checkout);
    }
    row->addStretch();
    layout->addWidget(actions);
    if (m_state.ticketOutcome)
        layout->addWidget(label(m_state.ticketOutcome->message, m_result,
                                QStringLiteral("zelto-connected-serve-precheck-thermal-outcome")));
}
