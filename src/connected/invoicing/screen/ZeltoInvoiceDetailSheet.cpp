/*
 * Shows one invoice in a modal sheet and lets the user preview it, save it or go on to cancel it.
 * The first show starts a read of the current record; the file buttons start a fetch that runs
 * from the service through the PDF check to the preview and, when saving, to the save dialog. What
 * the sheet knows lives in m_state, which changes through update so that the widgets and the
 * changed signal follow it; the preview document is held beside it and needs its own render. The
 * two coroutines may outlive the sheet, so they hold it by QPointer and look at it again after
 * waiting.
 */
#include "connected/invoicing/screen/ZeltoInvoiceDetailSheet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "connected/invoicing/screen/ZeltoConnectedInvoicesView.h"
#include "connected/invoicing/screen/ZeltoInvoiceCancelSheet.h"
#include "connected/invoicing/screen/ZeltoInvoiceSheetParts.h"
#include "connected/sale/wire/ZeltoConnectedDocument.h"
#include "connected/session/ZeltoCancelled.h"
#include "pdf/ZeltoPDFSystem.h"
#include "printing/ZeltoPDFPreview.h"
#include "printing/ZeltoReceiptFile.h"
#include "printing/ZeltoSystemPrint.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoWindowFrame.h"

using namespace ZeltoOperationWidgets;
using namespace ZeltoInvoiceSheetParts;

namespace {

// The sheet opens 640 wide and at least 260 high; showing a PDF raises the least height to 570.
constexpr int kWidth = 640;
constexpr int kShortest = 260;
constexpr int kShortestWithPreview = 570;

// Starts empty because render supplies the text. Word wrap lets a long customer name take more
// lines instead of widening the sheet.
QLabel* value(const QString& name, QWidget* parent)
{
    QLabel* shown = named(label(QString(), TextSize::body, false, parent), name);
    shown->setWordWrap(true);
    return shown;
}

// QDialog presses an auto-default button when Enter is typed, so the flag is turned off and these
// buttons act when pressed themselves.
QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* made = named(new QPushButton(text, parent), name);
    made->setAutoDefault(false);
    return made;
}

// The PDF bytes as a document to show. They go through the one check every
// service PDF passes before this process opens it (a crafted file would hang
// the reader here), and a refusal is the invoicing reply's own: the bytes
// were not what was asked for.
QCoro::Task<std::unique_ptr<QPdfDocument>> opened(ZeltoConnectedInvoiceFile file,
                                                  std::shared_ptr<ZeltoConnectedDocumentCheck> documents,
                                                  ZeltoCancelToken cancel)
{
    // Without Qt PDF the invoice shows nowhere, and the sheet says why.
    const ZeltoPDFSystem& reader = ZeltoPDFSystem::get();
    // Stays null when the check or the opening throws, so a refused file and an unreadable one end
    // in the same test below.
    std::unique_ptr<QPdfDocument> document;
    try {
        // The document is opened from the checked result, not from the bytes as they arrived.
        const ZeltoConnectedDocument checked =
            co_await ZeltoConnectedDocument::received(file.data, file.fileName, file.fileName, *documents, cancel);
        document = ZeltoSystemPrint::open(checked.data);
    } catch (const ZeltoCancelled&) {
        // Passed on as it is, so that fetching can tell a closed sheet from a bad file and shows
        // no message for it.
        throw;
    } catch (const std::exception&) {
    }
    // The null test must come first, since the page count dereferences the document. A PDF that
    // opens with 0 pages is refused too.
    if (!document || reader.pageCount(*document) < 1)
        throw ZeltoConnectedInvoiceError::make(ZeltoConnectedInvoiceError::Case::invalidResponse);
    co_return document;
}

}  // namespace

