/*
 * Shows the sales overview for a range of days and exports the orders of that range as CSV. The
 * view's state is m_state, which update replaces only when something differs, then draws with
 * render and announces with changed. New days or a refresh go through reload to fetch, which loads
 * the overview; startExport goes to exporting, which collects the pages, asks for a path and
 * writes the file. Both coroutines can outlast the view, so they hold a guarded pointer and a
 * cancel token, and fetch drops an answer whose request is no longer current.
 */
#include "connected/reports/screen/ZeltoConnectedSalesReportsView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "connected/reports/ZeltoConnectedSalesReport.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoFiles.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

namespace {

// Exactly three letters from A to Z: "MXN" passes, while "mxn", "MX" and an empty text do not.
// Accented letters fail as well, because their UTF-8 bytes all lie outside that span.
bool isCurrencyCode(const QString& code)
{
    const QByteArray bytes = code.toUtf8();
    return bytes.size() == 3 && std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A fraction as a percentage with one decimal: 0.125 is "12.5%".
QString percentage(const ZeltoDecimal& fraction)
{
    // Scaled to thousandths, 0.125 becomes 125: dividing by 10 gives the whole part 12 and the
    // remainder gives the decimal 5. When there is no scaled value the text is empty.
    const std::optional<int64_t> perMille = fraction.scaledRounded(3);
    if (!perMille)
        return QString();
    const QLocale& locale = displayLocale();
    // The sign is taken off first because division truncates toward zero: -5 thousandths would
    // split into 0 and -5 and read "0.-5" instead of "-0.5".
    const int64_t magnitude = *perMille < 0 ? -*perMille : *perMille;
    QString text = *perMille < 0 ? locale.negativeSign() : QString();
    text += locale.toString(qlonglong(magnitude / 10)) + locale.decimalPoint() + QString::number(magnitude % 10);
    return text + u'%';
}

// An exact quantity in the user's locale, its whole part grouped.
QString quantity(const ZeltoDecimal& qty)
{
    const QString plain = QString::fromStdString(qty.toString());
    const QLocale& locale = displayLocale();
    // Works on the text so that no digit passes through a double: "1234.5" splits into "1234",
    // which is grouped, and "5", which is appended as it stands.
    const qsizetype point = plain.indexOf(u'.');
    const QString whole = point < 0 ? plain : plain.left(point);
    bool fits = false;
    // A whole part too large for 64 bits does not fit and is shown as it is, without grouping.
    const qlonglong number = whole.toLongLong(&fits);
    QString text = fits ? locale.toString(number) : whole;
    // "-0.5" has the whole part "-0", which converts to 0 and loses its sign, so the sign is put
    // back here.
    if (fits && number == 0 && qty.isNegative())
        text = locale.negativeSign() + text;
    if (point >= 0)
        text += locale.decimalPoint() + plain.mid(point + 1);
    return text;
}

QLabel* secondaryText(const QString& text, QWidget* parent)
{
    QLabel* line = secondary(text, parent);
    line->setWordWrap(true);
    return line;
}

}  // namespace

ZeltoConnectedSalesReportsView::ZeltoConnectedSalesReportsView(Inputs inputs, const ZeltoClock& clock, QWidget* parent)
    : QWidget(parent),
      m_inputs(std::move(inputs)),
      m_clock(clock),
      m_zone(ZeltoTimeZone::branch(m_inputs.timeZone.value_or(QString())))
{
    setObjectName(QStringLiteral("zelto-connected-sales-reports"));
    // Both ends begin at the present moment, so the screen opens on the current day alone. The
    // state is set up before the widgets because render and reload, at the end, read it.
    m_state.from = m_clock.now();
    m_state.to = m_state.from;
    m_state.refreshID = QUuid::createUuid();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    page->setMaximumWidth(1040);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Resumen y reportes"), TextSize::title2, true, page));
    header->addStretch();
    m_refresh = new QPushButton(QStringLiteral("Actualizar"), page);
    m_refresh->setObjectName(QStringLiteral("zelto-connected-sales-reports-refresh"));
    header->addWidget(m_refresh);
    column->addLayout(header);

    auto* days = new QHBoxLayout;
    days->setSpacing(14);
    // The day in the branch's zone, which may differ from the computer's own date, is both the
    // first value and the latest day the pickers accept.
    const QDate today = ZeltoTimeZone::businessDay(m_clock.now(), m_zone);
    const auto picker = [&](const QString& title, const QString& name) {
        days->addWidget(new QLabel(title, page));
        auto* edit = new QDateEdit(today, page);
        edit->setObjectName(name);
        edit->setAccessibleName(title);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        edit->setMaximumDate(today);
        days->addWidget(edit);
        return edit;
    };
    m_from = picker(QStringLiteral("Desde"), QStringLiteral("zelto-connected-sales-reports-from"));
    m_to = picker(QStringLiteral("Hasta"), QStringLiteral("zelto-connected-sales-reports-to"));
    days->addStretch();
    column->addLayout(days);

    m_section = new QStackedWidget(page);
    m_rangePane = secondaryText(QStringLiteral("Selecciona un intervalo válido de hasta 366 días."), m_section);
    m_rangePane->setObjectName(QStringLiteral("zelto-connected-sales-reports-range"));
    m_loadingPane = new ZeltoCenteredLoading(QStringLiteral("Consultando el resumen de la sucursal…"), m_section);
    m_failure = new QLabel(m_section);
    m_failure->setObjectName(QStringLiteral("zelto-connected-sales-reports-failure"));
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("color: #D13438;"));
    // A blank pane for a valid range with no load, failure or overview, as in the first render
    // before reload starts.
    m_nothing = new QWidget(m_section);
    m_locked = symbolNotice(QStringLiteral("Tu rol no tiene acceso a los importes y reportes de ventas."),
                            QStringLiteral("lock"), m_section);
    m_locked->setObjectName(QStringLiteral("zelto-connected-sales-reports-locked"));
    m_content = new QWidget(m_section);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(18);
    // Stays empty until showOverview puts its figures here. The export block below is separate, so
    // new figures do not rebuild the filters typed into it.
    m_figures = new QVBoxLayout;
    m_figures->setContentsMargins(0, 0, 0, 0);
    content->addLayout(m_figures);

