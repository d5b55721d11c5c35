// The sheets the order panel opens over the order under work: line editor,
// customer, held orders, note, discount, approvals and clearing the order.
#include "connected/sale/screen/ZeltoConnectedSaleView.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "connected/orders/screen/ZeltoConnectedServeDiscountInbox.h"
#include "connected/sale/screen/ZeltoConnectedLineEditor.h"
#include "connected/sale/screen/ZeltoConnectedOrderDiscountEditor.h"
#include "connected/sale/screen/ZeltoConnectedSaleViewParts.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTypography.h"

using ZeltoConnectedSaleViewParts::attempt;
using ZeltoConnectedSaleViewParts::button;
using ZeltoConnectedSaleViewParts::redLine;
using ZeltoConnectedSaleViewParts::showRed;

// MARK: - Sheets

void ZeltoConnectedSaleView::renderSheets()
{
    // Brings the open sheets in line with m_inputs and m_cartFailure. A pointer in m_parts is null
    // while its sheet is closed, so each one is tested before use. The held-orders and note
    // openers also call this just before showing their sheet.
    Parts& p = *m_parts;
    if (p.discountSheet)
        p.discountSheet->setStatus(m_inputs.discountStatus);
    // The held-orders and note sheets both show m_cartFailure, each in its own red line, so a
    // refusal is visible in whichever of them is open.
    if (p.heldFailure)
        showRed(p.heldFailure, m_cartFailure);
    if (p.noteFailure)
        showRed(p.noteFailure, m_cartFailure);
    if (p.heldSheet && p.heldRows) {
        // The notice says the current order will be put on hold too, which only matters when that
        // order has lines.
        p.heldNotice->setVisible(!m_inputs.lines.empty());
        // The rows are rebuilt from scratch on each pass. takeAt hands the layout item over to the
        // caller, and a layout item does not own its widget, so the two are disposed of
        // separately. The trailing stretch is taken out here as well, otherwise one more would
        // pile up on each pass.
        while (QLayoutItem* item = p.heldRows->takeAt(0)) {
            ZeltoOperationWidgets::discard(item->widget());
            delete item;
        }
        QWidget* host = p.heldRows->parentWidget();
        // Builds the text side of a row and adds it to the list, then returns the widget with its
        // horizontal layout so the caller can append its own buttons. The texts take the stretch,
        // which keeps the buttons at the right edge.
        const auto row = [&](const QString& title, const QString& detail, const QString& note) {
            auto* widget = new QWidget(host);
            auto* line = new QHBoxLayout(widget);
            line->setContentsMargins(0, 4, 0, 4);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            auto* heading = new QLabel(title, widget);
            heading->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
            texts->addWidget(heading);
            texts->addWidget(ZeltoOperationWidgets::secondaryLine(detail, widget));
            if (!note.isEmpty()) {
                auto* noteLabel = new QLabel(note, widget);
                noteLabel->setWordWrap(true);
                // Caps a wrapped note at about two lines so that a long one cannot push the other
                // rows away. With a line spacing of 16 pixels the limit is 2 * 16 + 2 = 34.
                noteLabel->setMaximumHeight(2 * noteLabel->fontMetrics().lineSpacing() + 2);
                texts->addWidget(noteLabel);
            }
            line->addLayout(texts, 1);
            p.heldRows->addWidget(widget);
            // A child created under a parent that is already visible starts out hidden, which is
            // the case when the list is rebuilt while the sheet is open.
            widget->show();
            return std::make_pair(widget, line);
        };
        // In business time, as the toolbar's clock: not this computer's zone.
        const QTimeZone zone = m_inputs.branchTimeZone.value_or(ZeltoTimeZone::branch());
        for (const auto& draft : m_inputs.heldDrafts) {
            // A draft without a customer is listed as "Público general". The second line joins
            // units and last change, so 3 units read "3 artículos · " followed by the date.
            auto [widget, line] = row(draft.customer ? draft.customer->name : QStringLiteral("Público general"),
                                      QString::number(draft.units()) + QStringLiteral(" artículos · ")
                                          + ZeltoOperationWidgets::abbreviatedDateTime(draft.updatedAt, zone),
                                      draft.note);
            auto* resume = button(QStringLiteral("Recuperar"),
                                  QStringLiteral("zelto-connected-sale-resume-") + draft.id.toString(QUuid::WithoutBraces),
                                  widget);
            line->addWidget(resume);
            // The handler keeps the id by value: draft is a reference into m_inputs.heldDrafts and
            // may no longer be valid when the button is pressed.
            const QUuid id = draft.id;
            connect(resume, &QPushButton::clicked, this, [this, id] {
                // Works on a copy of the callback, so it stays alive even if m_inputs is replaced
                // while it runs.
                const auto resumeDraft = m_inputs.onResume;
                if (!resumeDraft)
                    return;
                // attempt gives back a message when the call is refused and nothing when it
                // succeeds. On refusal the sheet stays open, so the person can read the reason and
                // pick another order.
                if (const std::optional<QString> refused = attempt([&] { resumeDraft(id); })) {
                    m_cartFailure = refused;
                    render();
                    return;
                }
                // Closing emits finished, whose handler nulls the held-sheet pointers. The render
                // below therefore no longer touches this sheet's widgets.
                if (m_parts->heldSheet)
                    m_parts->heldSheet->close();
                // A different order is now under work, so failures and the preview left from the
                // previous one no longer apply.
                m_cartFailure.reset();
                m_quoteFailure.reset();
                m_preview.reset();
                render();
            });
        }
        // Held counter orders follow the drafts in the same list. They carry no note, and they
        // offer opening or taking off hold instead of resuming.
        for (const auto& order : m_inputs.heldCounters) {
            auto [widget, line] = row(order.label, ZeltoOperationWidgets::abbreviatedDateTime(order.heldAt, zone), QString());
            auto* consult = button(QStringLiteral("Consultar"), QStringLiteral("zelto-connected-sale-consult-") + order.id(),
                                   widget);
            auto* remove = button(QStringLiteral("Quitar de espera"),
                                  QStringLiteral("zelto-connected-sale-unhold-") + order.id(), widget);
            line->addWidget(consult);
            line->addWidget(remove);
            connect(consult, &QPushButton::clicked, this, [this, order] {
                // The order is only remembered here. The sheet's finished handler opens it, so the
                // counter order does not come up while this sheet is still showing.
                m_heldCounterToOpen = order;
                if (m_parts->heldSheet)
                    m_parts->heldSheet->close();
            });
            const QString id = order.id();
            connect(remove, &QPushButton::clicked, this, [this, id] {
                // The sheet is not closed from here, so several orders can be taken off hold one
                // after another.
                if (const auto removeHeld = m_inputs.onRemoveHeldCounter)
                    editDraft([&] { removeHeld(id); });
            });
        }
        // Takes up the spare height below the last row; without it a short list would be spread
        // over the whole scroll area.
        p.heldRows->addStretch(1);
    }
}

