/*
 * Lists a register's imported records page by page and lets the user recover a draft, save a copy
 * of a record or download its archive. The methods change m_state and call render(), which
 * rebuilds the rows and enables or disables the controls. Two guards keep the waits apart:
 * refreshID makes a load that was overtaken end without effect, and recovering, shared by recovery
 * and archive download, blocks paging, filtering and a second such action. The coroutines hold the
 * dialog by a guarded pointer and test it after a wait, before they touch it again.
 */
#include "connected/data/ZeltoImportedRecordsView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "printing/ZeltoReceiptFile.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoCenteredState.h"
#include "ui/ZeltoOperationWidgets.h"

using View = ZeltoImportedRecordsView;
namespace W = ZeltoOperationWidgets;

namespace {

// Asked as it is for a page of records; archiving() appends the record's id and "/archive".
const QString kPath = QStringLiteral("/api/mobile/zelto/imported-records");

// The record types, in the filter's order.
const std::vector<std::pair<QString, QString>>& types()
{
    // The first text of a pair is the value sent as the type filter and compared with a record's
    // type, the second is what the user reads. The table is static, so returning a reference to it
    // is sound.
    static const std::vector<std::pair<QString, QString>> table{
        {QStringLiteral("audit"), QStringLiteral("Actividad")},
        {QStringLiteral("cash_control"), QStringLiteral("Caja")},
        {QStringLiteral("configuration"), QStringLiteral("Configuración")},
        {QStringLiteral("current_order"), QStringLiteral("Orden de la migración")},
        {QStringLiteral("held_order"), QStringLiteral("Orden en espera")},
        {QStringLiteral("inventory_adjustments"), QStringLiteral("Existencias")},
    };
    return table;
}

// A migration time with fractional seconds, as the service writes it;
// nothing for any other form.
std::optional<QDateTime> migratedAt(const QString& raw)
{
    // Fractional seconds are required, and the zone is Z or an offset without a colon:
    // "2024-05-01T10:20:30.123-0300" passes, while "-03:00" or a time without a fraction does not.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d+(Z|[+-]\\d{4})$"));
    if (!form.match(raw).hasMatch())
        return std::nullopt;
    QString iso = raw;
    // Puts the colon before the last two digits, so "-0300" becomes "-03:00", the extended ISO
    // form.
    if (!raw.endsWith(u'Z'))
        iso.insert(iso.size() - 2, u':');
    const QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // The pattern checks digits, not the calendar: month 13 passes it and is turned away here. The
    // row then simply has no date line.
    return moment.isValid() ? std::optional(moment) : std::nullopt;
}

QLabel* colouredLine(const QString& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return label;
}

}  // namespace

