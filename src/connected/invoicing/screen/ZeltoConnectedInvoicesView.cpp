/*
 * Shows the account's invoices for a range of days and a search, and opens the sheets that view,
 * issue and configure. What is shown derives from m_state: after construction it changes through
 * update(), which calls render() and emits changed() only when something differs. load() and
 * reconcile() start coroutines that hold the view by QPointer and look at it again after each
 * wait. hideEvent() raises m_generation and cancels m_showing, so that a load of an ended showing
 * leaves no rows behind. Sheets report through finish(), which closes them, sets a notice and
 * reloads.
 */
#include "connected/invoicing/screen/ZeltoConnectedInvoicesView.h"

#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "connected/invoicing/screen/ZeltoConnectedInvoiceRows.h"
#include "connected/invoicing/screen/ZeltoInvoiceDetailSheet.h"
#include "connected/invoicing/screen/ZeltoInvoiceIssueSheet.h"
#include "connected/invoicing/screen/ZeltoInvoiceSettingsSheet.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedRole.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTable.h"

using namespace ZeltoOperationWidgets;

namespace {

QDateEdit* dayPicker(const QString& name, const QString& title, QWidget* parent)
{
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(name);
    picker->setAccessibleName(title);
    picker->setCalendarPopup(true);
    picker->setLocale(displayLocale());
    picker->setDisplayFormat(displayLocale().dateFormat(QLocale::ShortFormat));
    return picker;
}

QPushButton* namedButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// "Ver" drawn as a small button in its cell: a long list paints the
// buttons of the rows in sight instead of owning one widget a row.
class ViewButtonDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the cell twice over: first as an ordinary item without its text, so that background
    // and selection look as in the other columns, then the button on top with the text the model
    // gives.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
        QStyleOptionButton button;
        button.rect = buttonRect(option);
        button.text = index.data().toString();
        // Enabled comes from the model's flags(), which drop it for an invoice that cannot be
        // addressed.
        button.state = (index.flags() & Qt::ItemIsEnabled) ? QStyle::State_Enabled : QStyle::State_None;
        button.palette = option.palette;
        button.fontMetrics = option.fontMetrics;
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }

    static QRect buttonRect(const QStyleOptionViewItem& option)
    {
        // The button is as high as a line of text plus 10 and sits in the middle of the row: with
        // a font height of 16 it is 26 high, and in a row centred at 30 it starts at 17. setTop()
        // moves only the upper edge, so the height has to be set after it.
        const int height = option.fontMetrics.height() + 10;
        QRect rect = option.rect.adjusted(6, 0, -6, 0);
        rect.setTop(option.rect.center().y() - height / 2);
        rect.setHeight(height);
        return rect;
    }
};

}  // namespace

ZeltoConnectedInvoicesView::ZeltoConnectedInvoicesView(ZeltoConnectedScope scope, QString role, QString userID,
                                                       QString userName, ZeltoConnectedInvoiceTransport& transport, QTimeZone timeZone,
                                                       ZeltoConnectedInvoiceService::JournalOpener openJournal,
                                                       std::shared_ptr<ZeltoConnectedDocumentCheck> documents,
                                                       const ZeltoClock& clock, QWidget* parent)
    : QWidget(parent),
      m_scope(std::move(scope)),
      m_role(std::move(role)),
      m_userID(std::move(userID)),
      m_userName(std::move(userName)),
      m_transport(transport),
      m_timeZone(std::move(timeZone)),
      m_openJournal(std::move(openJournal)),
      m_documents(std::move(documents)),
      m_clock(clock)
{
    // The range opens on the branch's current month, up to today.
    const QDate today = m_clock.now().toTimeZone(m_timeZone).date();
    // Both days must be set before buildScreen(), which fills the day pickers from them.
    m_state.start = QDate(today.year(), today.month(), 1);
    m_state.end = today;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!canAccess()) {
        QWidget* locked = emptyState(QStringLiteral("Facturas"),
                                     QStringLiteral("Tu rol de Quembino requiere acceso a facturación."), nullptr, this);
        locked->setObjectName(QStringLiteral("zelto-invoice-access"));
        layout->addWidget(locked);
        // Without access no screen is built, so the widget members are not set. render() turns
        // back on the missing m_result, and load() on canAccess().
        return;
    }
    layout->addWidget(buildScreen());
    render();
}

