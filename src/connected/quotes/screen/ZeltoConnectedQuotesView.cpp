/*
 * Shows a paged list of quotes beside the detail of the chosen one, and starts the actions on
 * them. Filters, paging and selection change members, then reload() or readDetail() starts a
 * coroutine carrying a generation number; a run whose number is outdated drops its answer.
 * Confirmed decisions and the PDF go through run(), which admits one operation at a time behind
 * m_busy. updateControls() paints the widgets from the members and the model's state and ends by
 * refreshing the detail panel. Coroutines reach the view through a QPointer, because it may be
 * destroyed while they wait.
 */
#include "connected/quotes/screen/ZeltoConnectedQuotesView.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"
#include "connected/quotes/screen/ZeltoConnectedQuoteForm.h"
#include "connected/sale/ZeltoConnectedDeliverySheet.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "printing/ZeltoConnectedPDFSheet.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTable.h"

using namespace ZeltoOperationWidgets;
using View = ZeltoConnectedQuotesView;
using Record = ZeltoConnectedQuoteRecord;

namespace {

// Wording for one confirmation box. The pointers refer to string literals, so nothing is owned or
// freed; the accented text is UTF-8 and ask() decodes it with fromUtf8. The destructive flag
// decides the role of the confirm button.
struct DecisionTexts {
    const char* button;
    const char* explanation;
    bool destructive;
};

// Maps a decision to its button, its explanation and whether it is destructive. The switch has no
// default, so a compiler that checks enum switches can point out a decision added without texts.
DecisionTexts texts(View::Decision decision)
{
    switch (decision) {
    case View::Decision::convert:
        return {"Convertir en pedido", "Quembino creará o recuperará el pedido que corresponde a esta cotización.", false};
    case View::Decision::reject:
        return {"Rechazar cotización", "Cambiará a Rechazada en Quembino.", false};
    case View::Decision::remove:
        return {"Eliminar cotización", "Se eliminará la cotización del historial de Quembino.", true};
    case View::Decision::recover:
        return {"Vincular cotización",
                "Zelto verificará el cliente, los artículos y los importes antes de vincularla con la solicitud guardada.", false};
    case View::Decision::discard:
        return {"Descartar solicitud",
                "Zelto buscará en Quembino la cotización de esta solicitud y la vinculará; si Quembino no la guardó, "
                "la solicitud se descartará y podrás crearla de nuevo.",
                true};
    }
    // Reached only by a value that matches none of the cases; the box would then carry empty texts
    // instead of the function ending without a return value.
    return {"", "", false};
}

// Exact, case-sensitive match of a status against a short list: "draft" matches "draft" but
// "Draft" does not. detailContent() decides with it which actions a quote offers, so an unknown
// status simply matches nothing.
bool among(const QString& status, std::initializer_list<const char*> statuses)
{
    return std::any_of(statuses.begin(), statuses.end(), [&](const char* s) { return status == QLatin1String(s); });
}

QLabel* redLine(const QString& name, QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: #c62828;"));
    ZeltoAccessibility::identify(line, name);
    return line;
}

}  // namespace

// The page's quotes as the table shows them; texts made when painted.
class ZeltoConnectedQuotesView::Rows final : public QAbstractTableModel {
public:
    // The view is kept by reference because money() needs its default currency and locale. The
    // model must therefore not outlive the view; its parent, the table, sits inside the view's
    // widget tree.
    explicit Rows(const View& view, QObject* parent) : QAbstractTableModel(parent), m_view(view) {}