// MARK: - Actions

void ZeltoConnectedSaleView::setQuantity(const ZeltoConnectedSaleLine& line, int64_t quantity)
{
    // The permission to change lines is checked again at the moment of the call, whatever state
    // the controls were in when they were last drawn.
    if (!canChangeLines())
        return;
    const auto set = m_inputs.onSetQuantity;
    if (!set)
        return;
    // line may refer to an entry of m_inputs.lines, which the callback could cause to be replaced,
    // so the id is copied first.
    const QString id = line.id;
    // Assigning the result directly covers both outcomes: a refusal stores its message, and a
    // success clears the one left by an earlier attempt.
    m_cartFailure = attempt([&] { set(id, quantity); });
    render();
}

void ZeltoConnectedSaleView::pause()
{
    // Nothing happens unless there is a callback, the lines may be changed, the order has at least
    // one line and the catalog is active. An empty order is never put on hold.
    const auto pauseOrder = m_inputs.onPause;
    if (!pauseOrder || !canChangeLines() || m_inputs.lines.empty() || !m_inputs.catalogActive)
        return;
    editDraft(pauseOrder);
}

void ZeltoConnectedSaleView::openLineEditor(const ZeltoConnectedSaleLine& line)
{
    // One editor at a time: a second request is ignored until finished has reset the pointer.
    if (!canChangeLines() || m_parts->lineEditor)
        return;
    // The editor receives the callbacks and the failure as they stand now; this method does not
    // pass it later changes of m_inputs.
    auto* sheet = new ZeltoConnectedLineEditor(line, m_inputs.onEditLine, m_inputs.onSetQuantity,
                                               m_inputs.onLoadServiceStaff, m_inputs.branchTimeZone, m_cartFailure,
                                               this, m_clock);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_parts->lineEditor = sheet;
    // The dialog deletes itself on close, so the pointer has to be dropped by then. It also lets
    // the next line be opened.
    connect(sheet, &QDialog::finished, this, [this] { m_parts->lineEditor = nullptr; });
    // A failure is kept on the view as well as in the editor, and nothing here closes the sheet,
    // so the person can correct the value.
    connect(sheet, &ZeltoConnectedLineEditor::failed, this, [this](const QString& message) {
        m_cartFailure = message;
        render();
    });
    // An applied change makes the earlier quote failure and preview outdated, so they go together
    // with the cart failure.
    connect(sheet, &ZeltoConnectedLineEditor::applied, this, [this] {
        m_cartFailure.reset();
        m_quoteFailure.reset();
        m_preview.reset();
        render();
    });
    // open() returns at once and leaves the event loop running, so results arrive through the
    // signals connected above, which must be in place before this call.
    sheet->open();
}