View::ZeltoImportedRecordsView(Inputs inputs, QWidget* parent) : QDialog(parent), m_inputs(std::move(inputs))
{
    setWindowTitle(QStringLiteral("Registros importados"));
    setFixedSize(640, 490);
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-imported-records"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(W::heading(QStringLiteral("Registros importados"), W::TextSize::title2, this));
    header->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    // A push button in a dialog is auto-default, so Enter could press it; this is switched off
    // here and on the buttons below.
    m_close->setAutoDefault(false);
    ZeltoAccessibility::identify(m_close, QStringLiteral("zelto-imported-records-close"));
    connect(m_close, &QPushButton::clicked, this, &View::reject);
    header->addWidget(m_close);
    column->addLayout(header);

    m_filters = new QWidget(this);
    auto* filters = new QHBoxLayout(m_filters);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->addWidget(new QLabel(QStringLiteral("Tipo"), m_filters));
    m_type = new QComboBox(m_filters);
    // The empty key stands for no filter: load() then leaves the type out of the query.
    m_type->addItem(QStringLiteral("Todos"), QString());
    for (const auto& [key, title] : types())
        m_type->addItem(title, key);
    ZeltoAccessibility::identify(m_type, QStringLiteral("zelto-imported-records-type"), QStringLiteral("Tipo"));
    // activated comes only from the user's choice, not from code that sets the index. It also
    // comes when the same entry is chosen again, which loads its first page anew.
    connect(m_type, &QComboBox::activated, this, [this](int index) { setType(m_type->itemData(index).toString()); });
    filters->addWidget(m_type);
    filters->addStretch(1);
    m_refresh = new QPushButton(QStringLiteral("Actualizar"), m_filters);
    m_refresh->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("arrow.clockwise")));
    m_refresh->setAutoDefault(false);
    ZeltoAccessibility::identify(m_refresh, QStringLiteral("zelto-imported-records-refresh"));
    connect(m_refresh, &QPushButton::clicked, this, &View::reload);
    filters->addWidget(m_refresh);
    column->addWidget(m_filters);

    m_error = colouredLine(QStringLiteral("#d70015"), this);
    ZeltoAccessibility::identify(m_error, QStringLiteral("zelto-imported-records-error"));
    column->addWidget(m_error);
    m_outcome = new QWidget(this);
    auto* outcome = new QHBoxLayout(m_outcome);
    outcome->setContentsMargins(0, 0, 0, 0);
    m_outcomeText = colouredLine(QStringLiteral("#248a3d"), m_outcome);
    ZeltoAccessibility::identify(m_outcomeText, QStringLiteral("zelto-imported-records-outcome"));
    outcome->addWidget(m_outcomeText, 1);
    auto* openRegister = new QPushButton(QStringLiteral("Abrir Vender"), m_outcome);
    openRegister->setAutoDefault(false);
    ZeltoAccessibility::identify(openRegister, QStringLiteral("zelto-imported-records-open-register"));
    connect(openRegister, &QPushButton::clicked, this, [this] {
        // Copied before accept() closes the dialog, so that the call below needs nothing of the
        // dialog any more.
        const std::function<void()> open = m_inputs.onOpenRegister;
        accept();
        if (open)
            open();
    });
    outcome->addWidget(openRegister);
    column->addWidget(m_outcome);

    // render() picks the pages by number, so the order of the addWidget calls counts: 0 loading, 1
    // failure, 2 list, 3 empty.
    m_content = new QStackedWidget(this);
    m_content->addWidget(new ZeltoCenteredLoading(QStringLiteral("Consultando los registros…"), m_content));
    auto* failed = new QWidget;
    auto* failedColumn = new QVBoxLayout(failed);
    QLabel* failedTitle = W::label(QStringLiteral("No se pudieron consultar los registros"), W::TextSize::callout, true, failed);
    failedTitle->setAlignment(Qt::AlignCenter);
    failedColumn->addWidget(failedTitle);
    m_notice = W::secondary(QString(), failed);
    m_notice->setAlignment(Qt::AlignCenter);
    ZeltoAccessibility::identify(m_notice, QStringLiteral("zelto-imported-records-notice"));
    failedColumn->addWidget(m_notice);
    m_content->addWidget(zeltoCenteredState(failed, m_content));
    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    m_rows = new QVBoxLayout(list);
    // This stretch stays the last item for good. render() inserts the rows before it and removes
    // items only down to it, which keeps a short list at the top.
    m_rows->addStretch(1);
    scroll->setWidget(list);
    m_content->addWidget(scroll);
    m_content->addWidget(W::emptyState(QStringLiteral("Sin registros importados"), QString(), nullptr, m_content));
    column->addWidget(m_content, 1);

    m_paging = new QWidget(this);
    auto* paging = new QHBoxLayout(m_paging);
    paging->setContentsMargins(0, 0, 0, 0);
    m_previous = new QPushButton(QStringLiteral("Anterior"), m_paging);
    m_previous->setAutoDefault(false);
    ZeltoAccessibility::identify(m_previous, QStringLiteral("zelto-imported-records-previous"));
    connect(m_previous, &QPushButton::clicked, this, &View::previousPage);
    m_pageText = new QLabel(m_paging);
    m_pageText->setFont(W::monospaced(m_pageText->font()));
    ZeltoAccessibility::identify(m_pageText, QStringLiteral("zelto-imported-records-page"));
    m_next = new QPushButton(QStringLiteral("Siguiente"), m_paging);
    m_next->setAutoDefault(false);
    ZeltoAccessibility::identify(m_next, QStringLiteral("zelto-imported-records-next"));
    connect(m_next, &QPushButton::clicked, this, &View::nextPage);
    paging->addStretch(1);
    paging->addWidget(m_previous);
    paging->addWidget(m_pageText);
    paging->addWidget(m_next);
    paging->addStretch(1);
    column->addWidget(m_paging);
    render();
}

