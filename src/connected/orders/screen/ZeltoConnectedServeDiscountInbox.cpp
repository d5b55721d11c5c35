/*
 * Builds the discount approvals dialog once and afterwards redraws it from its model's state. The
 * constructor creates the widgets, connects their clicks to the model and the model's changed
 * signal to render(), then draws the first state and starts the model. A click doesn't alter the
 * rows itself: it calls the model, and the change that follows comes back through render(), which
 * picks a page, rebuilds the rows and ends in renderAction(). That last step keeps at most one
 * action sheet in line with the action the model holds. The model's writing flag is the shared
 * lock: while it is set, closing, switching lists and deciding are held off.
 */
#include "connected/orders/screen/ZeltoConnectedServeDiscountInbox.h"

#include <functional>
#include <utility>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/orders/screen/ZeltoConnectedInboxParts.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoCenteredState.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoTypography.h"

using ServeDiscountInbox = ZeltoConnectedServeDiscountInbox;
using Status = ZeltoConnectedServeDiscountApproval::Status;
using List = ZeltoConnectedServeDiscountList;
namespace P = ZeltoConnectedInboxParts;
namespace W = ZeltoOperationWidgets;

namespace {

// Starts hidden because there is no error to show yet; render() sets the text and the visibility
// together from the model's write error. Word wrap lets a long message grow downwards instead of
// widening the dialog.
QLabel* redLine(const QString& identifier, QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(identifier);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: #d70015;"));
    line->hide();
    return line;
}

QWidget* progress(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    ZeltoAccessibility::label(bar, QStringLiteral("Procesando"));
    // Equal minimum and maximum put QProgressBar in its busy mode, since a write reports no
    // percentage. The accessible label carries the meaning that the missing text would.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(120);
    bar->setMaximumHeight(8);
    return bar;
}

// The action sheet: Escape and the window's close button are "Volver",
// refused while the write runs.
class ActionSheet final : public QDialog {
public:
    // The busy test is a callback rather than a flag, so it is asked at the moment of each attempt
    // to close and can't go stale while the sheet is open.
    ActionSheet(std::function<bool()> busy, QWidget* parent) : QDialog(parent), m_busy(std::move(busy)) {}
    // Qt sends both Escape and the window's close button through reject(), so this one override
    // covers them. renderAction() closes the sheet with done() instead, which does not pass
    // through here and so works even while the test says busy.
    void reject() override
    {
        if (!m_busy())
            QDialog::reject();
    }

private:
    std::function<bool()> m_busy;
};

}  // namespace