// Makes the widgets once and leaves their texts, visibility and enabled state to render. No
// request starts here, so a sheet that is built but not shown asks the service nothing.
ZeltoInvoiceDetailSheet::ZeltoInvoiceDetailSheet(ZeltoConnectedInvoiceService service,
                                                 std::shared_ptr<ZeltoConnectedDocumentCheck> documents,
                                                 ZeltoConnectedInvoiceSummary invoice,
                                                 ZeltoConnectedInvoiceProvider provider, bool sandbox, bool allowCancellation,
                                                 std::function<void()> onCancellation, QWidget* parent)
    : QDialog(parent),
      m_service(std::move(service)),
      m_documents(std::move(documents)),
      m_invoice(std::move(invoice)),
      m_provider(provider),
      m_sandbox(sandbox),
      m_allowCancellation(allowCancellation),
      m_onCancellation(std::move(onCancellation))
{
    setObjectName(QStringLiteral("zelto-invoice-detail-sheet"));
    setWindowTitle(QStringLiteral("Factura"));
    setModal(true);
    // The lambda reads the live flag, so the answer follows each fetch as it starts and ends.
    holdWhileBusy(this, [this] { return m_state.busy; });
    // Must be set before the first request, because loading and fetching hand this token to the
    // service.
    m_life = cancelledOnClose(this);
    // Only the width is fixed here: the height never goes below what the
    // rows, a wrapped message and the buttons need.
    setMinimumWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = named(label(QString(), TextSize::title2, true, this), QStringLiteral("zelto-invoice-detail-title"));
    m_title->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(secondaryLine(ZeltoConnectedInvoiceProviders::title(m_provider), this));
    header->addLayout(titles, 1);
    m_total = named(label(QString(), TextSize::title2, true, this), QStringLiteral("zelto-invoice-detail-total"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignTop);
    header->addWidget(m_total, 0, Qt::AlignTop);
    column->addLayout(header);

    m_fields = new QFormLayout;
    m_fields->setContentsMargins(0, 0, 0, 0);
    m_customer = value(QStringLiteral("zelto-invoice-detail-customer"), this);
    m_rfc = value(QStringLiteral("zelto-invoice-detail-rfc"), this);
    m_date = value(QStringLiteral("zelto-invoice-detail-date"), this);
    m_uuid = value(QStringLiteral("zelto-invoice-detail-uuid"), this);
    // Lets the user select the UUID and copy it, by mouse or by keyboard.
    m_uuid->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_status = value(QStringLiteral("zelto-invoice-detail-status"), this);
    m_fields->addRow(QStringLiteral("Cliente"), m_customer);
    m_fields->addRow(QStringLiteral("RFC"), m_rfc);
    m_fields->addRow(QStringLiteral("Fecha"), m_date);
    m_fields->addRow(QStringLiteral("UUID"), m_uuid);
    m_fields->addRow(QStringLiteral("Estado"), m_status);
    column->addLayout(m_fields);

    // Begins without a document and hidden. It shares the stretch factor 1 with m_room, and render
    // shows one of the two at a time, so the free height goes to whichever is visible.
    m_previewView = new ZeltoPDFPreview(QStringLiteral("Factura"), nullptr, this);
    named(m_previewView, QStringLiteral("zelto-invoice-detail-preview"));
    m_previewView->setMinimumHeight(315);
    m_previewView->hide();
    column->addWidget(m_previewView, 1);
    // Stands for the preview until there is one, so that the buttons stay
    // at the foot of the sheet.
    m_room = new QWidget(this);
    m_room->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(m_room, 1);

    m_problem = named(failureLabel(this), QStringLiteral("zelto-invoice-detail-problem"));
    m_problem->setWordWrap(true);
    column->addWidget(m_problem);

    auto* buttons = new QHBoxLayout;
    m_progress = named(secondaryLine(QStringLiteral("Consultando factura…"), this), QStringLiteral("zelto-invoice-detail-progress"));
    m_progress->setAccessibleName(QStringLiteral("Consultando factura"));
    // The progress line stands left of the file buttons; keeping its width while hidden stops them
    // from moving sideways when a request begins or ends.
    QSizePolicy keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    buttons->addWidget(m_progress);
    m_viewPDF = button(QStringLiteral("Ver PDF"), QStringLiteral("zelto-invoice-detail-view-pdf"), this);
    m_savePDF = button(QStringLiteral("Guardar PDF"), QStringLiteral("zelto-invoice-detail-save-pdf"), this);
    m_saveXML = button(QStringLiteral("Guardar XML"), QStringLiteral("zelto-invoice-detail-save-xml"), this);
    buttons->addWidget(m_viewPDF);
    buttons->addWidget(m_savePDF);
    buttons->addWidget(m_saveXML);
    buttons->addStretch();
    m_cancel = button(QStringLiteral("Cancelar CFDI"), QStringLiteral("zelto-invoice-detail-cancel"), this);
    m_cancel->setStyleSheet(QStringLiteral("color: #c62828;"));
    buttons->addWidget(m_cancel);
    m_close = button(QStringLiteral("Cerrar"), QStringLiteral("zelto-invoice-detail-close"), this);
    buttons->addWidget(m_close);
    column->addLayout(buttons);

    // Viewing and saving a PDF run the same fetch and differ in the last argument. Saving after
    // viewing therefore asks the service again rather than reusing the shown document.
    connect(m_viewPDF, &QPushButton::clicked, this, [this] { fetch(ZeltoConnectedInvoiceFormat::pdf, false); });
    connect(m_savePDF, &QPushButton::clicked, this, [this] { fetch(ZeltoConnectedInvoiceFormat::pdf, true); });
    connect(m_saveXML, &QPushButton::clicked, this, [this] { fetch(ZeltoConnectedInvoiceFormat::xml, true); });
    connect(m_cancel, &QPushButton::clicked, this, &ZeltoInvoiceDetailSheet::openCancel);
    connect(m_close, &QPushButton::clicked, this, &ZeltoInvoiceDetailSheet::reject);
    // Runs after all the widgets exist, because it writes to them, and before the size is chosen,
    // so that the hint counts the real texts and the hidden rows.
    render();
    // A size hint of 310 opens the sheet 310 high, while a hint of 200 gives 260.
    resize(kWidth, std::max(kShortest, sizeHint().height()));
}

// Members are destroyed before the QDialog base deletes its child widgets, so without this body
// m_preview would be freed while the view still pointed at it.
ZeltoInvoiceDetailSheet::~ZeltoInvoiceDetailSheet()
{
    // The view lets go of the document before the document goes.
    m_previewView->show(nullptr);
}

// Tests m_state.resolved itself and not item(), which falls back to the list's row. Cancellation
// is therefore not offered while the record is being read, nor after that read failed.
bool ZeltoInvoiceDetailSheet::offersCancellation() const
{
    return m_provider != ZeltoConnectedInvoiceProvider::manual && m_allowCancellation && m_state.resolved
        && ZeltoConnectedInvoiceSummary::allowsCancellation(m_state.resolved->status);
}

// Null before the first opening, and null again once the cancel sheet has closed and deleted
// itself.
ZeltoInvoiceCancelSheet* ZeltoInvoiceDetailSheet::cancelSheet() const
{
    return m_cancelSheet;
}

// Works on a copy and compares, so a change that alters nothing neither redraws nor signals. The
// new state is stored before render, which reads it, and changed goes out last, so a listener
// finds state and widgets in agreement.
template <typename Change>
void ZeltoInvoiceDetailSheet::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    render();
    Q_EMIT changed();
}

void ZeltoInvoiceDetailSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    load();
}

void ZeltoInvoiceDetailSheet::load()
{
    // A dialog can be shown more than once. The flag lets the first call through, so a later show
    // does not repeat the read, even a failed one.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    // loadingDetail starts as true, so it has to be cleared here as well; otherwise the progress
    // line would stay and the file buttons would remain disabled.
    if (!m_invoice.documentID()) {
        // Nothing to ask by: the row stays, with no cancellation.
        update([](State& state) { state.loadingDetail = false; });
        return;
    }
    // A QCoro task starts at once and runs on when its returned Task is dropped, so nothing has to
    // keep it.
    loading(this);
}

// Static, with a guarded pointer instead of this, because the sheet may be deleted while the reply
// is awaited.
QCoro::Task<> ZeltoInvoiceDetailSheet::loading(QPointer<ZeltoInvoiceDetailSheet> sheet)
{
    const ZeltoConnectedInvoiceService service = sheet->m_service;
    std::optional<ZeltoConnectedInvoiceSummary> read;
    std::optional<QString> failure;
    try {
        // Dereferencing the ID relies on load having turned away an invoice without one. A
        // cancelled read leaves both the record and the failure empty.
        read = co_await service.detail(*sheet->m_invoice.documentID(), sheet->m_provider, sheet->m_life);
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // A sheet closed meanwhile keeps nothing of the answer.
    if (!sheet)
        co_return;
    // After a failed read resolved is empty, so item() goes on giving the list's row and the
    // message appears beside it.
    sheet->update([&](State& state) {
        state.resolved = read;
        state.problem = failure;
        state.loadingDetail = false;
    });
}

// One request at a time, and none before the record has settled, since the file is asked for by
// item(). The manual provider is turned away here as well as by the hidden buttons, because
// callers can reach this method directly.
void ZeltoInvoiceDetailSheet::fetch(ZeltoConnectedInvoiceFormat format, bool save)
{
    if (m_state.busy || m_state.loadingDetail || m_provider == ZeltoConnectedInvoiceProvider::manual)
        return;
    // busy is set before the coroutine starts, so a second call already finds it. The message of
    // the previous attempt goes at the same moment.
    update([](State& state) {
        state.busy = true;
        state.problem.reset();
    });
    fetching(this, format, save);
}

QCoro::Task<> ZeltoInvoiceDetailSheet::fetching(QPointer<ZeltoInvoiceDetailSheet> sheet, ZeltoConnectedInvoiceFormat format,
                                                bool save)
{
    // The service, the check and the token are copied into the coroutine. The check and the token
    // are needed again after the first wait, when the sheet may no longer exist.
    const ZeltoConnectedInvoiceService service = sheet->m_service;
    const std::shared_ptr<ZeltoConnectedDocumentCheck> documents = sheet->m_documents;
    const ZeltoCancelToken life = sheet->m_life;
    std::optional<ZeltoConnectedInvoiceFile> file;
    std::unique_ptr<QPdfDocument> document;
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        file = co_await service.file(sheet->item(), sheet->m_provider, format, life);
        // Looked at between the two waits, so a PDF that arrives for a deleted sheet is not
        // checked or opened.
        if (!sheet)
            co_return;
        // A PDF is opened even when it is only to be saved, so one that is refused never reaches
        // the save dialog. XML skips this step.
        if (format == ZeltoConnectedInvoiceFormat::pdf)
            document = co_await opened(*file, documents, life);
    } catch (const ZeltoCancelled&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!sheet)
        co_return;
    // A failed fetch leaves the preview and the last file as they were.
    if (document)
        sheet->showPreview(std::move(document));
    // A file may have arrived and still not count: a PDF that would not open leaves both file and
    // failure set, which gives false here.
    const bool fetched = file && !failure && !cancelled;
    sheet->update([&](State& state) {
        if (fetched && save)
            state.exportFile = file;
        state.problem = failure;
        state.busy = false;
    });
    // Comes after the update because exportFile takes the file from m_state. By then busy is false
    // again, so the sheet no longer counts as working while the save dialog is open.
    if (fetched && save)
        sheet->exportFile();
}