    // Replaces the whole page at once. The swap has to lie between beginResetModel and
    // endResetModel, so that the table drops its old indexes and asks again for the row count. The
    // reset also clears the table's selection, while the view's m_selected is kept.
    void setQuotes(std::vector<Record> quotes)
    {
        beginResetModel();
        m_quotes = std::move(quotes);
        endResetModel();
    }
    const std::vector<Record>& quotes() const { return m_quotes; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A table has no child rows, so a valid parent must answer 0; otherwise Qt could treat the
        // cells as branches of a tree.
        return parent.isValid() ? 0 : int(m_quotes.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 4; }
    // Builds the text of a cell on request. Display and accessibility roles share one text, so a
    // screen reader gets what is painted, and other roles get an empty value apart from the
    // alignment of the total column.
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Casting to size_t keeps the comparison unsigned; a row past the end yields an empty
        // value instead of reading outside the vector.
        if (!index.isValid() || size_t(index.row()) >= m_quotes.size())
            return {};
        const Record& quote = m_quotes[size_t(index.row())];
        if (role == Qt::TextAlignmentRole && index.column() == 3)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        switch (index.column()) {
        case 0:
            return quote.displayFolio();
        case 1:
            // Two lines in one cell, title above customer; the constructor sets a row height of
            // two text lines to fit them. A quote without a customer is shown as "Público
            // general".
            return QString(quote.title + u'\n' + (quote.customer ? quote.customer->name() : QStringLiteral("Público general")));
        case 2:
            return quote.statusLabel();
        case 3:
            return m_view.money(quote.total, quote.currency);
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const kTitles[] = {"Folio", "Cotización", "Estado", "Total"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return QString::fromUtf8(kTitles[section]);
        return {};
    }

private:
    const View& m_view;
    std::vector<Record> m_quotes;
};

// Fills in missing inputs, builds the widgets, connects them and starts the first listing, in that
// order. Connecting after the widgets have their initial values means that setting those values
// triggers no reload.
View::ZeltoConnectedQuotesView(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    if (!m_inputs.clock)
        m_inputs.clock = &ZeltoClock::system();
    if (!m_inputs.journal) {
        // Copied into locals so that the factory captures the clock pointer and the flag rather
        // than the view. It stays callable without touching this object, but the clock must live
        // as long as the factory is used.
        ZeltoClock* clock = m_inputs.clock;
        const bool uiTesting = m_inputs.uiTesting;
        m_inputs.journal = [clock, uiTesting] { return ZeltoConnectedQuoteJournal::inApplicationSupport(*clock, uiTesting); };
    }
    // "Today" is taken in the configured zone, not in UTC: at 02:00 UTC on 1 March, a zone six
    // hours behind is still on the last day of February. It must be set before the date picker is
    // built, which takes it as its starting value.
    m_day = m_inputs.clock->now().toTimeZone(ZeltoConnectedQuoteWire::zone(m_inputs.timeZone)).date();
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-quotes"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(13);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(heading(QStringLiteral("Cotizaciones"), TextSize::title2, this));
    header->addStretch();
    m_create = prominentButton(QStringLiteral("Nueva desde la orden"), this);
    ZeltoAccessibility::identify(m_create, QStringLiteral("zelto-connected-quote-create"), QStringLiteral("Nueva desde la orden"));
    header->addWidget(m_create);
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setToolTip(QStringLiteral("Actualizar"));
    ZeltoAccessibility::identify(m_refresh, QStringLiteral("zelto-connected-quotes-refresh"), QStringLiteral("Actualizar"));
    header->addWidget(m_refresh);
    column->addLayout(header);

    auto* filters = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Folio, título o cliente"));
    m_search->setClearButtonEnabled(true);
    ZeltoAccessibility::identify(m_search, QStringLiteral("zelto-connected-quotes-search"), QStringLiteral("Folio, título o cliente"));
    filters->addWidget(m_search, 1);
    m_dayFilter = new QCheckBox(QStringLiteral("Filtrar por día"), this);
    ZeltoAccessibility::identify(m_dayFilter, QStringLiteral("zelto-connected-quotes-day-filter"), QStringLiteral("Filtrar por día"));
    filters->addWidget(m_dayFilter);
    m_dayPicker = new QDateEdit(m_day, this);
    m_dayPicker->setCalendarPopup(true);
    m_dayPicker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    ZeltoAccessibility::identify(m_dayPicker, QStringLiteral("zelto-connected-quotes-day"), QStringLiteral("Día"));
    // Kept in the row while hidden, so the search field never moves.
    QSizePolicy keep = m_dayPicker->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_dayPicker->setSizePolicy(keep);
    filters->addWidget(m_dayPicker);
    column->addLayout(filters);

    m_banner = new QWidget(this);
    ZeltoAccessibility::identify(m_banner, QStringLiteral("zelto-connected-quotes-recovery"));
    auto* banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(0, 0, 0, 0);
    auto* bannerSymbol = new QLabel(QStringLiteral("⚠"), m_banner);
    ZeltoAccessibility::hide(bannerSymbol);
    banner->addWidget(bannerSymbol);
    m_bannerText = new QLabel(m_banner);
    banner->addWidget(m_bannerText, 1);
    m_discard = new QPushButton(QStringLiteral("Descartar solicitud"), m_banner);
    ZeltoAccessibility::identify(m_discard, QStringLiteral("zelto-connected-quotes-discard"));
    banner->addWidget(m_discard);
    m_recover = new QPushButton(m_banner);
    ZeltoAccessibility::identify(m_recover, QStringLiteral("zelto-connected-quotes-recover"));
    banner->addWidget(m_recover);
    column->addWidget(m_banner);

    // The error and the notice share one line of their own.
    m_operationLine = redLine(QStringLiteral("zelto-connected-quotes-operation-error"), this);
    column->addWidget(m_operationLine);
    m_messageLine = secondary(QString(), this);
    ZeltoAccessibility::identify(m_messageLine, QStringLiteral("zelto-connected-quotes-message"));
    column->addWidget(m_messageLine);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    m_listPanel = new QStackedWidget(split);
    m_listPanel->setMinimumWidth(325);
    // The order in which pages are added is a contract with updateControls(), which picks them by
    // index: 0 loading, 1 error with retry, 2 table, 3 empty result. A page inserted in between
    // would shift the indexes used there.
    m_listPanel->addWidget(emptyState(QStringLiteral("Consultando cotizaciones…"), QString(), nullptr, m_listPanel));
    auto* retry = new QPushButton(QStringLiteral("Reintentar"));
    ZeltoAccessibility::identify(retry, QStringLiteral("zelto-connected-quotes-retry"));
    auto* unavailable = new QWidget(m_listPanel);
    auto* unavailableColumn = new QVBoxLayout(unavailable);
    unavailableColumn->addStretch();
    unavailableColumn->addWidget(heading(QStringLiteral("Cotizaciones no disponibles"), TextSize::body, unavailable), 0,
                                 Qt::AlignHCenter);
    m_listErrorText = secondary(QString(), unavailable);
    m_listErrorText->setAlignment(Qt::AlignHCenter);
    ZeltoAccessibility::identify(m_listErrorText, QStringLiteral("zelto-connected-quotes-list-error"));
    unavailableColumn->addWidget(m_listErrorText);
    // The button was created without a parent, so this hands its ownership to the error page.
    retry->setParent(unavailable);
    unavailableColumn->addWidget(retry, 0, Qt::AlignHCenter);
    unavailableColumn->addStretch();
    m_listPanel->addWidget(unavailable);
    m_table = zeltoTable<QTableView>(m_listPanel);
    ZeltoAccessibility::identify(m_table, QStringLiteral("zelto-connected-quotes-list"), QStringLiteral("Cotizaciones"));
    m_rows = new Rows(*this, m_table);
    m_table->setModel(m_rows);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Room for the two-line title cell plus some padding: with a line spacing of 16 pixels each
    // row is 2 * 16 + 10 = 42 pixels high.
    m_table->verticalHeader()->setDefaultSectionSize(2 * fontMetrics().lineSpacing() + 10);
    m_table->setWordWrap(true);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->setColumnWidth(0, 110);
    m_table->setColumnWidth(2, 100);
    m_table->setColumnWidth(3, 105);
    m_listPanel->addWidget(m_table);
    m_listPanel->addWidget(emptyState(QStringLiteral("Sin cotizaciones"), QStringLiteral("Prueba con otro folio, cliente o día."),
                                      nullptr, m_listPanel));
    m_detailPanel = new QStackedWidget(split);
    m_detailPanel->setMinimumWidth(275);
    // Again an index contract, here with rebuildDetail(): 0 reading, 1 nothing selected, 2 the
    // scroll area whose content is replaced for each quote.
    m_detailPanel->addWidget(emptyState(QStringLiteral("Consultando cotización…"), QString(), nullptr, m_detailPanel));
    m_detailPanel->addWidget(emptyState(QStringLiteral("Selecciona una cotización"), QString(), nullptr, m_detailPanel));
    m_detail = new QScrollArea(m_detailPanel);
    m_detail->setWidgetResizable(true);
    m_detail->setFrameShape(QFrame::NoFrame);
    ZeltoAccessibility::identify(m_detail, QStringLiteral("zelto-connected-quote-detail"));
    m_detailPanel->addWidget(m_detail);
    split->addWidget(m_listPanel);
    split->addWidget(m_detailPanel);
    split->setStretchFactor(0, 540);
    split->setStretchFactor(1, 415);
    column->addWidget(split, 1);

    auto* paging = new QHBoxLayout;
    m_pageText = secondaryLine(QString(), this);
    ZeltoAccessibility::identify(m_pageText, QStringLiteral("zelto-connected-quotes-page"));
    paging->addWidget(m_pageText);
    paging->addStretch();
    m_previous = new QPushButton(QStringLiteral("Anterior"), this);
    m_previous->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    ZeltoAccessibility::identify(m_previous, QStringLiteral("zelto-connected-quotes-previous"), QStringLiteral("Anterior"));
    paging->addWidget(m_previous);
    m_next = new QPushButton(QStringLiteral("Siguiente"), this);
    m_next->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    ZeltoAccessibility::identify(m_next, QStringLiteral("zelto-connected-quotes-next"), QStringLiteral("Siguiente"));
    paging->addWidget(m_next);
    column->addLayout(paging);

    connect(m_create, &QPushButton::clicked, this, [this] { openCreation(); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { refresh(); });
    connect(retry, &QPushButton::clicked, this, [this] { refresh(); });
    // Fires on each edit of the text. No timer is needed here, since every run started by reload()
    // waits before asking and gives up if a newer one has begun.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        resetPageAndReload();
    });
    connect(m_dayFilter, &QCheckBox::toggled, this, [this](bool on) {
        m_limitDay = on;
        resetPageAndReload();
    });
    // The day is remembered even while the filter is off, so turning the filter on later uses it;
    // only an active filter makes a new listing necessary.
    connect(m_dayPicker, &QDateEdit::userDateChanged, this, [this](const QDate& day) {
        m_day = day;
        if (m_limitDay)
            resetPageAndReload();
    });
    // Both paging handlers check the range themselves as well as relying on the disabled state of
    // the buttons, so m_page cannot step below 1 or past pageCount() from here.
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (m_page < 2)
            return;
        --m_page;
        reload();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_page >= pageCount())
            return;
        ++m_page;
        reload();
    });
    // setModel() gives the table a new selection model, so this connection has to come after it;
    // made earlier, it would listen to an object the table no longer uses.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        // Losing the table selection does not deselect the quote. The detail stays open while the
        // list is replaced by a reload, even when the quote is not on the new page.
        if (rows.isEmpty())
            return;
        const size_t row = size_t(rows.first().row());
        if (row < m_rows->quotes().size())
            select(m_rows->quotes()[row].id);
    });
    connect(m_recover, &QPushButton::clicked, this, [this] { ask(Decision::recover); });
    connect(m_discard, &QPushButton::clicked, this, [this] { ask(Decision::discard); });
    // Has to be the last step: reload() calls updateControls(), which touches the widgets created
    // above.
    reload();
}