ZeltoConnectedInvoicesView::~ZeltoConnectedInvoicesView()
{
    // Ends the waits of a load or a reconciliation still running for this showing.
    m_showing.cancel();
}

QWidget* ZeltoConnectedInvoicesView::buildScreen()
{
    auto* screen = new QWidget(this);
    screen->setObjectName(QStringLiteral("zelto-connected-invoices"));
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(label(QStringLiteral("Facturas"), TextSize::title2, true, screen));
    m_providerLine = secondaryLine(QString(), screen);
    m_providerLine->setObjectName(QStringLiteral("zelto-invoice-provider"));
    titles->addWidget(m_providerLine);
    header->addLayout(titles);
    header->addStretch();
    m_settingsButton = namedButton(QStringLiteral("Proveedor"), QStringLiteral("zelto-invoice-settings"), screen);
    header->addWidget(m_settingsButton);
    m_newButton = prominentButton(QStringLiteral("Nueva factura"), screen);
    m_newButton->setObjectName(QStringLiteral("zelto-invoice-new"));
    header->addWidget(m_newButton);
    column->addLayout(header);

    auto* filters = new QVBoxLayout;
    filters->setSpacing(9);
    auto* days = new QHBoxLayout;
    days->setSpacing(13);
    m_from = dayPicker(QStringLiteral("zelto-invoice-from"), QStringLiteral("Desde"), screen);
    m_to = dayPicker(QStringLiteral("zelto-invoice-to"), QStringLiteral("Hasta"), screen);
    // Filled before the signals are connected further down, so these two calls do not run
    // update().
    m_from->setDate(m_state.start);
    m_to->setDate(m_state.end);
    days->addWidget(label(QStringLiteral("Desde"), TextSize::body, false, screen));
    days->addWidget(m_from);
    days->addWidget(label(QStringLiteral("Hasta"), TextSize::body, false, screen));
    days->addWidget(m_to);
    days->addStretch();
    filters->addLayout(days);
    auto* searchRow = new QHBoxLayout;
    m_searchField = new QLineEdit(screen);
    m_searchField->setObjectName(QStringLiteral("zelto-invoice-search"));
    m_searchField->setAccessibleName(QStringLiteral("Buscar facturas"));
    m_searchField->setPlaceholderText(QStringLiteral("Folio o cliente"));
    searchRow->addWidget(m_searchField, 1);
    m_applyButton = namedButton(QStringLiteral("Buscar"), QStringLiteral("zelto-invoice-apply"), screen);
    searchRow->addWidget(m_applyButton);
    m_refreshButton = namedButton(QStringLiteral("Actualizar"), QStringLiteral("zelto-invoice-refresh"), screen);
    m_refreshButton->setToolTip(QStringLiteral("Actualizar facturas"));
    searchRow->addWidget(m_refreshButton);
    filters->addLayout(searchRow);
    m_rangeProblem = failureLabel(screen);
    m_rangeProblem->setObjectName(QStringLiteral("zelto-invoice-range-problem"));
    m_rangeProblem->setText(QStringLiteral("Selecciona un intervalo válido."));
    // Reserved, so that nothing below moves when the range turns invalid.
    QSizePolicy keep = m_rangeProblem->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_rangeProblem->setSizePolicy(keep);
    filters->addWidget(m_rangeProblem);
    column->addLayout(filters);

    m_banner = new QFrame(screen);
    m_banner->setObjectName(QStringLiteral("zelto-invoice-pending"));
    m_banner->setStyleSheet(QStringLiteral("#zelto-invoice-pending { background: rgba(120, 120, 128, 0.12); "
                                           "border-radius: 9px; }"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(10, 10, 10, 10);
    bannerRow->setSpacing(12);
    auto* bannerText = new QVBoxLayout;
    bannerText->setSpacing(5);
    bannerText->addWidget(label(QStringLiteral("Confirmación fiscal pendiente"), TextSize::body, true, m_banner));
    m_bannerDetail = secondaryLine(QString(), m_banner);
    m_bannerDetail->setObjectName(QStringLiteral("zelto-invoice-pending-reference"));
    bannerText->addWidget(m_bannerDetail);
    bannerRow->addLayout(bannerText);
    bannerRow->addStretch();
    m_reconcileButton = namedButton(QStringLiteral("Consultar resultado"), QStringLiteral("zelto-invoice-reconcile"), m_banner);
    bannerRow->addWidget(m_reconcileButton);
    column->addWidget(m_banner);

    m_problem = failureLabel(screen);
    m_problem->setObjectName(QStringLiteral("zelto-invoice-problem"));
    m_problem->setWordWrap(true);
    column->addWidget(m_problem);
    m_notice = secondary(QString(), screen);
    m_notice->setObjectName(QStringLiteral("zelto-invoice-notice"));
    m_notice->setWordWrap(true);
    column->addWidget(m_notice);

    m_result = new QStackedWidget(screen);
    m_loadingPane = new ZeltoCenteredLoading(QStringLiteral("Consultando facturas…"), m_result);
    m_loadingPane->setObjectName(QStringLiteral("zelto-invoice-loading"));
    m_emptyPane = emptyState(QStringLiteral("Sin facturas en este intervalo"), QString(), nullptr, m_result);
    m_emptyPane->setObjectName(QStringLiteral("zelto-invoice-empty"));
    m_rows = new ZeltoConnectedInvoiceRows(this);
    m_table = zeltoTable<QTableView>(m_result);
    m_table->setObjectName(QStringLiteral("zelto-invoice-table"));
    m_table->setAccessibleName(QStringLiteral("Facturas"));
    m_table->setModel(m_rows);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    // Two lines a row (the folio and its day, the name and its RFC), one
    // height for all, so that painting never measures a row.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With a line spacing of 17 pixels a row is 2 * 17 + 12 = 46 high.
    m_table->verticalHeader()->setDefaultSectionSize(2 * m_table->fontMetrics().lineSpacing() + 12);
    // The model has to be set by now: the header has sections to configure only once the model
    // gives it columns. The two text columns share what the fixed ones leave.
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setSectionResizeMode(ZeltoConnectedInvoiceRows::folio, QHeaderView::Stretch);
    columns->setSectionResizeMode(ZeltoConnectedInvoiceRows::customer, QHeaderView::Stretch);
    columns->setSectionResizeMode(ZeltoConnectedInvoiceRows::total, QHeaderView::Fixed);
    columns->setSectionResizeMode(ZeltoConnectedInvoiceRows::status, QHeaderView::Fixed);
    columns->setSectionResizeMode(ZeltoConnectedInvoiceRows::actions, QHeaderView::Fixed);
    columns->resizeSection(ZeltoConnectedInvoiceRows::total, 110);
    columns->resizeSection(ZeltoConnectedInvoiceRows::status, 100);
    columns->resizeSection(ZeltoConnectedInvoiceRows::actions, 75);
    m_table->setItemDelegateForColumn(ZeltoConnectedInvoiceRows::actions, new ViewButtonDelegate(m_table));
    m_result->addWidget(m_loadingPane);
    m_result->addWidget(m_emptyPane);
    m_result->addWidget(m_table);
    column->addWidget(m_result, 1);

    // render() writes to these same widgets. m_rendering keeps the signals raised by that from
    // calling update() again in the middle of it.
    connect(m_from, &QDateEdit::dateChanged, this, [this](QDate day) {
        if (!m_rendering)
            update([&](State& state) { state.start = day; });
    });
    connect(m_to, &QDateEdit::dateChanged, this, [this](QDate day) {
        if (!m_rendering)
            update([&](State& state) { state.end = day; });
    });
    // textEdited comes only from the user's typing, so it needs no m_rendering test. The text
    // typed is not yet searched for; applyFilters() makes it the applied one.
    connect(m_searchField, &QLineEdit::textEdited, this,
            [this](const QString& text) { update([&](State& state) { state.search = text; }); });
    connect(m_searchField, &QLineEdit::returnPressed, this, &ZeltoConnectedInvoicesView::applyFilters);
    connect(m_applyButton, &QPushButton::clicked, this, &ZeltoConnectedInvoicesView::applyFilters);
    connect(m_refreshButton, &QPushButton::clicked, this, &ZeltoConnectedInvoicesView::load);
    connect(m_reconcileButton, &QPushButton::clicked, this, &ZeltoConnectedInvoicesView::reconcile);
    connect(m_newButton, &QPushButton::clicked, this, &ZeltoConnectedInvoicesView::openIssue);
    connect(m_settingsButton, &QPushButton::clicked, this, &ZeltoConnectedInvoicesView::openSettings);
    // Selecting a row opens nothing; "Ver" does, by mouse or by keyboard.
    const auto view = [this](const QModelIndex& index) {
        if (index.column() == ZeltoConnectedInvoiceRows::actions && index.row() < int(m_state.rows.size()))
            open(m_state.rows[size_t(index.row())]);
    };
    // One mouse action can raise both signals, on a double click for example. The second finds
    // m_sheet set and open() turns back.
    connect(m_table, &QTableView::clicked, this, view);
    connect(m_table, &QTableView::activated, this, view);
    // The selection model came with setModel() above. Setting another model later would replace it
    // and leave this connection on the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!m_rendering)
            update([&](State& state) {
                state.selectedRow = current.isValid() ? std::optional<int>(current.row()) : std::nullopt;
            });
    });
    return screen;
}