void ZeltoInvoiceDetailSheet::showPreview(std::unique_ptr<QPdfDocument> document)
{
    // The view must take the new document first. The next assignment frees the old one, which the
    // view would otherwise still be showing.
    m_previewView->show(document.get());
    m_preview = std::move(document);
    // m_preview is not part of State, so update would not notice it; this call swaps the empty
    // room for the preview.
    render();
    // The preview's own least height counts at once, not at the next layout.
    layout()->activate();
    // A sheet 480 high grows to 570, or to 600 if the layout's minimum is 600. One that is already
    // taller keeps its height.
    const int wanted = std::max(kShortestWithPreview, minimumHeight());
    if (height() < wanted)
        resize(width(), wanted);
    // Grown downwards, it goes up again as far as it must to stay on screen.
    if (!screen())
        return;
    ZeltoWindowFrame::keepInside(*this, screen()->availableGeometry());
}

// The save dialog for the file just fetched: a cancelled dialog and a
// successful save change nothing, a failed write says why.
void ZeltoInvoiceDetailSheet::exportFile()
{
    if (!m_state.exportFile)
        return;
    // A reference into m_state. update replaces the whole state, so nothing may read the file once
    // the failure has been recorded.
    const ZeltoConnectedInvoiceFile& file = *m_state.exportFile;
    const ZeltoReceiptFile saved{file.data, file.format == ZeltoConnectedInvoiceFormat::xml ? ZeltoReceiptFile::Type::xml
                                                                                            : ZeltoReceiptFile::Type::pdf};
    try {
        saved.save(this, file.fileName);
    } catch (const std::exception& error) {
        const QString text = failureText(error);
        update([&](State& state) { state.problem = text; });
    }
}