View::~ZeltoConnectedQuotesView() = default;

// Returns the loaded record only if it is the one currently selected. After a new row is chosen
// the model can still hold the previous quote; comparing ids keeps that quote from being shown or
// acted on as if it were the new one.
std::optional<Record> View::active() const
{
    if (!m_model || !m_selected || !m_model->state().selected || m_model->state().selected->id != *m_selected)
        return std::nullopt;
    return m_model->state().selected;
}

// Formats an amount in cents. The currency is the record's own, else the one from the inputs, else
// MXN, and it is upper-cased, so "usd" becomes "USD". A missing amount gives a dash, which keeps
// it distinct from a real zero.
QString View::money(std::optional<int64_t> cents, const std::optional<QString>& currency) const
{
    if (!cents)
        return QStringLiteral("—");
    const QString code = currency.value_or(m_inputs.currency.value_or(QStringLiteral("MXN"))).toUpper();
    return ZeltoMoney::formatted(*cents, code, m_inputs.locale.value_or(QStringLiteral("es_MX")));
}

// Rereads list and detail as two independent runs, each with its own generation, so either may
// finish first.
void View::refresh()
{
    reload();
    readDetail();
}

// Used when a filter changes: the old page number belongs to another result, and a narrower filter
// may have fewer pages.
void View::resetPageAndReload()
{
    m_page = 1;
    reload();
}