View::~ZeltoImportedRecordsView() = default;

// A type missing from the table is shown by its own key, unlike an unknown state, which gets a
// neutral text.
QString View::typeTitle(const QString& key)
{
    for (const auto& [known, title] : types())
        if (known == key)
            return title;
    return key;
}

QString View::stateTitle(const QString& key)
{
    if (key == u"recoverable")
        return QStringLiteral("Disponible");
    if (key == u"adopted")
        return QStringLiteral("Recuperado");
    if (key == u"archived")
        return QStringLiteral("Archivado");
    // A state this program does not know reads neutrally, never as the
    // service's own word.
    return QStringLiteral("Estado sin confirmar");
}

QString View::recoveryTitle(Outcome outcome)
{
    switch (outcome) {
    case Outcome::active:
        return QStringLiteral("La orden está lista para revisar en Vender.");
    case Outcome::held:
        return QStringLiteral("La orden se guardó en Órdenes en espera.");
    case Outcome::alreadyRecovered:
        return QStringLiteral("Esta orden ya fue recuperada en este equipo.");
    }
    // Reached only by a value outside the cases above; the text is then empty.
    return {};
}

void View::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show loads. exchange returns the old value, false once and true from then on,
    // so hiding and showing the dialog again keeps the page it had.
    if (!std::exchange(m_started, true))
        load(this);
}

void View::reject()
{
    // Esc and the close button arrive here. The dialog stays open while a recovery or an archive
    // download runs, so that its result can still be shown.
    if (m_state.recovering)
        return;
    QDialog::reject();
}