    auto* exportBlock = new QWidget(m_content);
    exportBlock->setObjectName(QStringLiteral("zelto-connected-sales-export-block"));
    auto* exportColumn = new QVBoxLayout(exportBlock);
    exportColumn->setContentsMargins(0, 0, 0, 0);
    exportColumn->setSpacing(9);
    exportColumn->addWidget(heading(QStringLiteral("Exportar ventas"), TextSize::body, exportBlock));
    // The filters share one widget so that render can disable them together during an export.
    m_exportRow = new QWidget(exportBlock);
    auto* filters = new QHBoxLayout(m_exportRow);
    filters->setContentsMargins(0, 0, 0, 0);
    m_query = new QLineEdit(m_exportRow);
    m_query->setObjectName(QStringLiteral("zelto-connected-sales-export-query"));
    m_query->setPlaceholderText(QStringLiteral("Folio"));
    m_query->setAccessibleName(QStringLiteral("Folio"));
    filters->addWidget(m_query, 1);
    filters->addWidget(new QLabel(QStringLiteral("Estado"), m_exportRow));
    m_statusPicker = new QComboBox(m_exportRow);
    m_statusPicker->setObjectName(QStringLiteral("zelto-connected-sales-export-status"));
    ZeltoAccessibility::label(m_statusPicker, QStringLiteral("Estado"));
    // The enumerator's number travels as item data, so the handlers below read it back without
    // depending on the order of the rows.
    for (const ZeltoConnectedReportStatus status : kZeltoConnectedReportStatuses)
        m_statusPicker->addItem(label(status), int(status));
    filters->addWidget(m_statusPicker);
    filters->addWidget(new QLabel(QStringLiteral("Pago"), m_exportRow));
    m_paymentPicker = new QComboBox(m_exportRow);
    m_paymentPicker->setObjectName(QStringLiteral("zelto-connected-sales-export-payment"));
    ZeltoAccessibility::label(m_paymentPicker, QStringLiteral("Pago"));
    for (const ZeltoConnectedReportTender tender : kZeltoConnectedReportTenders)
        m_paymentPicker->addItem(label(tender), int(tender));
    filters->addWidget(m_paymentPicker);
    exportColumn->addWidget(m_exportRow);
    auto* actions = new QHBoxLayout;
    m_exportButton = prominentButton(QStringLiteral("Exportar CSV"), exportBlock);
    m_exportButton->setObjectName(QStringLiteral("zelto-connected-sales-export"));
    m_exportButton->setAccessibleName(QStringLiteral("Exportar CSV"));
    actions->addWidget(m_exportButton);
    // Progress and the cancel button keep their place while hidden, so the
    // export button never moves.
    QSizePolicy keep;
    m_progressIndicator = new QProgressBar(exportBlock);
    ZeltoAccessibility::label(m_progressIndicator, QStringLiteral("Exportando CSV"));
    // A range from 0 to 0 turns the bar into a busy indicator; the count of orders appears in the
    // text beside it.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setMaximumWidth(60);
    keep = m_progressIndicator->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progressIndicator->setSizePolicy(keep);
    actions->addWidget(m_progressIndicator);
    m_progress = secondary(QString(), exportBlock);
    m_progress->setObjectName(QStringLiteral("zelto-connected-sales-export-progress"));
    actions->addWidget(m_progress);
    m_cancelExport = new QPushButton(QStringLiteral("Cancelar exportación"), exportBlock);
    m_cancelExport->setObjectName(QStringLiteral("zelto-connected-sales-export-cancel"));
    keep = m_cancelExport->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_cancelExport->setSizePolicy(keep);
    actions->addWidget(m_cancelExport);
    actions->addStretch();
    exportColumn->addLayout(actions);
    m_message = secondaryText(QString(), exportBlock);
    m_message->setObjectName(QStringLiteral("zelto-connected-sales-export-message"));
    exportColumn->addWidget(m_message);
    content->addWidget(exportBlock);