// Starts a listing and makes earlier ones stale. Typing three letters quickly starts three runs,
// say 5, 6 and 7; when their waits end the counter is 7, so 5 and 6 stop without asking the
// service.
void View::reload()
{
    ++m_listGeneration;
    m_listing = true;
    // Clearing the error up front lets updateControls() leave the error page right away, and a
    // retry shows progress.
    m_listError.reset();
    updateControls();
    // The returned task is dropped on purpose. A QCoro task starts at once and continues without
    // its handle, so the generation number, not the handle, is what retires a run.
    listingRun(this, m_listGeneration);
}

// One listing from debounce to painted result. After each wait it checks that the view exists and
// that no newer run has started; a stale run returns without touching m_listing, which by then
// belongs to its successor.
QCoro::Task<> View::listingRun(QPointer<View> view, int generation)
{
    const auto current = [&] { return view && view->m_listGeneration == generation; };
    // The model is created by the first run, before any wait. Code that can run earlier, such as
    // the updateControls() call in reload(), therefore has to cope with a null m_model.
    if (!view->m_model) {
        view->m_model = std::make_unique<ZeltoConnectedQuotesModel>(view->m_inputs.scope, *view->m_inputs.transport,
                                                                    view->m_inputs.journal, *view->m_inputs.clock,
                                                                    view->m_inputs.documents);
        // The view is also the context object of the connection, so Qt drops it when the view is
        // destroyed and the raw pointer is not used afterwards.
        connect(view->m_model.get(), &ZeltoConnectedQuotesModel::changed, view, [raw = view.data()] { raw->updateControls(); });
    }
    // Opens the creation sheet unasked, once per view: the flag is set before opening, so later
    // reloads don't bring it back. It needs a cart to quote and no pending request.
    if (view->m_inputs.composeOnEntry && !view->m_startedCompose && view->m_inputs.cartID && !view->m_model->state().pending) {
        view->m_startedCompose = true;
        view->openCreation();
    }
    // Search text, day and page are copied before the first wait, so one run asks for one
    // consistent set. A change made meanwhile starts a newer run that replaces this one.
    const QString query = view->m_query;
    // The day is sent as its first moment in the configured zone; with the filter off there is no
    // value at all.
    const std::optional<QDateTime> day =
        view->m_limitDay ? std::optional(view->m_day.startOfDay(ZeltoConnectedQuoteWire::zone(view->m_inputs.timeZone)))
                         : std::nullopt;
    const int64_t page = view->m_page;
    ZeltoClock& clock = *view->m_inputs.clock;
    co_await clock.sleep(kDebounce);
    if (!current())
        co_return;
    try {
        ZeltoConnectedQuotesModel* model = view->m_model.get();
        // Restoring comes before listing and inside the same try, so a failure in either step ends
        // up as the list error.
        co_await model->restoreCreation();
        if (!current())
            co_return;
        ZeltoConnectedQuotePage answer = co_await model->list(query, day, page, view->m_inputs.timeZone);
        if (!current())
            co_return;
        // The result may have shrunk since the page was chosen. With page 5 requested and only 3
        // pages left, m_page becomes 3 and a new run lists that page; the lower bound keeps the
        // number from falling under 1.
        if (page > answer.pages()) {
            // Fewer pages than before: the last one is listed instead.
            view->m_page = std::max<int64_t>(1, answer.pages());
            view->reload();
            co_return;
        }
        view->m_answer = std::move(answer);
        // The table model gets its own copy of the records, while m_answer stays behind for
        // updateControls(), which checks whether the page is empty.
        view->m_rows->setQuotes(view->m_answer->data);
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        if (!current())
            co_return;
        // Answer and rows are cleared together, so no old quotes can be picked beside an error.
        // With m_answer gone, the next reload shows the loading page again.
        view->m_answer.reset();
        view->m_rows->setQuotes({});
        view->m_listError = failureText(error);
    }
    view->m_listing = false;
    view->updateControls();
}

// Changes the selected quote and reads it. Choosing the same id again does nothing; a deliberate
// reread goes through refresh().
void View::select(const std::optional<QString>& id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    readDetail();
}

// Starts a read of the selected quote, or settles the panel if there is none. The generation is
// raised in both cases, so a read still under way cannot bring back a quote that has been
// deselected.
void View::readDetail()
{
    ++m_detailGeneration;
    if (!m_selected || !m_model) {
        // Nothing to read: nothing is being read either.
        m_reading = false;
        updateControls();
        return;
    }
    m_reading = true;
    updateControls();
    detailRun(this, m_detailGeneration, *m_selected);
}

// Loads one quote into the model. The id is taken by value because m_selected can change during
// the wait. As in listingRun(), only the newest generation may store its result or clear
// m_reading.
QCoro::Task<> View::detailRun(QPointer<View> view, int generation, QString id)
{
    const auto current = [&] { return view && view->m_detailGeneration == generation; };
    try {
        Record record = co_await view->m_model->detail(id);
        if (!current())
            co_return;
        view->m_model->setSelected(std::move(record));
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        if (!current())
            co_return;
        // A failed read leaves no record behind, so active() is empty and the panel shows that
        // nothing is selected, while the reason appears in the operation line.
        view->m_model->setSelected(std::nullopt);
        view->m_operationError = failureText(error);
    }
    view->m_reading = false;
    view->updateControls();
}

// Entry point for work that must not overlap. A request made while another is running is dropped,
// not queued. Earlier errors and notices are cleared first, so what appears afterwards belongs to
// this operation.
void View::run(Operation operation)
{
    if (m_busy)
        return;
    m_busy = true;
    m_operationError.reset();
    if (m_model)
        m_model->clearMessage();
    updateControls();
    running(this, std::move(operation));
}