bool ZeltoConnectedInvoicesView::canAccess() const
{
    return ZeltoConnectedRole::mayInvoice(m_role);
}

bool ZeltoConnectedInvoicesView::isAdmin() const
{
    return ZeltoConnectedInvoiceService::administers(m_role);
}

// A write may start only when the journal could be read, holds no pending operation, and neither a
// load nor a reconciliation is running. refreshJournal() keeps the first two up to date.
bool ZeltoConnectedInvoicesView::canWrite() const
{
    return m_state.journalAvailable && !m_state.pending && !m_state.loading && !m_state.dealingWithPending;
}

// A range of a single day counts, as the keys may be equal. The start of the day and its key use
// the same time zone; with two zones a key could fall on the neighbouring day.
bool ZeltoConnectedInvoicesView::hasDates() const
{
    // Day keys compare as text; only calendar days count.
    return ZeltoConnectedInvoiceService::dateKey(m_state.start.startOfDay(m_timeZone), m_timeZone)
           <= ZeltoConnectedInvoiceService::dateKey(m_state.end.startOfDay(m_timeZone), m_timeZone);
}

// Made anew at each call. The coroutines keep theirs as a local, so it lasts across their waits
// even when the view is gone.
ZeltoConnectedInvoiceService ZeltoConnectedInvoicesView::service() const
{
    return ZeltoConnectedInvoiceService(m_scope, m_userID, m_userName, m_transport, m_timeZone, m_openJournal, m_clock,
                                        m_role);
}