    for (QWidget* pane : {m_rangePane, m_loadingPane, static_cast<QWidget*>(m_failure), m_nothing, m_content, m_locked})
        m_section->addWidget(pane);
    column->addWidget(m_section);
    column->addStretch();
    scroll->setWidget(page);

    connect(m_refresh, &QPushButton::clicked, this, &ZeltoConnectedSalesReportsView::refresh);
    connect(m_from, &QDateEdit::dateChanged, this, [this](QDate day) { setDays(day, m_to->date()); });
    connect(m_to, &QDateEdit::dateChanged, this, [this](QDate day) { setDays(m_from->date(), day); });
    // textEdited here and activated below answer the person's input, not changes made from code.
    // Choosing the same entry again has no effect, because update ignores an equal state.
    connect(m_query, &QLineEdit::textEdited, this,
            [this](const QString& text) { update([&](State& state) { state.query = text; }); });
    connect(m_statusPicker, &QComboBox::activated, this, [this](int row) {
        update([&](State& state) { state.status = ZeltoConnectedReportStatus(m_statusPicker->itemData(row).toInt()); });
    });
    connect(m_paymentPicker, &QComboBox::activated, this, [this](int row) {
        update([&](State& state) {
            state.paymentMethod = ZeltoConnectedReportTender(m_paymentPicker->itemData(row).toInt());
        });
    });
    connect(m_exportButton, &QPushButton::clicked, this, &ZeltoConnectedSalesReportsView::startExport);
    connect(m_cancelExport, &QPushButton::clicked, this, &ZeltoConnectedSalesReportsView::cancelExport);

    // Both calls need the widgets above to exist: a QCoro task starts at once, so fetch already
    // updates and renders before its first wait.
    render();
    reload();
}

ZeltoConnectedSalesReportsView::~ZeltoConnectedSalesReportsView()
{
    // Asks running work to stop. The coroutines also test their guarded pointer, which is null
    // once the view is gone.
    m_overviewLoad.cancel();
    m_export.cancel();
}