void ZeltoConnectedSaleView::openCustomerPopover()
{
    Parts& p = *m_parts;
    // Ignored while a popover is already showing or while the customer control is disabled; that
    // control's state is the only permission checked here.
    if ((p.customerPopover && p.customerPopover->isVisible()) || !p.customer->isEnabled())
        return;
    // Qt::Popup makes this a top-level window that closes on a click outside it, and
    // WA_DeleteOnClose below then frees it together with its contents.
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("zelto-connected-sale-customer-popover"));
    popover->setWindowTitle(QStringLiteral("Cliente de la venta"));
    ZeltoAccessibility::window(popover);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_customerPicker) {
        // The callback is handed to a picker built elsewhere, which may keep it longer than the
        // view lives. The QPointer turns a late choice into a no-op.
        const auto choose = [view = QPointer<ZeltoConnectedSaleView>(this)](const std::optional<Customer>& customer) {
            if (view)
                view->chooseCustomer(customer);
        };
        // The factory may return no widget, in which case the popover goes without a picker.
        if (QWidget* picker = m_customerPicker(checkoutCustomer(), m_inputs.onSearchCustomers, choose, popover))
            column->addWidget(picker);
    }
    // Creating a customer needs both a sheet factory and the right to manage customers; missing
    // either one, the button is left out.
    if (m_newCustomerSheet && m_canManageCustomers) {
        column->addWidget(ZeltoOperationWidgets::divider(popover));
        auto* create = new QPushButton(QStringLiteral("Nuevo cliente"), popover);
        create->setObjectName(QStringLiteral("zelto-connected-sale-new-customer"));
        create->setAccessibleName(QStringLiteral("Nuevo cliente"));
        create->setAutoDefault(false);
        auto* holder = new QWidget(popover);
        auto* padded = new QVBoxLayout(holder);
        padded->setContentsMargins(12, 12, 12, 12);
        padded->addWidget(create);
        column->addWidget(holder);
        connect(create, &QPushButton::clicked, this, [this, popover] {
            // The popover goes first so that it does not sit over the new sheet. Deletion on close
            // is deferred by Qt, so the pressed button and this handler outlive the call. The
            // sheet is parented to the view, not to the popover, and so survives it.
            popover->close();
            const auto choose = [view = QPointer<ZeltoConnectedSaleView>(this)](const Customer& customer) {
                if (view)
                    view->chooseCustomer(customer);
            };
            if (QDialog* sheet = m_newCustomerSheet(choose, this)) {
                sheet->setAttribute(Qt::WA_DeleteOnClose);
                sheet->open();
            }
        });
    }
    p.customerPopover = popover;
    // The size is settled before the popover is placed and shown, once its contents are known.
    popover->adjustSize();
    // A popup is positioned in screen coordinates, hence the mapping. For a control 36 pixels high
    // whose top left corner is at (100, 200) on screen, the popover's corner lands at (100, 236),
    // right below it.
    popover->move(p.customer->mapToGlobal(QPoint(0, p.customer->height())));
    popover->show();
}