template <typename Change>
void ZeltoConnectedInvoicesView::update(Change&& change)
{
    // The change runs on a copy, which is then compared as a whole. A change that leaves
    // everything equal neither renders nor emits, which also ends a chain of widget signals that
    // only repeat the state.
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    render();
    // Emitted after render(), so a listener finds the state and the widgets in agreement.
    Q_EMIT changed();
}

QString ZeltoConnectedInvoicesView::money(const ZeltoConnectedInvoiceSummary& invoice)
{
    static const QRegularExpression threeCapitals(QStringLiteral("^[A-Z]{3}$"));
    // "USD" is used as it is; "usd", "US" or an empty text is shown as MXN.
    const QString code = threeCapitals.match(invoice.currency).hasMatch() ? invoice.currency : QStringLiteral("MXN");
    return ZeltoMoney::formatted(invoice.totalCents.value, code, std::nullopt);
}

// The tests repeat those of load(), so that the applied search does not change when no load would
// follow to show its rows.
void ZeltoConnectedInvoicesView::applyFilters()
{
    if (!hasDates() || m_state.loading)
        return;
    update([](State& state) { state.appliedSearch = state.search.trimmed(); });
    load();
}

// A call during a running load is dropped, not queued.
void ZeltoConnectedInvoicesView::load()
{
    if (!canAccess() || !hasDates() || m_state.loading)
        return;
    // The task runs up to its first wait before this returns, so `loading` is already set for the
    // next call. Nobody awaits it here; it goes on by itself.
    loading(this, m_generation);
}