void ZeltoInvoiceDetailSheet::openCancel()
{
    // Repeats the conditions of the button, since this method is public. The last one stops a
    // second cancel sheet while the first is open.
    if (!offersCancellation() || m_state.busy || m_state.loadingDetail || m_cancelSheet)
        return;
    // The callback is the opener's, unchanged: it runs exactly when the
    // cancel sheet reports the request accepted.
    m_cancelSheet = new ZeltoInvoiceCancelSheet(m_service, item(), m_provider, m_sandbox, m_onCancellation, this);
    // Deleting on close clears the QPointer, which is what allows the cancel sheet to be opened
    // again later.
    m_cancelSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_cancelSheet->open();
}

// Derives the widgets' texts and visibility from the state and the preview, with no memory of what
// they showed before. It must not call update, which would lead back here.
void ZeltoInvoiceDetailSheet::render()
{
    const State& s = m_state;
    const ZeltoConnectedInvoiceSummary& shown = item();
    m_title->setText(QStringLiteral("Factura ") + shown.displayFolio());
    m_total->setText(ZeltoConnectedInvoicesView::money(shown));
    m_customer->setText(shown.customerName.value_or(QStringLiteral("Sin nombre")));
    m_rfc->setText(shown.customerRfc.value_or(QString()));
    // Hides the whole form row; hiding the value alone would leave its caption standing.
    m_fields->setRowVisible(m_rfc, shown.customerRfc.has_value());
    const std::optional<QString> day = shown.dateLabel();
    m_date->setText(day.value_or(QString()));
    m_fields->setRowVisible(m_date, day.has_value());
    m_uuid->setText(shown.uuid.value_or(QString()));
    m_fields->setRowVisible(m_uuid, shown.uuid.has_value());
    m_status->setText(ZeltoConnectedInvoiceSummary::title(shown.status));

    // These two lines must stay opposites: with both shown the free height would be split, and
    // with neither the buttons would leave the foot of the sheet.
    m_previewView->setVisible(m_preview != nullptr);
    m_room->setVisible(m_preview == nullptr);
    m_problem->setText(s.problem.value_or(QString()));
    m_problem->setVisible(s.problem.has_value());
    m_progress->setVisible(s.loadingDetail || s.busy);

    const bool outside = m_provider != ZeltoConnectedInvoiceProvider::manual;
    const bool idle = !s.busy && !s.loadingDetail;
    for (QPushButton* file : {m_viewPDF, m_savePDF, m_saveXML}) {
        file->setVisible(outside);
        file->setEnabled(idle);
    }
    // Whether cancelling is offered decides if the button is seen; whether a request is running
    // decides if it can be pressed.
    m_cancel->setVisible(offersCancellation());
    m_cancel->setEnabled(idle);
    // Closing stays possible during the first read, so a slow service can be left. It is barred
    // while a file is being fetched.
    m_close->setEnabled(!s.busy);
}