// Waits for the operation, then records its outcome and releases m_busy. The operation is held by
// value in this coroutine's frame: a lambda coroutine reads its captures from the closure object,
// which must therefore survive until the wait is over.
QCoro::Task<> View::running(QPointer<View> view, Operation operation)
{
    // Kept in a local until the view is known to exist. Cancellation leaves it empty, so a
    // cancelled operation ends without an error line.
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!view)
        co_return;
    view->m_operationError = failure;
    view->m_busy = false;
    view->updateControls();
}

// The id of the quote the model now holds, which can differ from the row chosen before. Callers
// use it after creating, linking or discarding, when the operation itself may have settled which
// quote is selected.
std::optional<QString> View::selectedAfterModel() const
{
    if (m_model && m_model->state().selected)
        return m_model->state().selected->id;
    return std::nullopt;
}

// Asks for confirmation without blocking: open() returns at once, and perform() runs later from
// the confirm button. A second question is ignored while one is up.
void View::ask(Decision decision)
{
    if (m_confirmation)
        return;
    const DecisionTexts text = texts(decision);
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Confirmar acción"), QString::fromUtf8(text.explanation),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("zelto-connected-quote-decision"));
    QPushButton* confirm =
        box->addButton(QString::fromUtf8(text.button), text.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("zelto-connected-quote-decision-confirm"));
    box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    // The box deletes itself on closing, whichever button is used, so nobody else may delete it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(confirm, &QPushButton::clicked, this, [this, decision] { perform(decision); });
    m_confirmation = box;
    box->open();
}

// Carries out a confirmed decision through run(). The quote is looked up now rather than when the
// question was asked, and copied, because the operation outlives this call.
void View::perform(Decision decision)
{
    const QPointer<View> self(this);
    if (!m_model)
        return;
    ZeltoConnectedQuotesModel* model = m_model.get();
    const std::optional<Record> quote = active();
    const std::optional<QString> zone = m_inputs.timeZone;
    switch (decision) {
    case Decision::recover:
    case Decision::discard:
        // Recover and discard concern the stored request, so they run even with no quote selected;
        // recover is handed the selection, which may be empty.
        run([self, model, quote, zone, decision]() -> QCoro::Task<> {
            if (decision == Decision::recover)
                co_await model->recover(quote);
            else
                co_await model->discard(zone);
            if (!self)
                co_return;
            // The selection has to follow the model before refresh(), because readDetail() loads
            // whatever m_selected names.
            self->m_selected = self->selectedAfterModel();
            self->refresh();
        });
        return;
    case Decision::convert:
    case Decision::reject:
    case Decision::remove:
        break;
    }
    if (!quote) {
        // Nothing is selected, so there is nothing to do; an empty operation still goes through
        // run() and thereby clears the previous error and notice.
        run([]() -> QCoro::Task<> { co_return; });
        return;
    }
    const QString id = quote->id;
    run([self, model, id, zone, decision]() -> QCoro::Task<> {
        if (decision == Decision::convert)
            co_await model->convert(id, zone);
        else if (decision == Decision::reject)
            co_await model->reject(id);
        else
            co_await model->remove(id);
        if (!self)
            co_return;
        // Done before refresh(), so that the detail is not requested for the quote that was just
        // deleted.
        if (decision == Decision::remove)
            self->m_selected.reset();
        self->refresh();
    });
}