// Reads the journal, then the settings, then the list of the provider those settings name. Results
// stay in locals until the end, so that the state changes once, whether the requests succeeded,
// failed or were cancelled.
QCoro::Task<> ZeltoConnectedInvoicesView::loading(QPointer<ZeltoConnectedInvoicesView> view, int generation)
{
    view->update([](State& state) {
        state.loading = true;
        state.problem.reset();
    });
    // Comes after the problem is cleared: a journal that cannot be read sets a problem of its own,
    // which a later reset would wipe out.
    view->refreshJournal();
    const ZeltoConnectedInvoiceService service = view->service();
    // Kept apart from m_showing because hideEvent() puts a new token there; this load belongs to
    // the showing it began in.
    const ZeltoCancelToken showing = view->m_showing;
    std::optional<ZeltoConnectedInvoiceSettings> settings;
    std::optional<std::vector<ZeltoConnectedInvoiceSummary>> invoices;
    std::optional<QString> failure;
    try {
        settings = co_await service.settings(showing);
        // While the request ran the view may have been destroyed or hidden. Both take the same way
        // out as a cancelled wait, with no message.
        if (!view || view->m_generation != generation)
            throw ZeltoCancelled();
        // The range and search as they are now: a date changed while the
        // configuration was read is the one asked for.
        const State& now = view->m_state;
        invoices = co_await service.list(settings->config.activeProvider,
                                         ZeltoConnectedInvoiceService::dateKey(now.start.startOfDay(view->m_timeZone), view->m_timeZone),
                                         ZeltoConnectedInvoiceService::dateKey(now.end.startOfDay(view->m_timeZone), view->m_timeZone),
                                         now.appliedSearch, showing);
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!view)
        co_return;
    const bool gone = view->m_generation != generation;
    // `loading` is cleared even when the showing has ended, or load() would turn back from then
    // on. Only the results are dropped in that case.
    view->update([&](State& state) {
        state.loading = false;
        if (gone)
            return;
        // The settings are stored only together with the rows they were used for, so a failed list
        // leaves the former ones. A cancelled wait brings neither rows nor a failure, and the rows
        // shown before stay.
        if (invoices) {
            state.config = settings;
            state.rows.clear();
            for (size_t i = 0; i < invoices->size(); ++i)
                state.rows.push_back(Row{int(i), (*invoices)[i]});
            state.selectedRow.reset();
        } else if (failure) {
            state.problem = failure;
            state.rows.clear();
        }
    });
}

// Success leaves `problem` alone, so a failure shown by a caller survives it.
void ZeltoConnectedInvoicesView::refreshJournal()
{
    try {
        std::optional<ZeltoConnectedInvoiceJournal::Record> pending = service().pending();
        update([&](State& state) {
            state.pending = std::move(pending);
            state.journalAvailable = true;
        });
    } catch (const std::exception& error) {
        const QString text = failureText(error);
        // With the journal unreadable nobody knows whether an operation is pending, so canWrite()
        // is false until a later read succeeds.
        update([&](State& state) {
            state.pending.reset();
            state.journalAvailable = false;
            state.problem = text;
        });
    }
}

void ZeltoConnectedInvoicesView::reconcile()
{
    if (m_state.dealingWithPending)
        return;
    reconciling(this);
}