void View::closeEvent(QCloseEvent* event)
{
    // The window's own close request needs the same rule, and ignoring the event tells Qt that the
    // window stays.
    if (m_state.recovering) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void View::restart()
{
    // The new number must be set before load() reads it. A load still waiting holds the old one
    // and drops its answer when it wakes.
    ++m_state.refreshID;
    load(this);
}

void View::setType(const QString& type)
{
    // Unlike reload() and the paging, this does not stop at busy: choosing another type during a
    // load replaces that load.
    if (m_state.recovering)
        return;
    m_state.type = type;
    // The page reached under the old filter may not exist under the new one.
    m_state.page = 1;
    restart();
}

void View::reload()
{
    // A press while a load runs is ignored, so repeated presses do not pile up requests.
    if (m_state.recovering || m_state.busy)
        return;
    restart();
}

void View::previousPage()
{
    // Page 1 is the lowest: from page 2 this goes to 1, and from 1 it does nothing.
    if (m_state.recovering || m_state.busy || m_state.page < 2)
        return;
    --m_state.page;
    restart();
}

void View::nextPage()
{
    // While pageCount is 0, before a first answer, no page is below it and this does nothing.
    if (m_state.recovering || m_state.busy || m_state.page >= m_state.pageCount)
        return;
    ++m_state.page;
    restart();
}

QCoro::Task<> View::load(QPointer<View> self)
{
    if (!self)
        co_return;
    // Kept for the tests after the wait: the answer counts only if refreshID is still this number.
    const int64_t token = self->m_state.refreshID;
    const ZeltoConnectedScope scope = self->m_inputs.scope;
    // Without a register there is nothing to ask for. This leaves before busy is set, so the
    // dialog does not stay on the loading page.
    if (!scope.registerID)
        co_return;
    // Set and rendered before the request, so the loading page replaces the rows and the paging
    // buttons are disabled during the wait.
    self->m_state.busy = true;
    self->m_state.notice.reset();
    self->render();
    ZeltoSettingsRequest request{kPath,
                                 QStringLiteral("GET"),
                                 {{QStringLiteral("branch"), scope.branchID},
                                  {QStringLiteral("register"), *scope.registerID},
                                  {QStringLiteral("page"), QString::number(self->m_state.page)},
                                  {QStringLiteral("pageSize"), QStringLiteral("50")}},
                                 std::nullopt};
    // Sent only when a type is chosen; an empty value is not the same as no filter in the query.
    if (!self->m_state.type.isEmpty())
        request.query.push_back({QStringLiteral("type"), self->m_state.type});
    // The page asked for, kept apart from m_state.page, which setType() can set back to 1 during
    // the wait. The answer is read against this number.
    const int64_t page = self->m_state.page;
    std::optional<QString> failure;
    std::vector<Record> records;
    int64_t pageCount = 0;
    try {
        auto sending = self->m_inputs.transport(std::move(request));
        const ZeltoConnectedResponse response = co_await sending;
        if (!self)
            co_return;
        if (self->m_state.refreshID != token)
            co_return;
        // Only 200 to 299 count as an answer: 304 or 404 goes to the catch below and becomes the
        // notice.
        if (response.status < 200 || response.status > 299)
            throw ZeltoConnectedError::status(response.status);
        // Read into locals first: if the body cannot be read, the records and page count in the
        // state stay as they were.
        ZeltoImportedRecordsWire::Page read = ZeltoImportedRecordsWire::page(response.body, page);
        records = std::move(read.records);
        pageCount = read.pageCount;
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        failure = W::failureText(error);
    }
    // The tests inside the try are skipped when the wait throws, so both are made again before the
    // state is touched.
    if (!self || self->m_state.refreshID != token)
        co_return;
    if (failure) {
        // The old records and page count are kept, but the notice goes before them in render().
        // After a failure on page 2 of 3 the page text still says 2 of 3, and the refresh button
        // asks for page 2 again.
        self->m_state.notice = failure;
    } else {
        self->m_state.records = std::move(records);
        self->m_state.pageCount = pageCount;
    }
    self->m_state.busy = false;
    self->render();
}

void View::adopt(int row)
{
    // The range is tested before the record is looked at, and the record must hold a recoverable
    // draft, as the next line dereferences it.
    if (m_state.recovering || row < 0 || size_t(row) >= m_state.records.size() || !m_state.records[size_t(row)].recoverable)
        return;
    adopting(this, *m_state.records[size_t(row)].recoverable);
}

// Takes the draft by value, so the wait does not depend on m_state.records staying the same.
QCoro::Task<> View::adopting(QPointer<View> self, ZeltoImportedDraftRecord record)
{
    // Tested and set before the first wait: a second press finds it set.
    self->m_state.recovering = true;
    // The result of an earlier attempt goes first, so that it is not taken for the result of this
    // one.
    self->m_state.recoveryError.reset();
    self->m_state.recoveryOutcome.reset();
    self->render();
    std::optional<Outcome> outcome;
    std::optional<QString> failure;
    try {
        auto recovering = self->m_inputs.recover(std::move(record));
        outcome = co_await recovering;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        // A cancellation sets neither outcome nor failure: the controls come back and nothing is
        // reported.
        failure = W::failureText(error);
    }
    if (!self)
        co_return;
    self->m_state.recovering = false;
    if (outcome) {
        self->m_state.recoveryOutcome = outcome;
        if (self->m_inputs.onRecovered)
            self->m_inputs.onRecovered();
        // Loads the same page again, since the recovered record may now have another state. The
        // outcome text stays, because load() does not touch it.
        self->restart();
    }
    // On success failure is empty, so this clears the line as well.
    self->m_state.recoveryError = failure;
    self->render();
}

void View::saveCopy(int row)
{
    if (m_state.recovering || row < 0 || size_t(row) >= m_state.records.size())
        return;
    try {
        // Writes the copy that came with the record, without asking the service. A failure to save
        // uses the same error line as a failed recovery.
        ZeltoReceiptFile{m_state.records[size_t(row)].copy, ZeltoReceiptFile::Type::json}.save(this,
                                                                                              QString::fromUtf8(kCopyName));
    } catch (const std::exception& error) {
        m_state.recoveryError = W::failureText(error);
        render();
    }
}

void View::exportArchive(int row)
{
    // The menu already hides the archive from those who may not export it; the test is made again
    // for calls that do not come from the menu. The id has to be valid because archiving() builds
    // a path from it.
    if (m_state.recovering || !m_inputs.canExportArchive || !m_inputs.scope.registerID || row < 0
        || size_t(row) >= m_state.records.size()
        || !ZeltoConnectedCheckoutCustomerWire::validID(m_state.records[size_t(row)].id))
        return;
    archiving(this, m_state.records[size_t(row)]);
}

QCoro::Task<> View::archiving(QPointer<View> self, Record row)
{
    // Shares the flag with adopting(), so an archive download and a recovery exclude each other
    // and lock the same controls. An earlier recovery's outcome text is left standing.
    self->m_state.recovering = true;
    self->m_state.recoveryError.reset();
    self->render();
    const ZeltoConnectedScope scope = self->m_inputs.scope;
    // A record with the id X is asked for at "/api/mobile/zelto/imported-records/X/archive".
    // exportArchive() has already refused a missing register.
    ZeltoSettingsRequest request{kPath + u'/' + row.id + QStringLiteral("/archive"),
                                 QStringLiteral("GET"),
                                 {{QStringLiteral("branch"), scope.branchID},
                                  {QStringLiteral("register"), scope.registerID.value_or(QString())}},
                                 std::nullopt};
    std::optional<QByteArray> archive;
    std::optional<QString> failure;
    try {
        auto sending = self->m_inputs.transport(std::move(request));
        const ZeltoConnectedResponse response = co_await sending;
        // No test of the dialog is needed inside this block: after the wait it uses only the
        // response and other locals.
        if (response.status < 200 || response.status > 299)
            throw ZeltoConnectedError::status(response.status);
        // Comes before archive is set: if this throws, archive stays empty and nothing is written.
        ZeltoImportedRecordsWire::requireArchive(response.body);
        archive = response.body;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = W::failureText(error);
    }
    if (!self)
        co_return;
    // Released before the file is saved, so the lock lasts only as long as the request.
    self->m_state.recovering = false;
    self->m_state.recoveryError = failure;
    self->render();
    if (!archive)
        co_return;
    try {
        // Saved as received: never decoded into objects and written again.
        ZeltoReceiptFile{*archive, ZeltoReceiptFile::Type::json}.save(self, QString::fromUtf8(kArchiveName));
    } catch (const std::exception& error) {
        self->m_state.recoveryError = W::failureText(error);
        self->render();
    }
}

// The buttons keep the index, not the record. That holds because load() renders right after it
// replaces the records, so a row on screen matches the entry at its index.
QWidget* View::rowView(int index)
{
    const Record& record = m_state.records[size_t(index)];
    auto* row = new QWidget;
    ZeltoAccessibility::identify(row, QStringLiteral("zelto-imported-record-") + record.id);
    auto* line = new QHBoxLayout(row);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(W::label(typeTitle(record.type), W::TextSize::callout, true, row));
    texts->addWidget(W::secondaryLine(record.sourceID, row));
    QLabel* state = W::secondaryLine(stateTitle(record.state), row);
    ZeltoAccessibility::identify(state, QStringLiteral("zelto-imported-record-state-") + record.id);
    texts->addWidget(state);
    // A date in another form gives no line at all, rather than the raw text.
    if (const std::optional<QDateTime> moment = migratedAt(record.date)) {
        QLabel* date = W::secondaryLine(
            W::abbreviatedDateTime(ZeltoDate::fromDateTime(*moment), QTimeZone::systemTimeZone()), row);
        ZeltoAccessibility::identify(date, QStringLiteral("zelto-imported-record-date-") + record.id);
        texts->addWidget(date);
    }
    line->addLayout(texts, 1);
    // Whether the button exists depends on the draft, and its text on the state: a record already
    // adopted that still carries a draft can be adopted again, under the wording for a check.
    if (record.recoverable) {
        auto* recover = new QPushButton(record.state == u"adopted" ? QStringLiteral("Verificar recuperación")
                                                                    : QStringLiteral("Recuperar orden"),
                                        row);
        recover->setAutoDefault(false);
        recover->setEnabled(!m_state.recovering);
        ZeltoAccessibility::identify(recover, QStringLiteral("zelto-imported-record-recover-") + record.id);
        connect(recover, &QPushButton::clicked, this, [this, index] { adopt(index); });
        line->addWidget(recover);
    }
    auto* save = new QToolButton(row);
    save->setText(QStringLiteral("Guardar copia"));
    save->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("square.and.arrow.down")));
    save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has no action of its own; a press opens the menu at once.
    save->setPopupMode(QToolButton::InstantPopup);
    save->setEnabled(!m_state.recovering);
    ZeltoAccessibility::identify(save, QStringLiteral("zelto-imported-record-save-") + record.id);
    // setMenu() does not take ownership, so the button is made the menu's parent and the two are
    // deleted together.
    auto* menu = new QMenu(save);
    QAction* copy = menu->addAction(QStringLiteral("Copia del registro…"));
    copy->setObjectName(QStringLiteral("zelto-imported-record-copy"));
    connect(copy, &QAction::triggered, this, [this, index] { saveCopy(index); });
    if (m_inputs.canExportArchive) {
        QAction* archive = menu->addAction(QStringLiteral("Respaldo original completo…"));
        archive->setObjectName(QStringLiteral("zelto-imported-record-archive"));
        connect(archive, &QAction::triggered, this, [this, index] { exportArchive(index); });
    }
    save->setMenu(menu);
    line->addWidget(save);
    return row;
}