// The model is created as a child of the dialog, so Qt destroys it along with the widgets. The
// order in the body matters: the widgets must exist before render() touches them, and changed must
// be connected before the model starts.
ServeDiscountInbox::ZeltoConnectedServeDiscountInbox(std::shared_ptr<ZeltoConnectedServeDiscountClient> client,
                                        const ZeltoConnectedRegisterEvents* events, ZeltoClock& clock,
                                        const QTimeZone& zone, QWidget* parent)
    : QDialog(parent), m_model(new Model(std::move(client), events, clock, this)), m_zone(zone)
{
    setObjectName(QStringLiteral("zelto-connected-discount-inbox"));
    setWindowTitle(QStringLiteral("Autorizaciones de descuento"));
    setMinimumSize(560, 360);
    resize(640, 460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(W::heading(QStringLiteral("Autorizaciones de descuento"), W::TextSize::title2, this));
    header->addStretch(1);
    m_refresh = P::button(QStringLiteral("Actualizar"), QStringLiteral("zelto-connected-discount-refresh"), this);
    m_close = P::button(QStringLiteral("Cerrar"), QStringLiteral("zelto-connected-discount-close"), this);
    header->addWidget(m_refresh);
    header->addWidget(m_close);
    column->addLayout(header);
    connect(m_refresh, &QPushButton::clicked, m_model, &Model::reload);
    // Goes through the overridden reject(), so the button obeys the same refusal during a write as
    // Escape does.
    connect(m_close, &QPushButton::clicked, this, &ServeDiscountInbox::reject);

    m_scopeControl = new QWidget(this);
    m_scopeControl->setAccessibleName(QStringLiteral("Solicitudes"));
    auto* scopes = new QHBoxLayout(m_scopeControl);
    scopes->setContentsMargins(0, 0, 0, 0);
    scopes->setSpacing(0);
    m_mine = P::button(QStringLiteral("Mis solicitudes"), QStringLiteral("zelto-connected-discount-scope-mine"), m_scopeControl);
    m_pending = P::button(QStringLiteral("Por autorizar"), QStringLiteral("zelto-connected-discount-scope-pending"),
                      m_scopeControl);
    // A QButtonGroup is exclusive by default, which makes the two checkable buttons behave as one
    // switch with a single segment pressed.
    auto* group = new QButtonGroup(m_scopeControl);
    for (QPushButton* segment : {m_mine, m_pending}) {
        segment->setCheckable(true);
        group->addButton(segment);
        scopes->addWidget(segment);
    }
    scopes->addStretch(1);
    column->addWidget(m_scopeControl);
    connect(m_mine, &QPushButton::clicked, this, [this] { m_model->setScope(List::mine); });
    connect(m_pending, &QPushButton::clicked, this, [this] { m_model->setScope(List::pending); });

    m_writeError = redLine(QStringLiteral("zelto-connected-discount-write-error"), this);
    column->addWidget(m_writeError);

    // The pages are loading 0, failure 1, list 2 and empty 3, in the order they are added. The
    // list's scroll area isn't kept in a member, so render() and the focus rule below reach it by
    // index 2; adding a page before it would break both.
    m_content = new QStackedWidget(this);
    m_loading = new ZeltoCenteredLoading(QStringLiteral("Consultando solicitudes…"), m_content);
    m_loading->setObjectName(QStringLiteral("zelto-connected-discount-loading"));
    m_content->addWidget(m_loading);

    // failedRead() hands back its text label and retry button through the two pointers, so the
    // connection to m_retry has to come after this call.
    m_failure = P::failedRead(
        QStringLiteral("No se pudieron consultar las solicitudes"), QStringLiteral("zelto-connected-discount-read-error"),
        QStringLiteral("zelto-connected-discount-retry"), &m_failureText, &m_retry, m_content);
    m_content->addWidget(m_failure);
    connect(m_retry, &QPushButton::clicked, m_model, &Model::reload);

    auto* scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("zelto-connected-discount-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // This stretch stays the last item of the layout for the dialog's whole life. It pushes a
    // short list to the top, and render() counts on it when clearing and inserting rows.
    m_rows->addStretch(1);
    scroll->setWidget(m_list);
    m_content->addWidget(scroll);

    // The title label is handed back because its wording depends on the list being shown; render()
    // sets it each time this page comes up.
    m_empty = W::emptyState(QStringLiteral("Sin solicitudes"), QString(), nullptr, m_content, &m_emptyTitle);
    m_empty->setObjectName(QStringLiteral("zelto-connected-discount-empty"));
    m_content->addWidget(m_empty);
    column->addWidget(m_content, 1);

    connect(m_model, &Model::changed, this, &ServeDiscountInbox::render);
    // Once read, the inbox opens on its first request's action, else on the
    // list it shows.
    ZeltoTabOrder::openOn(this, [this]() -> QWidget* {
        // A list whose rows offer no buttons falls out of this branch and ends at the last line,
        // the same as the empty page.
        if (m_content->currentIndex() == 2) {
            // The first row's, once the rows show.
            const QList<QPushButton*> actions = m_list->findChildren<QPushButton*>();
            if (!actions.isEmpty())
                return actions.first();
        } else if (m_content->currentWidget() == m_failure) {
            return m_retry;
        }
        // While the read is still running there is no widget worth choosing, so none is named.
        if (m_content->currentWidget() == m_loading)
            return nullptr;
        // The scope switch is hidden from operators who can't approve, and a hidden button can't
        // take focus, so they land on the refresh button instead.
        return m_scopeControl->isVisible() ? m_mine : m_refresh;
    });
    // Draws the model's initial state before start(), so the dialog has a definite page and button
    // states even before the first change is reported.
    render();
    m_model->start();
}

ServeDiscountInbox::~ZeltoConnectedServeDiscountInbox() = default;

// Works in integers, so no rounding creeps in. For 1250 the quotient is 12 and the remainder 50,
// giving "12.50%"; for 1205 the remainder 5 is padded to two digits, giving "12.05%".
QString ServeDiscountInbox::percentText(int64_t basisPoints)
{
    // The sign is taken off first and written separately. Dividing -50 by 100 gives 0, which would
    // lose the minus; this way it reads "-0.50%".
    const int64_t magnitude = basisPoints < 0 ? -basisPoints : basisPoints;
    return QStringLiteral("%1%2.%3%").arg(basisPoints < 0 ? QStringLiteral("-") : QString(),
                                            QString::number(magnitude / 100),
                                            QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0')));
}

// A running write keeps the dialog open, so its result or its error still has somewhere to show.
// The close button is disabled in that state too, but Escape and the window's own button arrive
// here directly.
void ServeDiscountInbox::reject()
{
    if (m_model->state().writing)
        return;
    QDialog::reject();
}

// Runs on each change of the model and derives everything from its state, so it can be called at
// any time. The three parts go in order: the fixed controls, then the page with its rows, then the
// action sheet.
void ServeDiscountInbox::render()
{
    const Model::State& state = m_model->state();
    m_refresh->setEnabled(!state.loading && !state.writing);
    m_close->setEnabled(!state.writing);
    m_scopeControl->setVisible(state.canApprove);
    m_scopeControl->setEnabled(!state.writing);
    // In an exclusive group Qt ignores setChecked(false) on the button that is checked. Going from
    // mine to pending, the first call therefore does nothing and the second one, checking
    // m_pending, releases m_mine.
    m_mine->setChecked(state.scope == List::mine);
    m_pending->setChecked(state.scope == List::pending);
    m_writeError->setText(state.writeError.value_or(QString()));
    m_writeError->setVisible(state.writeError.has_value());

    const std::vector<Approval> approvals = m_model->approvals();
    // Noted before the old rows are removed, and given to refocus() once the new ones are in
    // place; otherwise each redraw would take the keyboard focus away from someone moving through
    // the list.
    const QString focused = ZeltoTabOrder::focusedIn(m_list);
    // The rows are drawn anew with every change, so each shows its status
    // at this moment; the old ones may be running the click that led here.
    while (m_rows->count() > 1) {
        // The loop stops at one item, which is the trailing stretch. Taking an item out of a
        // layout passes its ownership to the caller, so the item is deleted here while its widget
        // goes to discard() separately.
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget())
            W::discard(widget);
        delete item;
    }
    // Loading wins over a read error, and an error wins over rows. Requests the model still holds
    // are therefore not drawn during a reload or after a failed one.
    if (state.loading) {
        m_content->setCurrentWidget(m_loading);
    } else if (state.readError) {
        m_failureText->setText(*state.readError);
        m_content->setCurrentWidget(m_failure);
    } else if (!approvals.empty()) {
        for (size_t i = 0; i < approvals.size(); ++i) {
            QWidget* made = row(approvals[i], m_list);
            // Inserting at i puts the row before the stretch: with two requests the layout ends as
            // row 0, row 1, stretch.
            m_rows->insertWidget(int(i), made);
            // At once, not on the next turn: its buttons take clicks now.
            made->show();
        }
        m_content->setCurrentIndex(2);
    } else {
        m_emptyTitle->setText(state.scope == List::pending ? QStringLiteral("Sin autorizaciones pendientes")
                                                           : QStringLiteral("Sin solicitudes"));
        m_content->setCurrentWidget(m_empty);
    }
    ZeltoTabOrder::refocus(m_list, focused);
    m_retry->setEnabled(!state.loading);
    renderAction();
}

// A row's buttons all read alike: each is spoken with the request it acts
// on, whose and for how much ("solicitud de Ana López por $90.00").
QString ServeDiscountInbox::spokenRequest(const Approval& approval)
{
    return QStringLiteral("solicitud de %1 por %2").arg(approval.requester.name, ZeltoMoney::formatted(approval.discountCents));
}

// Builds one row from scratch, with the texts on the left and the actions on the right. Nothing in
// it is updated later: the status and the enabled states hold until the next render() replaces the
// row. The document id goes into the names of the row and its buttons, which keeps them distinct
// from those of other requests.
QWidget* ServeDiscountInbox::row(const Approval& approval, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("zelto-connected-discount-row-") + approval.documentId);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 5, 0, 5);
    line->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // The status is worked out against the model's clock instead of being read as stored. The
    // title and the expiry line below both use this one value, so they can't contradict each other
    // within a row.
    const Status status = approval.effectiveStatus(m_model->clock().now());
    QLabel* title = W::label(QStringLiteral("%1 · %2").arg(approval.requester.name, Approval::title(status)),
                             W::TextSize::body, true, row);
    title->setObjectName(QStringLiteral("zelto-connected-discount-row-title"));
    texts->addWidget(title);
    QLabel* amount = W::label(QStringLiteral("Descuento %1 · %2")
                                  .arg(ZeltoMoney::formatted(approval.discountCents), percentText(approval.discountBasisPoints)),
                              W::TextSize::body, false, row);
    amount->setObjectName(QStringLiteral("zelto-connected-discount-row-amount"));
    texts->addWidget(amount);
    // The expiry is shown while the request is still pending and has one; for a request with any
    // other status the date no longer helps the reader.
    if (const auto expiry = approval.expiration(); expiry && status == Status::pending) {
        QLabel* expires = W::secondaryLine(
            QStringLiteral("Vence ") + W::abbreviatedDateTime(ZeltoDate::fromDateTime(*expiry), m_zone), row);
        expires->setObjectName(QStringLiteral("zelto-connected-discount-row-expiry"));
        texts->addWidget(expires);
    }
    // An absent reason and an empty one are treated alike, so neither leaves a blank line in the
    // row.
    if (approval.reason && !approval.reason->isEmpty()) {
        QLabel* reason = W::secondary(*approval.reason, row);
        reason->setObjectName(QStringLiteral("zelto-connected-discount-row-reason"));
        texts->addWidget(reason);
    }
    if (approval.decisionComment && !approval.decisionComment->isEmpty()) {
        QLabel* comment = W::secondary(QStringLiteral("Comentario: ") + *approval.decisionComment, row);
        comment->setObjectName(QStringLiteral("zelto-connected-discount-row-comment"));
        texts->addWidget(comment);
    }
    line->addLayout(texts, 1);
    const bool writing = m_model->state().writing;
    // The model decides what may be done with a request, and the two offers are asked for
    // separately. These buttons just open an action; the decision or cancellation itself is sent
    // from the sheet that renderAction() builds.
    if (m_model->offersReview(approval)) {
        QPushButton* review = P::button(QStringLiteral("Revisar"),
                                    QStringLiteral("zelto-connected-discount-review-") + approval.documentId, row);
        review->setAccessibleName(QStringLiteral("Revisar la ") + spokenRequest(approval));
        review->setEnabled(!writing);
        // The request is captured by copy, because the reference passed to row() points into a
        // vector that is gone once render() returns.
        connect(review, &QPushButton::clicked, m_model, [model = m_model, approval] { model->review(approval); });
        line->addWidget(review, 0, Qt::AlignTop);
    }
    if (m_model->offersCancel(approval)) {
        QPushButton* cancel = P::button(QStringLiteral("Cancelar solicitud"),
                                    QStringLiteral("zelto-connected-discount-cancel-") + approval.documentId, row);
        cancel->setAccessibleName(QStringLiteral("Cancelar la ") + spokenRequest(approval));
        cancel->setEnabled(!writing);
        cancel->setStyleSheet(QStringLiteral("QPushButton:enabled { color: #d70015; }"));
        connect(cancel, &QPushButton::clicked, m_model, [model = m_model, approval] { model->askCancel(approval); });
        line->addWidget(cancel, 0, Qt::AlignTop);
    }
    return row;
}