// dealingWithPending is set before the first wait and cleared on each way out while the view
// exists. It blocks a second reconciliation and, through canWrite(), new writes.
QCoro::Task<> ZeltoConnectedInvoicesView::reconciling(QPointer<ZeltoConnectedInvoicesView> view)
{
    view->update([](State& state) {
        state.dealingWithPending = true;
        state.problem.reset();
        state.notice.reset();
    });
    const ZeltoConnectedInvoiceService service = view->service();
    std::optional<QString> failure;
    try {
        co_await service.reconcile(view->m_showing);
    } catch (const ZeltoCancelled&) {
        // Being hidden is no failure: the flag goes and no message is set. The journal is read
        // again by the next load.
        if (view)
            view->update([](State& state) { state.dealingWithPending = false; });
        co_return;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!view)
        co_return;
    if (failure) {
        // The order matters. The failure is shown first, so that an unreadable journal can replace
        // it with its own text, and the flag is released last, so that no write is allowed before
        // the journal has been read again.
        view->update([&](State& state) { state.problem = failure; });
        view->refreshJournal();
        view->update([](State& state) { state.dealingWithPending = false; });
        co_return;
    }
    // The notice outlasts the reload, as loading() clears only the problem.
    view->update([](State& state) { state.notice = QStringLiteral("Resultado fiscal confirmado."); });
    // The reload re-reads the journal, so the banner goes once the
    // operation is settled; one already running stands in for it.
    if (view->hasDates() && !view->m_state.loading)
        co_await loading(view, view->m_generation);
    // Tested again, since the view may have gone during the reload.
    if (view)
        view->update([](State& state) { state.dealingWithPending = false; });
}

// Shows one sheet and remembers it in m_sheet, which the open functions test so that a second one
// is not put over it. The sheet deletes itself when closed.
void ZeltoConnectedInvoicesView::present(QDialog* sheet)
{
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // However it closes, a sheet may have left an operation pending; a
    // closed sheet no longer stands in the way of the next one.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Only the sheet still remembered is forgotten, so a late signal from an older one cannot
        // clear its successor.
        if (m_sheet == sheet)
            m_sheet = nullptr;
        refreshJournal();
    });
    // open() returns at once and the result arrives through `finished`, so that has to be
    // connected before.
    sheet->open();
}

// Needs the settings of a finished load for the provider and its sandbox flag. The documentID()
// test repeats the one in the model's flags(). canWrite() is handed over as it is at this moment;
// the sheet is not told of later changes here.
void ZeltoConnectedInvoicesView::open(const Row& row)
{
    if (!m_state.config || !row.invoice.documentID() || m_sheet)
        return;
    const ZeltoConnectedInvoiceProvider provider = m_state.config->config.activeProvider;
    // The callback holds the view weakly, in case the sheet calls it when the view is gone.
    const QPointer<ZeltoConnectedInvoicesView> self(this);
    present(new ZeltoInvoiceDetailSheet(
        service(), m_documents, row.invoice, provider, m_state.config->sandbox(provider), canWrite(),
        [self] {
            if (self)
                self->finish(QStringLiteral("Consulta el resultado de la cancelación con el proveedor."));
        },
        this));
}

void ZeltoConnectedInvoicesView::openIssue()
{
    if (!m_state.config || !canWrite() || m_sheet)
        return;
    const ZeltoConnectedInvoiceProvider provider = m_state.config->config.activeProvider;
    const QPointer<ZeltoConnectedInvoicesView> self(this);
    present(new ZeltoInvoiceIssueSheet(
        service(), provider, m_state.config->sandbox(provider),
        [self] {
            if (self)
                self->finish(QStringLiteral("Factura emitida. Consulta el folio en el listado."));
        },
        m_timeZone, m_clock, this));
}

void ZeltoConnectedInvoicesView::openSettings()
{
    // The button is only hidden or disabled by render(); this test holds however the function is
    // reached.
    if (!m_state.config || !isAdmin() || !canWrite() || m_sheet)
        return;
    const QPointer<ZeltoConnectedInvoicesView> self(this);
    present(new ZeltoInvoiceSettingsSheet(
        service(), *m_state.config,
        [self] {
            if (self)
                self->finish(QStringLiteral("Configuración de facturación guardada."));
        },
        this));
}

// Closing comes first: done() raises `finished`, whose handler forgets the sheet and reads the
// journal. The notice is set next and stays through the load, which clears only the problem. If a
// load is already running, no further one is started.
void ZeltoConnectedInvoicesView::finish(const QString& message)
{
    // Closed past the sheet's own refusal: the work it guards is done.
    if (m_sheet)
        m_sheet->done(QDialog::Accepted);
    update([&](State& state) { state.notice = message; });
    load();
}

void ZeltoConnectedInvoicesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing loads afresh. Qt also sends this event when a minimised window comes back, so
    // that reloads too.
    load();
}

void ZeltoConnectedInvoicesView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // What the running load brings back belongs to a showing that ended.
    ++m_generation;
    // The generation is raised before this, so a load woken by the cancellation already finds
    // itself outdated. The next showing needs a new token, as the cancelled one would end its
    // waits too.
    m_showing.cancel();
    m_showing = ZeltoCancelToken();
}

// Brings the widgets in line with m_state. It can run at any time and as often as needed, and
// m_rendering is set throughout, so that the handlers ignore the changes made here.
void ZeltoConnectedInvoicesView::render()
{
    if (!m_result)
        return;
    m_rendering = true;
    const State& s = m_state;
    const std::optional<ZeltoConnectedInvoiceSettings>& config = s.config;
    if (config) {
        const ZeltoConnectedInvoiceProvider provider = config->config.activeProvider;
        QString line = ZeltoConnectedInvoiceProviders::title(provider);
        if (provider != ZeltoConnectedInvoiceProvider::manual && config->sandbox(provider))
            line += QStringLiteral(" · Entorno de pruebas");
        m_providerLine->setText(line);
    }
    m_providerLine->setVisible(config.has_value());
    // Buttons are hidden when the role or the provider has no use for them, and merely disabled
    // while canWrite() is false, which passes.
    m_settingsButton->setVisible(isAdmin() && config);
    m_settingsButton->setEnabled(canWrite());
    m_newButton->setVisible(config && config->config.activeProvider != ZeltoConnectedInvoiceProvider::manual);
    m_newButton->setEnabled(canWrite());

    // Only a differing day is written, so a picker the user is working in is left alone when it
    // already agrees.
    if (m_from->date() != s.start)
        m_from->setDate(s.start);
    if (m_to->date() != s.end)
        m_to->setDate(s.end);
    const bool dates = hasDates();
    m_applyButton->setEnabled(dates && !s.loading);
    m_refreshButton->setEnabled(dates && !s.loading);
    m_rangeProblem->setVisible(!dates);

    m_banner->setVisible(s.pending.has_value());
    if (s.pending) {
        QString detail = ZeltoConnectedInvoiceProviders::title(s.pending->provider) + QStringLiteral(" · ")
            + ZeltoConnectedInvoiceSummary::readableFolio(s.pending->reference);
        // An administrator settling someone else's write sees whose it is.
        if (s.pending->actor != m_userID) {
            const QString who = s.pending->actorName.trimmed();
            detail += QStringLiteral(" · iniciada por ") + (who.isEmpty() ? QStringLiteral("otro operador") : who);
        }
        m_bannerDetail->setText(detail);
    }
    m_reconcileButton->setEnabled(!s.dealingWithPending && !s.loading);

    m_problem->setText(s.problem.value_or(QString()));
    m_problem->setVisible(s.problem.has_value());
    m_notice->setText(s.notice.value_or(QString()));
    m_notice->setVisible(s.notice.has_value());

    std::vector<ZeltoConnectedInvoiceSummary> invoices;
    invoices.reserve(s.rows.size());
    for (const Row& row : s.rows)
        invoices.push_back(row.invoice);
    // Setting the rows resets the model, which costs the table its selection. render() also runs
    // for each letter typed in the search, so equal lists are left in place.
    if (invoices != m_rows->invoices())
        m_rows->setInvoices(std::move(invoices));
    // Only the lack of a selection is carried to the table; a selected row came from the table
    // itself.
    if (!s.selectedRow)
        m_table->clearSelection();
    // Loading hides the rows even if there are some. After a failed load the rows are empty, so
    // the empty pane stands below the problem text.
    m_result->setCurrentWidget(s.loading ? m_loadingPane : s.rows.empty() ? m_emptyPane : m_table);
    m_rendering = false;
}