void ZeltoConnectedSaleView::openHeldOrders()
{
    Parts& p = *m_parts;
    // Without onResume the list does not open at all, even if there are held counter orders to
    // show.
    if (!canChangeLines() || p.heldSheet || !m_inputs.onResume)
        return;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("zelto-connected-sale-held-orders"));
    sheet->setWindowTitle(QStringLiteral("Órdenes en espera"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumSize(460, 290);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Órdenes en espera"), sheet);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    column->addWidget(title);
    // Created for every opening, with its visibility left to renderSheets, which follows whether
    // the current order has lines.
    p.heldNotice = ZeltoOperationWidgets::secondary(QStringLiteral("La orden actual también quedará en espera."), sheet);
    column->addWidget(p.heldNotice);
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    auto* host = new QWidget(scroll);
    // renderSheets finds the parent for new rows through this layout's parentWidget(), so the
    // layout has to be installed on host.
    p.heldRows = new QVBoxLayout(host);
    scroll->setWidget(host);
    column->addWidget(scroll, 1);
    p.heldFailure = redLine(QStringLiteral("zelto-connected-sale-held-error"), sheet);
    column->addWidget(p.heldFailure);
    auto* close = button(QStringLiteral("Cerrar"), QStringLiteral("zelto-connected-sale-held-close"), sheet);
    // Ties the button to the platform's cancel key, so the key and the click take the same path
    // through reject.
    close->setShortcut(QKeySequence::Cancel);
    column->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(sheet, &QDialog::finished, this, [this] {
        // All four belong to the sheet, which is about to be deleted. Leaving one set would make
        // the next renderSheets write to a deleted widget.
        m_parts->heldSheet = nullptr;
        m_parts->heldRows = nullptr;
        m_parts->heldFailure = nullptr;
        m_parts->heldNotice = nullptr;
        // Only "Consultar" leaves an order to open once the sheet is gone.
        if (std::optional<ZeltoConnectedHeldCounterOrder> order = std::exchange(m_heldCounterToOpen, std::nullopt))
            if (const auto open = m_inputs.onOpenCounter)
                open(*order);
    });
    // Must be set before renderSheets, which fills the list only when both heldSheet and heldRows
    // are present. The rows are then ready when the sheet appears.
    p.heldSheet = sheet;
    renderSheets();
    sheet->open();
}

void ZeltoConnectedSaleView::openNoteEditor()
{
    Parts& p = *m_parts;
    if (!canChangeLines() || p.noteSheet || !m_inputs.onSaveNote)
        return;
    // Each opening starts from the note saved on the draft, so text typed and then cancelled is
    // not carried into the next one.
    m_noteInput = m_inputs.draftNote;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("zelto-connected-sale-note-editor"));
    sheet->setWindowTitle(QStringLiteral("Nota de venta"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(420);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Nota de venta"), sheet);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    column->addWidget(title);
    auto* editor = new QPlainTextEdit(m_noteInput, sheet);
    ZeltoAccessibility::identify(editor, QStringLiteral("zelto-connected-sale-note-text"), QStringLiteral("Nota de venta"));
    editor->setMinimumHeight(100);
    column->addWidget(editor);
    // Mirrors the text into m_noteInput on every change; the save handler reads it from there and
    // needs no pointer to the editor.
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] { m_noteInput = editor->toPlainText(); });
    p.noteFailure = redLine(QStringLiteral("zelto-connected-sale-note-error"), sheet);
    column->addWidget(p.noteFailure);
    auto* buttons = new QHBoxLayout;
    auto* cancel = button(QStringLiteral("Cancelar"), QStringLiteral("zelto-connected-sale-note-cancel"), sheet);
    cancel->setShortcut(QKeySequence::Cancel);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* save = ZeltoOperationWidgets::prominentButton(QStringLiteral("Guardar"), sheet);
    save->setObjectName(QStringLiteral("zelto-connected-sale-note-save"));
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] {
        if (const auto saveNote = m_inputs.onSaveNote) {
            // The note is passed from a local copy, so a change of m_noteInput during the call
            // cannot alter what is being saved.
            const QString note = m_noteInput;
            // A refused note keeps the sheet open with the typed text intact, and the reason goes
            // to the red line through m_cartFailure.
            if (const std::optional<QString> refused = attempt([&] { saveNote(note); })) {
                m_cartFailure = refused;
                render();
                return;
            }
        }
        // Reached after a successful save, and also when the callback has gone away since the
        // sheet was opened; in that case the sheet closes without saving.
        if (m_parts->noteSheet)
            m_parts->noteSheet->close();
        m_cartFailure.reset();
        m_quoteFailure.reset();
        m_preview.reset();
        render();
    });
    connect(sheet, &QDialog::finished, this, [this] {
        // Both pointers go together: renderSheets tests noteFailure on its own, so clearing only
        // the sheet would leave it a deleted label.
        m_parts->noteSheet = nullptr;
        m_parts->noteFailure = nullptr;
    });
    p.noteSheet = sheet;
    // Shows any cart failure that is already standing before the sheet comes up.
    renderSheets();
    sheet->open();
}