// Brings the sheet in line with the model in three steps: close a sheet whose action has changed
// or ended, build one if there is an action without a sheet, then refresh the enabled states. A
// sheet whose identity still matches is left standing, so the redraws that come while someone
// types a comment don't disturb the text or the cursor.
void ServeDiscountInbox::renderAction()
{
    const Model::State& state = m_model->state();
    const QString identity = state.action ? state.action->identity() : QString();
    if (m_actionSheet && identity != m_actionIdentity) {
        QDialog* old = m_actionSheet;
        // The pointer is cleared before done(), which emits rejected. The handler connected at the
        // end of the build compares its sheet with m_actionSheet, finds them different and leaves
        // the model alone; otherwise closing the old sheet would dismiss the action that has just
        // replaced it.
        m_actionSheet = nullptr;
        old->done(QDialog::Rejected);
        // Deletion waits for the event loop because this code may be running inside a signal from
        // the sheet or one of its buttons.
        old->deleteLater();
    }
    if (state.action && !m_actionSheet) {
        // A local copy, so the approval reference used below stays valid whatever happens to the
        // model's state while the sheet is being built.
        const Model::Action action = *state.action;
        const Approval& approval = action.approval;
        m_actionIdentity = identity;
        // The model and the sheet are both children of this dialog, and during teardown the model
        // can go first. The QPointer then reads as null, the test answers not busy and nothing
        // touches a destroyed model.
        auto* sheet = new ActionSheet([model = QPointer<Model>(m_model)] { return model && model->state().writing; }, this);
        m_actionSheet = sheet;
        sheet->setObjectName(QStringLiteral("zelto-connected-discount-action"));
        sheet->setFixedWidth(460);
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        // These pointers belong to the previous sheet and may refer to deleted widgets. A
        // cancellation leaves the last four null, and the null tests further down are how the
        // shared code tells the two kinds of sheet apart.
        m_actionButtons.clear();
        m_comment = nullptr;
        m_approve = nullptr;
        m_rejectDecision = nullptr;
        m_commentRule = nullptr;
        auto* buttons = new QHBoxLayout;
        QPushButton* back = P::button(QStringLiteral("Volver"), QStringLiteral("zelto-connected-discount-back"), sheet);
        buttons->addWidget(back);
        buttons->addStretch(1);
        m_actionButtons << back;
        connect(back, &QPushButton::clicked, m_model, &Model::dismissAction);
        if (action.kind == Model::Action::Kind::cancel) {
            sheet->setWindowTitle(QStringLiteral("¿Cancelar solicitud?"));
            column->addWidget(W::heading(QStringLiteral("¿Cancelar solicitud?"), W::TextSize::body, sheet));
            QLabel* text = W::secondary(QStringLiteral("Se cerrará la solicitud de descuento por %1.")
                                            .arg(ZeltoMoney::formatted(approval.discountCents)),
                                        sheet);
            // Drops whatever style sheet the helper put on the label, since this sentence is the
            // sheet's main text and not a side note.
            text->setStyleSheet(QString());
            column->addWidget(text);
            QPushButton* confirm = P::button(QStringLiteral("Cancelar solicitud"),
                                         QStringLiteral("zelto-connected-discount-confirm-cancel"), sheet);
            confirm->setStyleSheet(QStringLiteral("QPushButton:enabled { color: #d70015; }"));
            buttons->addWidget(confirm);
            m_actionButtons << confirm;
            connect(confirm, &QPushButton::clicked, m_model, &Model::confirmCancel);
        } else {
            sheet->setWindowTitle(QStringLiteral("Revisar solicitud"));
            column->addWidget(W::heading(QStringLiteral("Revisar solicitud"), W::TextSize::body, sheet));
            QLabel* text = W::secondary(QStringLiteral("%1 solicita un descuento de %2.")
                                            .arg(approval.requester.name, ZeltoMoney::formatted(approval.discountCents)),
                                        sheet);
            text->setStyleSheet(QString());
            column->addWidget(text);
            if (approval.reason && !approval.reason->isEmpty())
                column->addWidget(W::secondary(*approval.reason, sheet));
            m_comment = W::growingTextBox(2, 4, sheet);
            m_comment->setObjectName(QStringLiteral("zelto-connected-discount-comment"));
            m_comment->setPlaceholderText(QStringLiteral("Motivo de la decisión"));
            m_comment->setAccessibleName(QStringLiteral("Motivo de la decisión"));
            // Filled in before textChanged is connected, so putting the model's own comment into
            // the box isn't reported back to it as an edit.
            m_comment->setPlainText(state.comment);
            column->addWidget(m_comment);
            connect(m_comment, &QPlainTextEdit::textChanged, m_model,
                    [this] { m_model->setComment(m_comment->toPlainText()); });
            m_rejectDecision = P::button(QStringLiteral("Rechazar"), QStringLiteral("zelto-connected-discount-reject"), sheet);
            m_rejectDecision->setStyleSheet(QStringLiteral("QPushButton:enabled { color: #d70015; }"));
            m_approve = P::button(QStringLiteral("Autorizar"), QStringLiteral("zelto-connected-discount-approve"), sheet);
            ZeltoRegisterStyle::makeProminent(m_approve);
            // Why the two decisions stay off, right under them; its room is
            // kept so that nothing moves when it goes.
            m_commentRule = W::secondary(
                ZeltoConnectedServeDiscountError(ZeltoConnectedServeDiscountError::Case::needsDecisionReason).description(),
                sheet);
            m_commentRule->setObjectName(QStringLiteral("zelto-connected-discount-comment-rule"));
            m_commentRule->setWordWrap(true);
            QSizePolicy kept = m_commentRule->sizePolicy();
            kept.setRetainSizeWhenHidden(true);
            m_commentRule->setSizePolicy(kept);
            buttons->addWidget(m_rejectDecision);
            buttons->addWidget(m_approve);
            connect(m_rejectDecision, &QPushButton::clicked, m_model,
                    [this] { m_model->decide(ZeltoConnectedServeDiscountDecision::rejected); });
            connect(m_approve, &QPushButton::clicked, m_model,
                    [this] { m_model->decide(ZeltoConnectedServeDiscountDecision::approved); });
            // The reason first, where the decision starts, then the buttons
            // under it as they lie ("Volver" was made before it).
            QWidget::setTabOrder(m_comment, back);
            QWidget::setTabOrder(back, m_rejectDecision);
            QWidget::setTabOrder(m_rejectDecision, m_approve);
            ZeltoTabOrder::openOn(m_comment);
        }
        column->addLayout(buttons);
        // Present just for a review. It is added after the button row, which places it below the
        // buttons although it was created earlier.
        if (m_commentRule)
            column->addWidget(m_commentRule);
        m_actionProgress = progress(sheet);
        column->addWidget(m_actionProgress);
        // Handles the user closing the sheet by Escape or its close button. The comparison
        // separates that case from a sheet being replaced above, where m_actionSheet no longer
        // points to it.
        connect(sheet, &QDialog::rejected, m_model, [this, sheet] {
            if (m_actionSheet == sheet)
                m_model->dismissAction();
        });
        // open() shows the sheet as window-modal and returns at once, unlike exec(), so the states
        // below are applied to the new sheet in this same pass.
        sheet->open();
    }
    // Without a sheet the widget pointers may be stale, so nothing after this line may run.
    if (!m_actionSheet)
        return;
    for (QPushButton* button : std::as_const(m_actionButtons))
        button->setEnabled(!state.writing);
    if (m_comment) {
        m_comment->setReadOnly(state.writing);
        m_comment->setEnabled(!state.writing);
    }
    // Both decisions need a valid comment, approval as much as rejection. With an invalid comment
    // and no write running, the two buttons are off and the rule shows; once the comment is valid
    // they come on and the rule goes; during the write they are off again, with the progress bar
    // in place of an explanation.
    for (QPushButton* decision : {m_approve, m_rejectDecision})
        if (decision)
            decision->setEnabled(!state.writing && m_model->validComment());
    if (m_commentRule)
        m_commentRule->setVisible(!state.writing && !m_model->validComment());
    m_actionProgress->setVisible(state.writing);
}