// Shows a sheet and takes charge of it. Only one is open at a time: if another is up, the new one
// is deleted unseen, so callers must not use the pointer after this call.
void View::present(QDialog* sheet)
{
    if (m_sheet) {
        sheet->deleteLater();
        return;
    }
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// Opens the form for a new quote from the cart. The form gets callbacks instead of the model:
// prepare builds the creation from the cart and the typed fields, and create sends it, then
// selects the resulting quote.
void View::openCreation()
{
    if (!m_model || !m_inputs.cartID) {
        // Nothing to quote: the sheet says so and closes.
        auto* empty = new QDialog(this);
        empty->setObjectName(QStringLiteral("zelto-connected-quote-form"));
        empty->setWindowTitle(QStringLiteral("Cotización"));
        auto* layout = new QVBoxLayout(empty);
        auto* close = new QPushButton(QStringLiteral("Cerrar"), empty);
        layout->addWidget(close);
        connect(close, &QPushButton::clicked, empty, &QDialog::reject);
        present(empty);
        return;
    }
    const QPointer<View> self(this);
    ZeltoConnectedQuotesModel* model = m_model.get();
    // The callbacks work on this copy of the inputs, so cart, currency and zone stay as they were
    // when the sheet opened. The check above is what makes dereferencing cartID in prepare valid.
    const Inputs in = m_inputs;
    ZeltoConnectedQuoteForm::Inputs form;
    form.title = QStringLiteral("Cotización");
    form.notes = in.initialNotes;
    form.customerID = in.customerID;
    form.searchCustomers = in.searchCustomers;
    form.prepare = [model, in](QString title, std::optional<QString> validity, QString notes,
                               std::optional<QString> customer) {
        return model->prepare(in.cart, *in.cartID, std::move(title), in.currency.value_or(QStringLiteral("MXN")),
                              std::move(customer), std::move(validity), std::move(notes));
    };
    form.create = [self, model, in](ZeltoConnectedQuoteCreation creation) -> QCoro::Task<> {
        co_await model->create(std::move(creation), in.cart, in.cartID);
        // The quote may be created after the view has gone; in that case there is no selection to
        // move and no list to refresh.
        if (!self)
            co_return;
        self->m_selected = self->selectedAfterModel();
        self->refresh();
    };
    form.format = [self, currency = in.currency](int64_t cents) { return self ? self->money(cents, currency) : QString(); };
    // A zone id Qt does not recognise gives an invalid QTimeZone, so it is checked and the system
    // zone used instead. openUpdate() follows the same rule.
    form.timeZone = in.timeZone && QTimeZone(in.timeZone->toUtf8()).isValid() ? QTimeZone(in.timeZone->toUtf8())
                                                                             : QTimeZone::systemTimeZone();
    form.validityDays = in.validityDays;
    present(new ZeltoConnectedQuoteForm(std::move(form), *in.clock, this));
}

// Opens the form for an existing quote, prefilled with its title, notes and expiry day. The
// callbacks copy what they need from the record, since the reference may be gone by the time the
// user saves.
void View::openUpdate(const Record& quote)
{
    const QPointer<View> self(this);
    ZeltoConnectedQuoteForm::Inputs form;
    form.title = quote.title;
    form.notes = quote.notes.value_or(QString());
    form.expiry = quote.validity ? ZeltoConnectedQuoteWire::canonicalDay(*quote.validity).value_or(QString()) : QString();
    const QString id = quote.id;
    form.update = [self, id](QString title, std::optional<QString> validity, QString notes) -> QCoro::Task<> {
        // Throwing tells the awaiting form that nothing was saved; a plain return would look like
        // success.
        if (!self || !self->m_model)
            throw ZeltoConnectedError::invalidScope();
        co_await self->m_model->update(id, std::move(title), std::move(validity), std::move(notes));
        if (self)
            self->refresh();
    };
    form.format = [self, currency = quote.currency](int64_t cents) { return self ? self->money(cents, currency) : QString(); };
    form.timeZone = m_inputs.timeZone && QTimeZone(m_inputs.timeZone->toUtf8()).isValid() ? QTimeZone(m_inputs.timeZone->toUtf8())
                                                                                          : QTimeZone::systemTimeZone();
    present(new ZeltoConnectedQuoteForm(std::move(form), *m_inputs.clock, this));
}

// Opens the delivery sheet with the customer's contact data already filled in; without a customer
// the three fields stay unset.
void View::openDelivery(const Record& quote)
{
    const QPointer<View> self(this);
    const QString id = quote.id;
    std::optional<QString> name, email, whatsapp;
    if (quote.customer) {
        name = quote.customer->name();
        email = quote.customer->email;
        // The phone number stands in only when no separate WhatsApp number is recorded.
        whatsapp = quote.customer->whatsapp ? quote.customer->whatsapp : quote.customer->phone;
    }
    present(new ZeltoConnectedDeliverySheet(
        quote.displayFolio(), name, email, whatsapp,
        [self, id](ZeltoConnectedDeliveryRequest request) -> QCoro::Task<> {
            if (!self || !self->m_model)
                throw ZeltoConnectedError::invalidScope();
            co_await self->m_model->send(id, std::move(request));
            if (self)
                self->refresh();
        },
        this));
}

// Fetches the PDF through run(), so the other actions are disabled meanwhile and a failure lands
// in the operation line. The sheet is created only once the document has arrived.
void View::openDocument()
{
    const std::optional<Record> quote = active();
    if (!m_model || !quote)
        return;
    const QPointer<View> self(this);
    ZeltoConnectedQuotesModel* model = m_model.get();
    const QString id = quote->id;
    run([self, model, id]() -> QCoro::Task<> {
        ZeltoConnectedDocument document = co_await model->document(id);
        if (self)
            self->present(new ZeltoConnectedPDFSheet(std::move(document), {}, {}, self));
    });
}

// Brings every part of the window in line with the current state. It is safe to call repeatedly,
// as it sets values outright instead of toggling them, and it works before the model exists by
// reading an empty state.
void View::updateControls()
{
    const ZeltoConnectedQuotesModel::State empty;
    const ZeltoConnectedQuotesModel::State& state = m_model ? m_model->state() : empty;
    // Creating needs a cart with content and an id, an idle view, and no pending request: an
    // unresolved one has to be linked or discarded first.
    m_create->setEnabled(!m_inputs.cart.empty() && m_inputs.cartID && !m_busy && m_model && !state.pending);
    m_refresh->setEnabled(!m_listing && !m_busy);
    m_previous->setEnabled(m_page >= 2 && !m_listing && !m_busy);
    m_next->setEnabled(m_page < pageCount() && !m_listing && !m_busy);
    m_pageText->setText(QStringLiteral("Página %1 de %2").arg(m_page).arg(pageCount()));
    m_dayPicker->setVisible(m_limitDay);

    m_banner->setVisible(state.pending.has_value());
    if (state.pending) {
        // A document id means that the pending request already has its quote, so it can be resumed
        // directly. Without one the user has to point at the matching quote, which is why the
        // button then also needs an active selection, and discarding is offered only in this case.
        const bool linked = state.pending->documentID.has_value();
        m_bannerText->setText(linked ? QStringLiteral("Cotización guardada con datos pendientes")
                                     : QStringLiteral("Cotización pendiente de verificar"));
        m_recover->setText(linked ? QStringLiteral("Retomar") : QStringLiteral("Vincular seleccionada"));
        m_recover->setEnabled(!m_busy && (linked || active()));
        m_discard->setVisible(!linked);
        m_discard->setEnabled(!m_busy);
    }
    m_operationLine->setText(m_operationError.value_or(QString()));
    m_operationLine->setVisible(m_operationError.has_value());
    m_messageLine->setText(state.message ? QStringLiteral("✓ ") + *state.message : QString());
    m_messageLine->setVisible(state.message.has_value());

    // The loading page appears only while there is no answer yet. During later reloads the old
    // rows stay visible, which avoids flicker at each keystroke.
    if (m_listing && !m_answer)
        m_listPanel->setCurrentIndex(0);
    else if (m_listError) {
        m_listErrorText->setText(*m_listError);
        m_listPanel->setCurrentIndex(1);
    } else if (m_answer && !m_answer->data.empty())
        m_listPanel->setCurrentIndex(2);
    else
        m_listPanel->setCurrentIndex(3);
    // Locked while an operation runs, so the user cannot move the selection away from the quote
    // being worked on.
    m_table->setEnabled(!m_busy);

    rebuildDetail();
}

// Chooses the detail page and rebuilds its content only when needed. updateControls() calls it on
// each change, and rebuilding every time would lose the scroll position and any text selection.
void View::rebuildDetail()
{
    if (m_reading) {
        m_detailPanel->setCurrentIndex(0);
        // Remembers that a read took place, so the content is built anew afterwards even if the
        // record comes back equal.
        m_shownReading = true;
        return;
    }
    const std::optional<Record> quote = active();
    if (!quote) {
        m_detailPanel->setCurrentIndex(1);
        m_shownDetail.reset();
        return;
    }
    m_detailPanel->setCurrentIndex(2);
    // m_busy is part of the comparison because the action buttons are created enabled or disabled
    // according to it.
    if (quote == m_shownDetail && m_busy == m_shownBusy && !m_shownReading && m_detail->widget())
        return;
    m_shownDetail = quote;
    m_shownBusy = m_busy;
    m_shownReading = false;
    // takeWidget() hands the old content back, so the scroll area no longer frees it. A click on
    // one of its own buttons can lead here through openDocument(), run() and updateControls(), so
    // deleting it on the spot would destroy the sender in the middle of its signal.
    if (QWidget* old = m_detail->takeWidget())
        discard(old);
    m_detail->setWidget(detailContent(*quote));
}

// Builds the detail of one quote from scratch and returns it without a parent; the scroll area
// takes ownership in setWidget(). Handlers that need the record capture a copy, because the
// reference ends with the caller.
QWidget* View::detailContent(const Record& quote)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    QLabel* title = heading(quote.title, TextSize::title2, content);
    title->setWordWrap(true);
    names->addWidget(title);
    QLabel* folio = secondaryLine(quote.displayFolio(), content);
    folio->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ZeltoAccessibility::identify(folio, QStringLiteral("zelto-connected-quote-folio"));
    names->addWidget(folio);
    header->addLayout(names, 1);
    QLabel* status = label(quote.statusLabel(), TextSize::caption, true, content);
    status->setContentsMargins(8, 5, 8, 5);
    status->setStyleSheet(QStringLiteral("background: palette(midlight); border-radius: 9px;"));
    ZeltoAccessibility::identify(status, QStringLiteral("zelto-connected-quote-status"));
    header->addWidget(status, 0, Qt::AlignTop);
    column->addLayout(header);

    column->addWidget(textRow(QStringLiteral("Cliente"), quote.customer ? quote.customer->name() : QStringLiteral("Público general"), content));
    // Three outcomes: a day that parses is shown in the display locale, canonical text that does
    // not parse is shown as it is, and a missing value reads "Sin vencimiento".
    const std::optional<QString> until = quote.validity ? ZeltoConnectedQuoteWire::canonicalDay(*quote.validity) : std::nullopt;
    // The day reads as every other date of the register does: "31 dic 2026".
    const QDate day = until ? QDate::fromString(*until, QStringLiteral("yyyy-MM-dd")) : QDate();
    column->addWidget(textRow(QStringLiteral("Vigencia"),
                              day.isValid() ? displayLocale().toString(day, QStringLiteral("d MMM yyyy"))
                                            : until.value_or(QStringLiteral("Sin vencimiento")),
                              content));
    if (quote.notes && !quote.notes->isEmpty()) {
        QLabel* notes = secondary(*quote.notes, content);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(notes);
    }
    // Missing lines differ from an empty list: without them the whole section, divider included,
    // is left out.
    if (quote.lines) {
        column->addWidget(divider(content));
        // One table for the lines: a quote of 200 lines is one widget.
        auto* lines = zeltoTable<QTableWidget>(int(quote.lines->size()), 2, content);
        ZeltoAccessibility::identify(lines, QStringLiteral("zelto-connected-quote-lines"), QStringLiteral("Artículos"));
        lines->horizontalHeader()->hide();
        lines->verticalHeader()->hide();
        lines->setShowGrid(false);
        lines->setFrameShape(QFrame::NoFrame);
        lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
        lines->setSelectionMode(QAbstractItemView::NoSelection);
        lines->setWordWrap(true);
        lines->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        lines->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        const int rowHeight = 2 * fontMetrics().lineSpacing() + 8;
        lines->verticalHeader()->setDefaultSectionSize(rowHeight);
        for (int row = 0; row < int(quote.lines->size()); ++row) {
            // The right column prefers the line's own total. Without one, 3 units at 1500 cents
            // with a discount of 500 cents show 3 * 1500 - 500 = 4000 cents.
            const ZeltoConnectedQuoteLine& line = (*quote.lines)[size_t(row)];
            lines->setItem(row, 0, new QTableWidgetItem(line.name + u'\n' + QString::number(line.quantity)
                                                        + QStringLiteral(" × ") + money(line.unitPrice, quote.currency)));
            // A line the service gives no total for costs its units less its discount.
            auto* amount = new QTableWidgetItem(
                money(line.lineTotal.value_or(line.quantity * line.unitPrice - line.discount), quote.currency));
            amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            lines->setItem(row, 1, amount);
        }
        lines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The table is made as tall as its rows and has no scroll bars, so the surrounding area
        // scrolls everything together. With rows of 40 pixels, 5 lines take 5 * 40 + 2 = 202
        // pixels.
        lines->setFixedHeight(rowHeight * int(quote.lines->size()) + 2);
        column->addWidget(lines);
    }
    column->addWidget(divider(content));
    column->addWidget(amountRow(QStringLiteral("Subtotal"), money(quote.subtotal, quote.currency), content));
    column->addWidget(amountRow(QStringLiteral("Impuestos"), money(quote.tax, quote.currency), content));
    QLabel* totalValue = nullptr;
    QLabel* totalTitle = nullptr;
    column->addWidget(amountRow(QStringLiteral("Total"), money(quote.total, quote.currency), content, &totalTitle, &totalValue));
    totalTitle->setFont(styled(totalTitle->font(), 1.1, QFont::DemiBold));
    totalValue->setFont(styled(totalValue->font(), 1.1, QFont::DemiBold));

    auto* actions = new QWidget(content);
    // Disabling the container disables each button in it, so the buttons below need no check of
    // m_busy of their own.
    actions->setEnabled(!m_busy);
    auto* actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(9);
    if (quote.linkedOrder) {
        actionColumn->addWidget(divider(actions));
        actionColumn->addWidget(textRow(QStringLiteral("Pedido vinculado"), quote.linkedOrder->number, actions));
        if (quote.linkedOrder->remaining)
            actionColumn->addWidget(amountRow(QStringLiteral("Saldo del pedido"), money(quote.linkedOrder->remaining, quote.currency), actions));
        if (m_inputs.onOpenOrder) {
            auto* open = new QPushButton(QStringLiteral("Ver pedido"), actions);
            ZeltoAccessibility::identify(open, QStringLiteral("zelto-connected-quote-open-order"), QStringLiteral("Ver pedido"));
            // Copied for the handler, since the record it comes from does not outlive this call.
            const QString orderID = quote.linkedOrder->documentId;
            connect(open, &QPushButton::clicked, this, [this, orderID] { m_inputs.onOpenOrder(orderID); });
            actionColumn->addWidget(open, 0, Qt::AlignLeft);
        }
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(7);
    auto* pdf = new QPushButton(QStringLiteral("Ver PDF"), actions);
    ZeltoAccessibility::identify(pdf, QStringLiteral("zelto-connected-quote-pdf"), QStringLiteral("Ver PDF"));
    connect(pdf, &QPushButton::clicked, this, [this] { openDocument(); });
    row->addWidget(pdf);
    // Only a quote in one of these three states can be sent; a rejected or expired one gets no
    // button at all.
    if (among(quote.status, {"draft", "sent", "accepted"})) {
        auto* send = new QPushButton(QStringLiteral("Enviar"), actions);
        ZeltoAccessibility::identify(send, QStringLiteral("zelto-connected-quote-send"), QStringLiteral("Enviar"));
        connect(send, &QPushButton::clicked, this, [this, quote] { openDelivery(quote); });
        row->addWidget(send);
    }
    auto* more = new QToolButton(actions);
    more->setText(QStringLiteral("Más acciones"));
    more->setPopupMode(QToolButton::InstantPopup);
    ZeltoAccessibility::identify(more, QStringLiteral("zelto-connected-quote-more"), QStringLiteral("Más acciones"));
    // The button owns the menu as its parent; setMenu() further down does not transfer ownership.
    auto* menu = new QMenu(more);
    const bool unlinked = !quote.linkedOrder;
    if (quote.status == QLatin1String("draft") && unlinked) {
        QAction* edit = menu->addAction(QStringLiteral("Editar título, notas y vigencia"));
        edit->setObjectName(QStringLiteral("zelto-connected-quote-edit"));
        connect(edit, &QAction::triggered, this, [this, quote] { openUpdate(quote); });
    }
    // Decided against the clock when the detail is built, not when the menu opens, so the entry
    // stays as it is until the next rebuild.
    if (quote.allowsConversion(m_inputs.timeZone, m_inputs.clock->now())) {
        QAction* convert = menu->addAction(QStringLiteral("Convertir en pedido"));
        convert->setObjectName(QStringLiteral("zelto-connected-quote-convert"));
        connect(convert, &QAction::triggered, this, [this] { ask(Decision::convert); });
    }
    // The remaining entries require that no order is linked. Rejecting applies to a draft or sent
    // quote; deleting also covers rejected and expired ones, but not an accepted one.
    if (unlinked && among(quote.status, {"draft", "sent"})) {
        QAction* reject = menu->addAction(QStringLiteral("Rechazar cotización"));
        reject->setObjectName(QStringLiteral("zelto-connected-quote-reject"));
        connect(reject, &QAction::triggered, this, [this] { ask(Decision::reject); });
    }
    if (unlinked && among(quote.status, {"draft", "sent", "rejected", "expired"})) {
        QAction* remove = menu->addAction(QStringLiteral("Eliminar cotización"));
        remove->setObjectName(QStringLiteral("zelto-connected-quote-delete"));
        connect(remove, &QAction::triggered, this, [this] { ask(Decision::remove); });
    }
    more->setMenu(menu);
    // A linked order disables the menu as a whole, whatever entries were added above; so does a
    // status outside this list.
    more->setEnabled(unlinked && among(quote.status, {"draft", "sent", "accepted", "rejected", "expired"}));
    row->addWidget(more);
    row->addStretch();
    actionColumn->addLayout(row);
    column->addWidget(actions);
    column->addStretch();
    return content;
}