void View::render()
{
    const State& state = m_state;
    m_close->setEnabled(!state.recovering);
    m_filters->setEnabled(!state.recovering);
    // Recovery needs no mention here: the button is inside m_filters, and a child of a disabled
    // widget is disabled too.
    m_refresh->setEnabled(!state.busy);
    m_error->setText(state.recoveryError.value_or(QString()));
    m_error->setVisible(state.recoveryError.has_value());
    m_outcome->setVisible(state.recoveryOutcome.has_value());
    if (state.recoveryOutcome)
        m_outcomeText->setText(recoveryTitle(*state.recoveryOutcome));

    // Stops at one item, the stretch. takeAt() hands over the layout item but not the widget's
    // life, so each is disposed of separately. A press on a row's button can lead here through
    // adopt() while that button is still in its clicked signal, so a plain delete of the widget
    // would be wrong.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        W::discard(item->widget());
        delete item;
    }
    // The order decides which page wins: loading before a failure, a failure before old records,
    // and the empty page only when none of these holds.
    if (state.busy) {
        m_content->setCurrentIndex(0);
    } else if (state.notice) {
        m_notice->setText(*state.notice);
        m_content->setCurrentIndex(1);
    } else if (!state.records.empty()) {
        // Inserting at 0, 1, 2 and so on keeps the order of the records and leaves the stretch
        // behind them.
        for (int index = 0; index < int(state.records.size()); ++index)
            m_rows->insertWidget(index, rowView(index));
        m_content->setCurrentIndex(2);
    } else {
        m_content->setCurrentIndex(3);
    }

    // With no pages or a single one there is nowhere to go, so the bar is hidden.
    m_paging->setVisible(state.pageCount >= 2);
    m_pageText->setText(QStringLiteral("Página %1 de %2").arg(QString::number(state.page), QString::number(state.pageCount)));
    // These repeat the conditions of previousPage() and nextPage(): on page 3 of 3 only the way
    // back is open, and during a load or a recovery neither is.
    m_previous->setEnabled(state.page >= 2 && !state.busy && !state.recovering);
    m_next->setEnabled(state.page < state.pageCount && !state.busy && !state.recovering);
}