void ZeltoConnectedSaleView::openDiscount()
{
    Parts& p = *m_parts;
    // A discount needs lines to act on, so an empty order is turned away along with a locked one,
    // a missing callback or a sheet already open.
    const auto apply = m_inputs.onApplyDiscount;
    if (!canChangeLines() || m_inputs.lines.empty() || !apply || p.discountSheet)
        return;
    // The functions fold behind the dialog: open, they would leave the
    // order one line high while the person weighs the discount against it.
    foldSaleFunctions();
    // A quote-only order asks for no approval.
    auto* sheet = new ZeltoConnectedOrderDiscountEditor(
        m_inputs.discount, m_inputs.discountReason, m_inputs.discountStatus, apply,
        m_inputs.quoteOnly ? ZeltoConnectedOrderDiscountEditor::Request() : m_inputs.onRequestDiscount, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // From here on renderSheets hands each new discount status to the open sheet, including one
    // that arrives after the reading started below.
    p.discountSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this] { m_parts->discountSheet = nullptr; });
    sheet->open();
    // The approval may have been decided or cancelled elsewhere since.
    readDiscountRules();
}

void ZeltoConnectedSaleView::actOnDiscountMark()
{
    // m_markWorking blocks a second press while the first is still waiting. A mark that can be
    // requested is asked for; otherwise, if it can be refreshed, the rules are read again.
    const std::optional<ZeltoConnectedDiscountMark>& mark = m_inputs.discountMark;
    if (m_markWorking || !mark || !canChangeLines())
        return;
    std::function<QCoro::Task<>()> action;
    if (mark->canRequest && m_inputs.onRequestDiscount)
        action = [request = m_inputs.onRequestDiscount]() -> QCoro::Task<> {
            // The order's mark says where the request stands.
            auto asking = request();
            // What the request returns is dropped, since the action type carries no value; only an
            // exception gets through to markActing.
            co_await asking;
        };
    else if (mark->canRefresh)
        action = m_inputs.onReadDiscountRules;
    // Covers a mark that allows neither step and also a refresh whose callback is not set, which
    // leaves the function empty.
    if (!action)
        return;
    // Set before rendering, so the mark is drawn as busy before the action begins.
    m_markWorking = true;
    m_markFailure.reset();
    render();
    // The task is not awaited: it runs on by itself and reports back through the view's members.
    markActing(this, std::move(action));
}