// Applies the change to a copy, so that comparing the two decides whether anything happens: an
// equal state causes neither a render nor a signal. The widgets are drawn before changed is
// emitted, so a listener finds them up to date.
template <typename Change>
void ZeltoConnectedSalesReportsView::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    render();
    Q_EMIT changed();
}

ZeltoConnectedSalesReportsView::Request ZeltoConnectedSalesReportsView::request() const
{
    Request result;
    // The id is part of the request so that a refresh of the same days still counts as a new one,
    // and a late answer to the old request no longer matches.
    result.refreshID = m_state.refreshID;
    try {
        result.range = ZeltoConnectedReportRange::make(m_state.from, m_state.to, m_zone, m_clock.now());
    } catch (const ZeltoError&) {
        // A refused range loads nothing; the section says why.
    }
    return result;
}

void ZeltoConnectedSalesReportsView::setDays(QDate from, QDate to)
{
    update([&](State& state) {
        // Days are stored as their start in the branch's zone, while the constructor stored the
        // present moment. The first pick can therefore change the state of an end whose day stays
        // the same.
        state.from = ZeltoTimeZone::startOfDay(from, m_zone);
        state.to = ZeltoTimeZone::startOfDay(to, m_zone);
    });
    // The same day texts are the same request: nothing reloads.
    if (!(request() == m_loaded))
        reload();
}

void ZeltoConnectedSalesReportsView::refresh()
{
    update([](State& state) { state.refreshID = QUuid::createUuid(); });
    reload();
}

void ZeltoConnectedSalesReportsView::reload()
{
    m_loaded = request();
    // Cancelled before it is replaced: after the assignment the earlier load could no longer be
    // reached from here.
    m_overviewLoad.cancel();
    m_overviewLoad = ZeltoCancelToken();
    // Nobody awaits this task, so fetch has to turn its failures into state itself.
    fetch(this, m_loaded, m_overviewLoad);
}

QCoro::Task<> ZeltoConnectedSalesReportsView::fetch(QPointer<ZeltoConnectedSalesReportsView> view, Request request,
                                                    ZeltoCancelToken cancel)
{
    if (!view || !(view->request() == request))
        co_return;
    // The old overview and failure go at once, so figures of the former days are not shown under
    // the new ones.
    view->update([](State& state) {
        state.loading = true;
        state.overview.reset();
        state.failure.reset();
    });
    // Asked after the wait: the view must still exist, the load must not be cancelled, and the
    // days and refresh id must be those of the request. The view is tested first because the last
    // part dereferences it.
    const auto current = [&] { return view && !cancel.isCancelled() && view->request() == request; };
    if (!request.range) {
        // There is nothing to load, yet the update above has already cleared the former figures;
        // render then shows the notice about the range.
        view->update([](State& state) { state.loading = false; });
        co_return;
    }
    // Copied before the wait, since validate uses it before anything has checked that the view
    // still exists.
    const ZeltoConnectedScope scope = view->m_inputs.scope;
    try {
        auto loading = view->m_inputs.loadOverview(*request.range, cancel);
        const QByteArray reply = co_await loading;
        ZeltoConnectedSalesOverview overview = ZeltoConnectedSalesOverview::decode(reply);
        overview.validate(scope);
        // Decoding and validation come first, but their errors for an outdated reply are dropped
        // as well: the handler below asks the same question.
        if (!current())
            co_return;
        view->update([&](State& state) {
            state.overview = std::move(overview);
            state.loading = false;
        });
    } catch (const ZeltoCancelled&) {
        // The token is cancelled by a newer reload, which shows its own loading state, or by the
        // destructor. Neither leaves anything for this load to write.
        co_return;
    } catch (const std::exception& error) {
        if (!current())
            co_return;
        const QString failure = failureText(error);
        view->update([&](State& state) {
            state.failure = failure;
            state.loading = false;
        });
    }
}

void ZeltoConnectedSalesReportsView::startExport()
{
    const std::optional<ZeltoConnectedReportRange> range = request().range;
    // The button is disabled in these cases, but the test also protects m_export: replacing it
    // during an export would leave cancelExport without a hold on the running one.
    if (m_state.exporting || !range)
        return;
    m_export = ZeltoCancelToken();
    exporting(this, *range, m_export);
}

void ZeltoConnectedSalesReportsView::cancelExport()
{
    // Only a request: the screen leaves its exporting state when the coroutine notices the cancel
    // and reaches finish.
    m_export.cancel();
}

QCoro::Task<> ZeltoConnectedSalesReportsView::exporting(QPointer<ZeltoConnectedSalesReportsView> view,
                                                        ZeltoConnectedReportRange range, ZeltoCancelToken cancel)
{
    // view is used untested here because startExport passes this and the task runs at once up to
    // its first wait.
    view->update([](State& state) {
        state.exporting = true;
        state.exportProgress = QStringLiteral("Consultando ventas…");
        state.exportMessage.reset();
    });
    // The ways out below all come through here, so the controls are released after success,
    // failure and cancel alike. Without a message the line under the buttons is hidden, as after a
    // cancel. If the view has gone it does nothing.
    const auto finish = [&](std::optional<QString> message) {
        if (!view)
            return;
        view->update([&](State& state) {
            state.exporting = false;
            state.exportProgress.reset();
            state.exportMessage = std::move(message);
        });
    };
    try {
        // A copy of the function, so that recheck does not depend on the view being alive.
        const std::function<ZeltoConnectedOwner()> currentOwner = view->m_inputs.currentOwner;
        const ZeltoConnectedOwner owner = currentOwner();
        // The filters are fixed once, so the pages of one export all answer the same query.
        const ZeltoConnectedReportFilters filters =
            ZeltoConnectedReportFilters::make(range, view->m_state.query, view->m_state.status, view->m_state.paymentMethod);
        // Throws when the present operator is not the one the export began with. collect receives
        // it, and it is called once more just before the file is written.
        const auto recheck = [currentOwner, owner] {
            if (!(currentOwner() == owner))
                throw ZeltoConnectedError::scopeChanged();
        };
        const auto loadPage = view->m_inputs.loadPage;
        auto collecting = ZeltoConnectedSalesReport::collect(
            filters, view->m_inputs.scope, recheck,
            [loadPage, filters](int64_t page, std::optional<QString> asOf, ZeltoCancelToken token) {
                return loadPage(filters, page, std::move(asOf), std::move(token));
            },
            [view](int64_t accepted, int64_t total) {
                // Progress is reported while pages are still being collected, by which time the
                // view may be gone. A report of 200 accepted out of 1350 reads "200 de 1350
                // órdenes".
                if (view)
                    view->update([&](State& state) {
                        state.exportProgress = QStringLiteral("%1 de %2 órdenes")
                                                   .arg(QString::number(accepted), QString::number(total));
                    });
            },
            cancel);
        const ZeltoConnectedSalesReport::Export result = co_await collecting;
        // collect can hand back a result although a cancel came in meanwhile; this keeps the file
        // dialog from opening then.
        if (!view || cancel.isCancelled())
            throw ZeltoCancelled();
        // An empty result ends with a message: no path is asked for and no file is written.
        if (result.count < 1) {
            finish(QStringLiteral("No hay ventas con estos filtros."));
            co_return;
        }
        const std::optional<QString> path = view->m_inputs.chooseExportPath(
            nullptr, QStringLiteral("ventas-%1-%2.csv").arg(range.fromDay, range.toDay));
        // Closing the dialog without a path is treated like a cancel, not a failure, and leaves no
        // message.
        if (!path) {
            finish(std::nullopt);
            co_return;
        }
        // Tested again because events may have run while the dialog was open: the export may have
        // been cancelled or the view destroyed.
        if (!view || cancel.isCancelled())
            throw ZeltoCancelled();
        // The last step before writing, so a change of operator during the dialog still stops the
        // file. An error in the write itself ends as a message through the handler below.
        recheck();
        ZeltoFiles::replaceAtomically(*path, result.data);
        finish(QStringLiteral("Ventas exportadas: %1.").arg(displayLocale().toString(qlonglong(result.count))));
    } catch (const ZeltoCancelled&) {
        // Handled ahead of the general case so that a cancel is not shown as an error.
        finish(std::nullopt);
    } catch (const std::exception& error) {
        finish(failureText(error));
    }
}