// Runs one action for the mark and records its outcome. The view comes as a QPointer because it
// may be destroyed during the wait, and the action is taken by value so its captures stay alive in
// the coroutine frame until it ends.
QCoro::Task<> ZeltoConnectedSaleView::markActing(QPointer<ZeltoConnectedSaleView> view,
                                                 std::function<QCoro::Task<>()> action)
{
    // The mark's text is noted before the wait, since the mark may change meanwhile. A failure is
    // stored with the text it was pressed on, so it can be told apart from one about a later mark.
    const QString pressedOn = view->m_inputs.discountMark ? view->m_inputs.discountMark->text : QString();
    std::optional<QString> failure;
    try {
        auto acting = action();
        // A cancellation is not treated as a failure: it leaves the message empty, yet the busy
        // state below is still cleared.
        co_await acting;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    // Nothing of the view may be touched after the wait until this check has passed.
    if (!view)
        co_return;
    view->m_markWorking = false;
    if (failure)
        view->m_markFailure = std::pair(pressedOn, *failure);
    view->render();
}

void ZeltoConnectedSaleView::readDiscountRules()
{
    // Does nothing when no reader is set. The reading runs in the background, and its caller does
    // not wait for it.
    if (const auto read = m_inputs.onReadDiscountRules)
        quietly(read);
}

QCoro::Task<> ZeltoConnectedSaleView::quietly(std::function<QCoro::Task<>()> action)
{
    try {
        // action is held by value in the coroutine frame, so the function and its captures last
        // until the wait is over.
        auto running = action();
        co_await running;
    } catch (const std::exception&) {
        // Only a look: what it found shows, a failure changes nothing.
    }
}

void ZeltoConnectedSaleView::openApprovals()
{
    Parts& p = *m_parts;
    // Not tied to canChangeLines: approvals can be opened even while the order's lines are locked
    // or the order is empty.
    if (!m_inputs.discountClient || p.approvalsSheet)
        return;
    auto* sheet = new ZeltoConnectedServeDiscountInbox(m_inputs.discountClient, m_inputs.registerEvents, m_clock,
                                                       m_inputs.branchTimeZone.value_or(ZeltoTimeZone::branch()), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    p.approvalsSheet = sheet;
    // What was decided or cancelled there shows on the order at once.
    connect(sheet, &QDialog::finished, this, &ZeltoConnectedSaleView::readDiscountRules);
    sheet->open();
}

QString ZeltoConnectedSaleView::quoteName(const ZeltoConnectedDraftQuote& quote)
{
    // Starts in lower case because it is placed inside a sentence. Folio 12 gives "la cotización
    // 12"; without a folio a general wording is used.
    return quote.quoteFolio ? QStringLiteral("la cotización %1").arg(*quote.quoteFolio)
                            : QStringLiteral("una cotización de Quembino");
}

// Warns before charging an order whose articles already sit in a quote, and returns without
// charging when no such quote is shown. The text depends on whether the quote became an order:
// with order folio 45 and quote folio 12 it says the articles are in "el pedido 45, de la
// cotización 12" and tells the person to charge that order instead.
void ZeltoConnectedSaleView::confirmChargingQuoted(const std::optional<ZeltoConnectedCheckoutMethod>& method)
{
    // This pointer is only read while the text is being built; none of the handlers below captures
    // it.
    const ZeltoConnectedDraftQuote* quote = shownDraftQuote();
    if (!quote || m_parts->quotedConfirmation)
        return;
    auto* dialog = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Cobrar esta orden?"),
                                   QStringLiteral("¿Cobrar esta orden?"), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("zelto-connected-sale-quoted-confirmation"));
    // Once converted the same articles are owed on the order: charging them
    // here too charges the customer twice.
    dialog->setInformativeText(
        quote->orderFolio
            ? QStringLiteral("Los artículos de esta orden ya están en el pedido %1, de %2. Si cobras esta orden, el cliente "
                             "los pagará dos veces: cobra el pedido %1 desde la sección de ventas y vacía esta orden.")
                  .arg(*quote->orderFolio, quoteName(*quote))
            : QStringLiteral("Los artículos de esta orden están en %1. Si cobras esta orden, no conviertas esa cotización en "
                             "pedido: el cliente los pagaría dos veces.")
                  .arg(quoteName(*quote)));
    QPushButton* clear = dialog->addButton(QStringLiteral("Vaciar orden"), QMessageBox::DestructiveRole);
    clear->setObjectName(QStringLiteral("zelto-connected-sale-quoted-clear-confirm"));
    QPushButton* charge = dialog->addButton(QStringLiteral("Cobrar de todos modos"), QMessageBox::AcceptRole);
    charge->setObjectName(QStringLiteral("zelto-connected-sale-quoted-charge"));
    QPushButton* back = dialog->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    // Cancelling is the default, so pressing Enter by habit does not charge the customer.
    dialog->setDefaultButton(back);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Clears straight away without going through confirmClearOrder, as this dialog has already
    // asked.
    connect(clear, &QPushButton::clicked, this, &ZeltoConnectedSaleView::clearOrder);
    // method is a reference parameter that may be gone by the time of the click, so the handler
    // captures a copy.
    connect(charge, &QPushButton::clicked, this, [this, method] { startCheckout(method); });
    m_parts->quotedConfirmation = dialog;
    connect(dialog, &QDialog::finished, this, [this] { m_parts->quotedConfirmation = nullptr; });
    dialog->open();
}

void ZeltoConnectedSaleView::confirmClearOrder()
{
    // There is nothing to confirm for an empty order, and a second request while the question is
    // on screen is ignored.
    if (!canChangeLines() || m_inputs.lines.empty() || m_parts->clearConfirmation)
        return;
    auto* dialog = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Vaciar la orden?"),
                                   QStringLiteral("¿Vaciar la orden?"), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("zelto-connected-sale-clear-confirmation"));
    dialog->setInformativeText(QStringLiteral("Se quitarán los artículos y se restablecerá el cliente de la venta."));
    QPushButton* clear = dialog->addButton(QStringLiteral("Vaciar orden"), QMessageBox::DestructiveRole);
    clear->setObjectName(QStringLiteral("zelto-connected-sale-clear-confirm"));
    dialog->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Only this button is connected to clearOrder; cancelling or closing the dialog leaves the
    // order as it was.
    connect(clear, &QPushButton::clicked, this, &ZeltoConnectedSaleView::clearOrder);
    m_parts->clearConfirmation = dialog;
    // Resetting the pointer when the dialog finishes, whatever the answer, is what allows the
    // question to be asked again.
    connect(dialog, &QDialog::finished, this, [this] { m_parts->clearConfirmation = nullptr; });
    dialog->open();
}