QString ZeltoConnectedSalesReportsView::money(int64_t cents) const
{
    // Dereferences the overview, so it may be called only while there is one; showOverview makes
    // sure of that first.
    const ZeltoConnectedSalesOverview::Meta& meta = m_state.overview->meta;
    // The locale is used only together with a well-formed currency code; otherwise both are left
    // to the defaults of formatted.
    if (isCurrencyCode(meta.currencyCode))
        return ZeltoMoney::formatted(cents, meta.currencyCode, meta.locale);
    return ZeltoMoney::formatted(cents);
}

void ZeltoConnectedSalesReportsView::showOverview()
{
    // render comes here after each change of state. Comparing with what is already drawn keeps a
    // letter typed in the folio field from rebuilding the figures.
    if (m_shownOverview == m_state.overview)
        return;
    m_shownOverview = m_state.overview;
    if (m_figuresShown)
        discard(m_figuresShown);
    // Cleared before the early return below, so no pointer to the discarded widget is left for the
    // next call.
    m_figuresShown = nullptr;
    if (!m_state.overview)
        return;
    const ZeltoConnectedSalesOverview& overview = *m_state.overview;
    auto* figures = new QWidget(m_content);
    auto* column = new QVBoxLayout(figures);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    const std::optional<ZeltoConnectedSalesOverview::Metrics>& metrics = overview.data.metrics;
    // Metrics can be absent or reported as failed, and both give the same notice. The trend is
    // built in the other branch, so it appears only along with the cards.
    if (!metrics || overview.failed(QStringLiteral("metrics"))) {
        column->addWidget(secondaryText(QStringLiteral("Los indicadores no están disponibles para este período."), figures));
    } else {
        auto* grid = new QGridLayout;
        const std::pair<QString, QString> cards[] = {
            {QStringLiteral("Ingresos cobrados"), money(metrics->revenueCents)},
            {QStringLiteral("Órdenes con cobros"), displayLocale().toString(qlonglong(metrics->paidOrders))},
            {QStringLiteral("Ticket promedio"), money(metrics->avgTicketCents)},
            {QStringLiteral("Saldo pendiente"), money(metrics->receivablesCents)}};
        // The card's index is used twice: as its column and in its object name, which runs from 0
        // to 3.
        int at = 0;
        for (const auto& [title, value] : cards) {
            auto* card = new QGroupBox(figures);
            card->setMinimumWidth(165);
            auto* inside = new QVBoxLayout(card);
            inside->setContentsMargins(6, 6, 6, 6);
            inside->setSpacing(7);
            inside->addWidget(secondary(title, card));
            QLabel* figure = label(value, TextSize::title2, true, card);
            figure->setFont(monospaced(figure->font()));
            figure->setObjectName(QStringLiteral("zelto-connected-sales-metric-%1").arg(at));
            inside->addWidget(figure);
            grid->addWidget(card, 0, at++);
        }
        column->addLayout(grid);
        const std::optional<ZeltoConnectedSalesOverview::Trends>& trends = overview.data.trends;
        if (trends && trends->revenuePct && !overview.failed(QStringLiteral("trends"))) {
            QLabel* trend = secondary(QStringLiteral("Ingresos %1 frente al período anterior").arg(percentage(*trends->revenuePct)),
                                      figures);
            trend->setObjectName(QStringLiteral("zelto-connected-sales-trend"));
            column->addWidget(trend);
        }
    }

    auto* products = new QVBoxLayout;
    products->setSpacing(7);
    products->addWidget(heading(QStringLiteral("Productos principales"), TextSize::body, figures));
    // Tested before the list, so a failed query does not pass for a period without products.
    if (overview.failed(QStringLiteral("topProducts"))) {
        products->addWidget(secondaryText(QStringLiteral("Consulta de productos pendiente en Quembino."), figures));
    } else if (!overview.data.topProducts.empty()) {
        auto* table = new QFrame(figures);
        table->setObjectName(QStringLiteral("zelto-connected-sales-products"));
        auto* grid = new QGridLayout(table);
        grid->setContentsMargins(10, 10, 10, 10);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(7);
        grid->setColumnStretch(0, 1);
        const QString headers[] = {QStringLiteral("Producto"), QStringLiteral("Cantidad"), QStringLiteral("Importe bruto")};
        // Column 0 holds names and is aligned left; the two number columns are aligned right, as
        // are their values below.
        for (int at = 0; at < 3; ++at)
            grid->addWidget(label(headers[at], TextSize::callout, true, table), 0, at, at ? Qt::AlignRight : Qt::AlignLeft);
        grid->addWidget(divider(table), 1, 0, 1, 3);
        // Rows 0 and 1 belong to the headers and the divider.
        int row = 2;
        for (const ZeltoConnectedSalesOverview::Product& product : overview.data.topProducts) {
            QLabel* name = new QLabel(product.name, table);
            name->setWordWrap(true);
            grid->addWidget(name, row, 0);
            QLabel* qty = new QLabel(quantity(product.qty), table);
            qty->setFont(monospaced(qty->font()));
            grid->addWidget(qty, row, 1, Qt::AlignRight);
            QLabel* amount = new QLabel(money(product.revenueCents), table);
            amount->setFont(monospaced(amount->font()));
            grid->addWidget(amount, row, 2, Qt::AlignRight);
            ++row;
        }
        products->addWidget(table);
    } else {
        products->addWidget(secondaryText(QStringLiteral("Sin productos para el período seleccionado."), figures));
    }
    column->addLayout(products);
    m_figures->addWidget(figures);
    m_figuresShown = figures;
}

void ZeltoConnectedSalesReportsView::render()
{
    // Setting up a widget may lead back here through a signal; the inner call returns and leaves
    // the drawing to the outer one.
    if (m_rendering)
        return;
    m_rendering = true;
    const State& s = m_state;
    const bool hasRange = bool(request().range);
    m_refresh->setEnabled(!s.loading && !s.exporting && hasRange);
    // The days stay locked during an export, so the range on screen remains the one being
    // exported.
    m_from->setEnabled(!s.exporting);
    m_to->setEnabled(!s.exporting);
    // The state holds moments, not days. They are read in the same zone setDays used; another zone
    // could give the neighbouring day.
    const QDate from = ZeltoTimeZone::businessDay(s.from, m_zone);
    const QDate to = ZeltoTimeZone::businessDay(s.to, m_zone);
    // Showing the state is no pick of the person's: no half-set range loads.
    const QSignalBlocker fromQuiet(m_from);
    const QSignalBlocker toQuiet(m_to);
    // Set only on a difference, so a render for some other reason leaves the field alone.
    if (m_from->date() != from)
        m_from->setDate(from);
    if (m_to->date() != to)
        m_to->setDate(to);
    // Comes before the choice of pane, so the content already has its new figures when it is
    // shown.
    showOverview();
    // The first case that applies wins: a refused range comes before everything, and loading hides
    // a failure or an overview. The permission in the reply is looked at last, since it is known
    // only once there is an overview.
    if (!hasRange)
        m_section->setCurrentWidget(m_rangePane);
    else if (s.loading)
        m_section->setCurrentWidget(m_loadingPane);
    else if (s.failure) {
        m_failure->setText(QStringLiteral("⚠ ") + *s.failure);
        m_section->setCurrentWidget(m_failure);
    } else if (!s.overview)
        m_section->setCurrentWidget(m_nothing);
    else if (s.overview->meta.canViewSensitiveData)
        m_section->setCurrentWidget(m_content);
    else
        m_section->setCurrentWidget(m_locked);
    m_exportRow->setEnabled(!s.exporting);
    m_exportButton->setEnabled(!s.exporting && hasRange);
    // exportProgress is set and cleared together with exporting, so the bar, its text and the
    // cancel button appear and vanish as one.
    m_progressIndicator->setVisible(bool(s.exportProgress));
    m_progress->setVisible(bool(s.exportProgress));
    m_progress->setText(s.exportProgress.value_or(QString()));
    m_cancelExport->setVisible(s.exporting);
    m_message->setVisible(bool(s.exportMessage));
    m_message->setText(s.exportMessage.value_or(QString()));
    m_rendering = false;
}
