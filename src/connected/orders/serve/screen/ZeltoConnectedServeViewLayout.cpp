// How the table screen lays out and shows its state: the list of tables,
// the chosen account with its split, and the pre-check's amounts.
#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "connected/orders/serve/screen/ZeltoConnectedServeDiscountPanel.h"
#include "connected/orders/serve/screen/ZeltoConnectedServePrecheckPDF.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeViewParts.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCustomers.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoProgressRing.h"

using View = ZeltoConnectedServeView;
using ZeltoConnectedServeViewParts::button;
using ZeltoConnectedServeViewParts::guestTitle;
using ZeltoConnectedServeViewParts::kModes;
using ZeltoConnectedServeViewParts::label;
using ZeltoConnectedServeViewParts::ModeRow;

namespace {

// The small turning ring of a wait inside the account panel.
ZeltoProgressRing* smallRing(const QString& name, QWidget* parent)
{
    auto* ring = new ZeltoProgressRing(parent);
    ring->setObjectName(name);
    ring->setFixedSize(18, 18);
    return ring;
}

// Takes the widgets out at once, so that nothing finds them any more, and
// deletes them once the event that may have come from one of them is over.
void clearLayout(QLayout* layout)
{
    // takeAt(0) moves the remaining items up, so the loop ends with the null of an empty layout. A
    // nested layout has no widget() and would be deleted while its widgets stayed on the page, so
    // the layouts cleared here hold only widgets and stretches.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Without a parent a widget becomes a window of its own, so it is hidden before it is
            // detached.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands over the item, and deleting it leaves the widget alone. A stretch has no
        // widget and ends here.
        delete item;
    }
}

}  // namespace

// MARK: Layout

QWidget* View::amountRow(const QString& title, const QString& value, QWidget* parent, const QString& name)
{
    // The title takes all the spare width and the amount keeps the width of its text, so a narrow
    // panel squeezes the title and not the figures. That width is measured once, from the value
    // given here; a changed amount gets a new row instead of a new text.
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

// Draws the whole screen from m_state: first the page of the stack, then the list, then the
// account. It can be called after any change, since the parts that must survive a redraw decide
// for themselves whether to be made again.
void View::render()
{
    // The approval panel, made while the result is drawn, writes its grant
    // at once: that write is drawn on the next turn.
    if (m_rendering) {
        // The pointer is checked when the queued call runs, because the dialog may be gone by
        // then.
        QMetaObject::invokeMethod(this, [self = QPointer<View>(this)] {
            if (self)
                self->render();
        }, Qt::QueuedConnection);
        return;
    }
    // Nothing between here and the reset at the end may return early: with the flag left set, each
    // later render would only queue another one and the screen would stay as it is.
    m_rendering = true;
    const bool busy = working();
    m_refresh->setEnabled(!m_state.loading && !busy && !m_state.polling);
    // The small sign of a refresh is for a list that is already on screen; a first load has its
    // own page.
    m_refreshing->setVisible(m_state.refreshing && !m_state.loading);
    m_close->setEnabled(!m_state.preparingDocument);
    // The order decides what wins: loading hides an old error, and an error hides accounts that
    // are still held. Accounts that are absent or not enabled both end on the disabled page.
    if (m_state.loading) {
        m_content->setCurrentWidget(m_loading);
    } else if (m_state.listError) {
        m_failureText->setText(*m_state.listError);
        m_content->setCurrentWidget(m_failure);
    } else if (m_state.accounts && m_state.accounts->enabled) {
        // This page is chosen by its place, so it has to stay the fourth one added to the stack.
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

// Follows the panel's own width, not the dialog's. The event is only watched and still goes on to
// QDialog.
bool View::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::Resize)
        arrange();
    return QDialog::eventFilter(watched, event);
}

void View::arrange()
{
    // A width of 524 is compact and 525 is regular. Most resizes stay on one side of the limit and
    // return here, without touching the layouts.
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

// Lays the mode tiles in one row, or in two columns when compact. It runs both when the width
// class changes and right after the tiles are made, so it must cope with tiles that already sit in
// the grid and with none at all: an account without itemized rounds has no tiles.
void View::placeTiles()
{
    if (!m_modeTiles || !m_modes || m_modes->buttons().isEmpty())
        return;
    auto* grid = static_cast<QGridLayout*>(m_modeTiles->layout());
    const QList<QAbstractButton*> tiles = m_modes->buttons();
    for (QAbstractButton* tile : tiles)
        grid->removeWidget(tile);
    // With five tiles the regular panel uses columns 0 to 4 of one row. Compact, the tile at index
    // 4 goes to row 4 / 2 = 2, column 4 % 2 = 0.
    const int columns = m_compact ? 2 : int(tiles.size());
    // Clears the stretch left by the other arrangement, including the column just past the last
    // tile. With five tiles the regular layout stretches column 5; left in place, it would share
    // the free width with column 2 once the panel is compact.
    for (int column = 0; column <= int(tiles.size()); ++column)
        grid->setColumnStretch(column, 0);
    for (qsizetype at = 0; at < tiles.size(); ++at)
        grid->addWidget(tiles[at], int(at) / columns, int(at) % columns);
    // The tiles keep their width; what is left goes to the empty column.
    grid->setColumnStretch(columns, 1);
    grid->setSpacing(m_compact ? 6 : 8);
}

// Turns the row of result buttons into a column on a narrow panel. The cast relies on renderResult
// giving this widget a QBoxLayout before it calls here.
void View::placeActions()
{
    if (!m_actions)
        return;
    auto* row = static_cast<QBoxLayout*>(m_actions->layout());
    row->setDirection(m_compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    row->setSpacing(m_compact ? 6 : 8);
}

// Builds the texts and ids of the filtered tables first, then compares them with what the list
// already shows. The two lists run in step: the id at an index belongs to the row at that index.
void View::renderList()
{
    const std::vector<ZeltoServeAccount> shown = filteredAccounts();
    QStringList rows;
    QStringList ids;
    for (const ZeltoServeAccount& account : shown) {
        QString detail;
        // A pending terminal payment replaces the count of rounds, and the amount is left out too,
        // so such a row never shows a balance.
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
        // Both are compared because two tables can read the same: a row that now stands for
        // another account must get the new id even if its text did not change.
        m_listedRows = rows;
        m_listedIDs = ids;
        m_list->clear();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Given the list as parent, the item adds itself at the end. The id it carries is what
            // the selection below is matched by.
            auto* item = new QListWidgetItem(rows[i], m_list);
            item->setData(Qt::UserRole, ids[i]);
            // Spoken as shown, its lines one after the other.
            item->setData(Qt::AccessibleTextRole, QString(rows[i]).replace(u'\n', QStringLiteral(", ")));
        }
    }
    // Set again on each redraw, since clearing the list also loses its selection. With no selected
    // id, or one that the search filters out, no row matches and none is marked.
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setSelected(m_list->item(i)->data(Qt::UserRole).toString() == m_state.selectedID);
    m_list->setEnabled(!working());
    m_list->setVisible(!shown.empty());
    m_listEmpty->setVisible(shown.empty());
    // An empty list means no open tables only when nothing is being searched for.
    m_listEmpty->setText(m_state.query.isEmpty() ? QStringLiteral("Sin mesas abiertas") : QStringLiteral("Sin resultados"));
}

// Works in two stages. The controls are built when the account's key changes; after that, each
// redraw only sets their values, visibility and enabled state from m_state. A control that depends
// on something outside the key must therefore be updated in the second stage.
void View::renderAccount()
{
    const std::optional<ZeltoServeAccount> account = selectedAccount();
    if (!account) {
        // Forgets the key, so that choosing the same account again, even at the same revision,
        // builds its controls anew.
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
    // The key joins id, revision and whether amounts are supported, for example "A#7#1". The last
    // part is there because the amount tile is made or left out during the build, so a change of
    // that ability needs a new build.
    if (key != m_shownAccount) {
        m_shownAccount = key;
        clearLayout(m_accountLayout);
        // The old result widget has just been taken out with the rest. While this is null
        // renderResult returns at once, which is what happens for an account that gets no
        // pre-check controls.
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
        // A missing discount and one of zero cents both give no row.
        if (account->tableDiscountCents.value_or(0) >= 1)
            m_accountLayout->addWidget(
                amountRow(QStringLiteral("Descuento de la mesa"), money(*account->tableDiscountCents), page));
        m_accountLayout->addWidget(amountRow(QStringLiteral("Comandas entregadas"),
                                             QStringLiteral("%1 de %2").arg(QString::number(account->deliveredRoundCount()),
                                                                           QString::number(account->rounds.size())),
                                             page));
        // A pending terminal payment is told first and keeps the note about older rounds from
        // showing beside it.
        if (account->hasPendingTerminal()) {
            m_accountLayout->addWidget(label(QStringLiteral("Hay un cobro en terminal pendiente de verificar."), page));
            if (account->terminalOrderDocumentId && m_inputs.onOpenOrder) {
                auto* open = button(QStringLiteral("Ver pedido de terminal"),
                                    QStringLiteral("zelto-connected-serve-terminal-order"), page);
                // Copied, because the handler runs long after the local account is gone.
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
            // The amount column holds each line's amount, so that the lines
            // add up to what the table consumed.
            for (const auto& line : round.lines) {
                // Three units at 4500 cents show 13500 cents. A line without a price keeps its
                // text but gets no amount, rather than a zero.
                const QString text = QString::number(line.quantity) + QStringLiteral(" × ") + line.name;
                m_accountLayout->addWidget(line.unitPriceCents
                                               ? amountRow(text, money(*line.unitPriceCents * line.quantity), page)
                                               : label(text, page));
            }
        }

        // True only when products can be loaded and a quote can be made here. It opens the
        // customer choice, equal shares, parts of a unit, and the pre-check of an account that can
        // only be settled whole.
        const bool local = m_inputs.loadProducts && m_inputs.quoteServe;
        // Cleared before the test, so that an account without a pre-check leaves it null and the
        // second stage below returns early.
        m_controls = nullptr;
        if (account->canPreview() || (account->canPrepareLegacyFull() && local)) {
            m_controls = new QWidget(page);
            auto* controls = new QVBoxLayout(m_controls);
            controls->setContentsMargins(0, 0, 0, 0);
            controls->addWidget(label(QStringLiteral("Precuenta"), m_controls));
            m_customer = nullptr;
            if (m_inputs.searchCustomers && local) {
                m_customer = button(QString(), QStringLiteral("zelto-connected-serve-customer"), m_controls);
                connect(m_customer, &QPushButton::clicked, this, [this] {
                    // open() returns at once, so the dialog has to outlive this handler: it lives
                    // on the heap and deletes itself when closed.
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
            modes->setAccessibleName(QStringLiteral("Calcular por"));
            auto* modeRow = new QGridLayout(modes);
            modeRow->setContentsMargins(0, 0, 0, 0);
            m_modeTiles = modes;
            m_modes = new QButtonGroup(modes);
            // Without itemized rounds the group stays empty, and the mode can't be changed from
            // this row.
            if (account->hasItemizedRounds())
                for (const ModeRow& row : kModes) {
                    if (row.mode == Mode::equalShares && !local)
                        continue;
                    if (row.mode == Mode::amount && !(m_state.accounts && m_state.accounts->supportsAmount()))
                        continue;
                    auto* tile = button(QString::fromUtf8(row.title),
                                        QStringLiteral("zelto-connected-serve-mode-") + QString::fromLatin1(row.name), modes);
                    tile->setCheckable(true);
                    // The mode's number is the button's id. The click handler turns the id back
                    // into a mode, and the redraw finds the tile to check by it.
                    m_modes->addButton(tile, int(row.mode));
                }
            // Only now, with the tiles in the group, is there something to place; before that the
            // call would return without doing anything.
            placeTiles();
            connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
                // The handlers of these controls all work this way: copy the options, change one
                // value and hand the whole set to setOptions, so a change always passes through
                // one place.
                Options next = m_state.options;
                next.mode = Mode(id);
                setOptions(next);
            });
            controls->addWidget(modes);
            m_guest = new QComboBox(m_controls);
            m_guest->setObjectName(QStringLiteral("zelto-connected-serve-guest"));
            ZeltoAccessibility::label(m_guest, QStringLiteral("Comensal"));
            // The set sorts the seats and drops repeats, and a unit without a seat counts as 0.
            // Units at seats 2, none, 2 and 1 give the entries 0, 1, 2.
            std::set<int64_t> seats;
            for (const auto& unit : account->deliveredUnits())
                seats.insert(unit.seat.value_or(0));
            for (const int64_t seat : seats)
                m_guest->addItem(guestTitle(seat), QVariant::fromValue<qlonglong>(seat));
            // activated comes only from the user's choice, not from the setCurrentIndex of a
            // redraw, so drawing does not change the options again.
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
                    // A ticked unit starts at 1, its whole balance, and n stands for one of n
                    // parts. Unticking erases the entry, so ticking again goes back to 1 whatever
                    // part was chosen before.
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
                    ZeltoAccessibility::label(share, QStringLiteral("Parte de ") + unit.name);
                    share->addItem(QStringLiteral("Todo el saldo"), 1);
                    // The item's data is the number of parts itself, so the handler and the redraw
                    // need no conversion from the index.
                    for (int n = 2; n <= 12; ++n)
                        share->addItem(QStringLiteral("1 de %1 partes del saldo").arg(QString::number(n)), n);
                    connect(share, &QComboBox::activated, this, [this, id, share](int index) {
                        Options next = m_state.options;
                        // Only a ticked unit has an entry; without this test, choosing a part
                        // could add a unit that is not ticked.
                        if (next.unitParts.count(id)) {
                            next.unitParts[id] = share->itemData(index).toInt();
                            setOptions(next);
                        }
                    });
                    units->addWidget(share);
                }
            }
            controls->addWidget(m_units);
            // A field's spoken name is its row's title unless the row's
            // title speaks of something else than the number typed.
            const auto field = [&](const QString& title, const QString& name, QString Options::*member,
                                   const QString& spoken = {}) {
                // Title and field share one widget, so the redraw can hide both through the
                // field's parent.
                auto* row = new QWidget(m_controls);
                auto* layout = new QHBoxLayout(row);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(label(title, row), 1);
                // The text is read from the options only here. Later redraws don't write it back,
                // which keeps the cursor where it is; textEdited carries each keystroke the other
                // way.
                auto* edit = new QLineEdit(m_state.options.*member, row);
                edit->setObjectName(name);
                edit->setAccessibleName(spoken.isEmpty() ? title : spoken);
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
                            &Options::parts, QStringLiteral("Número de partes"));
            m_amount = field(QStringLiteral("Importe"), QStringLiteral("zelto-connected-serve-amount"), &Options::amount);
            m_tip = field(QStringLiteral("Propina opcional"), QStringLiteral("zelto-connected-serve-tip"), &Options::tip);
            // Stays null when the rounds are not itemized or the account's discount is locked. A
            // missing lock value counts as not locked.
            m_discount = nullptr;
            if (account->hasItemizedRounds() && !account->discountLocked.value_or(false))
                m_discount = field(QStringLiteral("Descuento opcional"), QStringLiteral("zelto-connected-serve-discount"),
                                   &Options::discount);
            m_pendingRounds = ZeltoOperationWidgets::symbolNotice(
                QStringLiteral("Entrega las comandas pendientes para calcular la cuenta completa."), QStringLiteral("clock"),
                m_controls);
            m_pendingRounds->setObjectName(QStringLiteral("zelto-connected-serve-pending-rounds"));
            controls->addWidget(m_pendingRounds);
            auto* ask = new QHBoxLayout();
            ask->setSpacing(12);
            m_precheck = button(QStringLiteral("Calcular precuenta"), QStringLiteral("zelto-connected-serve-precheck"),
                                m_controls);
            connect(m_precheck, &QPushButton::clicked, this, &View::requestPreview);
            ask->addWidget(m_precheck);
            m_precheckProgress = smallRing(QStringLiteral("zelto-connected-serve-precheck-progress"), m_controls);
            ask->addWidget(m_precheckProgress);
            ask->addStretch();
            controls->addLayout(ask);
            m_error = label(QString(), m_controls, QStringLiteral("zelto-connected-serve-precheck-error"));
            m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
            controls->addWidget(m_error);
            m_accountLayout->addWidget(m_controls);
            // Made beside the controls and not inside them, so disabling the controls during work
            // leaves the result's buttons to their own rules. It exists even before there is a
            // pre-check; renderResult hides it until then.
            m_result = new QWidget(page);
            m_result->setObjectName(QStringLiteral("zelto-connected-serve-precheck-result"));
            // The layout installs itself on its parent, and renderResult takes it from there.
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
    // From here on everything runs on each redraw, whether or not the controls were just made.
    if (!m_controls)
        return;
    const Options& options = m_state.options;
    m_controls->setEnabled(!working());
    if (m_customer)
        m_customer->setText(QStringLiteral("Cliente fiscal: ")
                            + (options.customer ? options.customer->name : QStringLiteral("Público general")));
    if (QAbstractButton* tile = m_modes->button(int(options.mode)))
        tile->setChecked(true);
    // If guest 3 is chosen but the list holds only 0 and 1, the first entry, 0, takes its place,
    // so the options name the guest that the box shows. This is done only in guest mode; elsewhere
    // the stored guest is left as it is.
    const int guest = m_guest->findData(QVariant::fromValue<qlonglong>(options.selectedGuest));
    if (options.mode == Mode::guest && guest < 0 && m_guest->count() > 0 && options.selectedGuest != m_guest->itemData(0).toLongLong()) {
        m_state.options.selectedGuest = m_guest->itemData(0).toLongLong();
    }
    // A guest that is not found gives -1, which is raised to the first entry.
    m_guest->setCurrentIndex(std::max(0, m_guest->findData(QVariant::fromValue<qlonglong>(m_state.options.selectedGuest))));
    m_guest->setVisible(options.mode == Mode::guest);
    m_units->setVisible(options.mode == Mode::items);
    for (QCheckBox* check : m_units->findChildren<QCheckBox*>()) {
        // The unit's id is what follows the prefix in the object name, so the name given at build
        // time and this prefix must stay the same.
        const QString id = check->objectName().mid(QStringLiteral("zelto-connected-serve-unit-").size());
        // toggled also fires when code sets the box. Unblocked, this line would call setOptions in
        // the middle of the redraw.
        const QSignalBlocker quiet(check);
        check->setChecked(options.unitParts.count(id));
        // Found only when parts of a unit can be quoted here; otherwise the unit has just its
        // check box.
        if (auto* share = m_units->findChild<QComboBox*>(QStringLiteral("zelto-connected-serve-unit-share-") + id)) {
            share->setVisible(options.unitParts.count(id));
            const auto found = options.unitParts.find(id);
            // A value of 4 sits at index 3. An unticked unit, or a number of parts the list does
            // not offer, shows the first entry, the whole balance.
            share->setCurrentIndex(std::max(0, share->findData(int(found == options.unitParts.end() ? 1 : found->second))));
        }
    }
    m_parts->parentWidget()->setVisible(options.mode == Mode::equalShares);
    m_amount->parentWidget()->setVisible(options.mode == Mode::amount);
    const bool undelivered = account->deliveredRoundCount() < int64_t(account->rounds.size());
    m_pendingRounds->setVisible(options.mode == Mode::full && undelivered);
    // With 2 of 3 rounds delivered the full account can't be asked for, though the other modes
    // can. The items mode needs at least one ticked unit. The typed numbers are not checked here.
    m_precheck->setEnabled(!((options.mode == Mode::full && undelivered) || (options.mode == Mode::items && options.unitParts.empty())));
    m_precheckProgress->setVisible(m_state.previewJob.has_value());
    m_error->setText(m_state.previewError.value_or(QString()));
    m_error->setVisible(m_state.previewError.has_value());
    renderResult();
}

// Draws the current pre-check anew on each redraw: its lines, totals and buttons are thrown away
// and made again. Only the approval panel is carried over, as long as its identity stays the same.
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
    // Must come before clearLayout, which would otherwise delete the panel together with the rows.
    if (m_discountPanel)
        layout->removeWidget(m_discountPanel);
    // Covers a new pre-check with another identity as well as one that needs no approval any more,
    // for which the wanted identity is empty.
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
    // A copy, because the button handlers keep it: they act on the pre-check that was on screen
    // when they were made, even if the state has moved on.
    const ZeltoConnectedServePrepared prepared = *m_state.preview;
    const ZeltoServePrecheck& precheck = prepared.precheck;
    // Taken from the options the pre-check was asked with, as the mode chosen now may already be
    // another one.
    const bool byAmount = m_state.previewOptions && m_state.previewOptions->mode == Mode::amount;
    for (const auto& line : precheck.lines)
        layout->addWidget(amountRow(ZeltoConnectedServePrecheckPDF::lineText(line, byAmount), money(line.totalCents), m_result));
    layout->addWidget(amountRow(QStringLiteral("Subtotal"), money(precheck.subtotalCents), m_result));
    layout->addWidget(amountRow(QStringLiteral("Impuestos"), money(precheck.taxCents), m_result));
    if (precheck.discountCents >= 1)
        layout->addWidget(amountRow(QStringLiteral("Descuento aplicado al consumo"), money(precheck.discountCents), m_result));
    if (precheck.tipCents >= 1)
        layout->addWidget(amountRow(QStringLiteral("Propina"), money(precheck.tipCents), m_result));
    layout->addWidget(amountRow(QStringLiteral("Total de la precuenta"), money(precheck.totalCents), m_result,
                                QStringLiteral("zelto-connected-serve-precheck-total")));
    // A balance of zero is shown too; the row is left out only when the pre-check gives no
    // balance.
    if (precheck.remainingCents)
        layout->addWidget(amountRow(QStringLiteral("Saldo después de esta parte"), money(*precheck.remainingCents), m_result));
    if (precheck.discountRequiresApproval && m_inputs.discountClient) {
        if (!m_discountPanel) {
            // The panel reads and writes the grant through m_state and keeps no link to the view
            // beyond this pointer. If it writes while being constructed, m_discountPanel is still
            // null; the flag in render then keeps a nested redraw from making a second panel.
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
    // The layout has to be on the widget before placeActions, which reads it and sets direction
    // and spacing for the current width.
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight, actions);
    placeActions();
    row->setContentsMargins(0, 0, 0, 0);
    const QPointer<View> self(this);
    auto* pdf = button(QStringLiteral("Ver PDF"), QStringLiteral("zelto-connected-serve-precheck-pdf"), actions);
    connect(pdf, &QPushButton::clicked, this, [self, prepared] { preparePDF(self, prepared); });
    row->addWidget(pdf);
    // The ticket button is offered only with a printer whose route is not the system's. It stays
    // visible but disabled while an approval is lacking or the printer is busy.
    if (m_inputs.receiptActions && m_printer && m_printer->configuration().route != ZeltoPrinterConfiguration::Route::system) {
        auto* print = button(QStringLiteral("Imprimir ticket"), QStringLiteral("zelto-connected-serve-precheck-thermal"), actions);
        print->setEnabled(hasRequiredApproval(prepared) && !m_printer->isBusy());
        connect(print, &QPushButton::clicked, this, [self, prepared] {
            if (!self)
                return;
            // Asks first when the last attempt may already have put a ticket on paper, even if its
            // outcome was not a plain success.
            if (self->m_state.ticketOutcome && self->m_state.ticketOutcome->mayHavePrinted) {
                // The question is the box's own text: a window title may not show.
                QMessageBox ask(QMessageBox::Question, QStringLiteral("¿Imprimir otra precuenta?"),
                                QStringLiteral("¿Imprimir otra precuenta?"), QMessageBox::Cancel, self);
                ask.setInformativeText(QStringLiteral("Revisa el papel y la cola antes de volver a enviar la precuenta."));
                ask.setObjectName(QStringLiteral("zelto-connected-serve-reprint"));
                QPushButton* again = ask.addButton(QStringLiteral("Imprimir otra copia"), QMessageBox::AcceptRole);
                ask.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
                ask.exec();
                // exec() runs its own event loop, so meanwhile the view may have closed or the
                // pre-check may have been dropped. Any answer but the explicit button, including
                // closing the box, prints nothing.
                if (!self || ask.clickedButton() != again || !self->m_state.preview)
                    return;
                // Prints the pre-check held now and not the captured one, since it may have been
                // replaced while the question was open.
                printPrecheck(self, *self->m_state.preview);
                return;
            }
            printPrecheck(self, prepared);
        });
        row->addWidget(print);
    }
    // Its place is kept while hidden, so that "Cobrar en Zelto" stays put.
    // The ring itself is silent: its holder carries the spoken label.
    auto* preparing = new QWidget(actions);
    preparing->setObjectName(QStringLiteral("zelto-connected-serve-precheck-preparing"));
    ZeltoAccessibility::label(preparing, QStringLiteral("Preparando precuenta"));
    auto* holder = new QHBoxLayout(preparing);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(smallRing(QString(), preparing));
    QSizePolicy kept = preparing->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    preparing->setSizePolicy(kept);
    preparing->setVisible(m_state.preparingDocument);
    row->addWidget(preparing);
    // Without a checkout account any account may go on to payment. With one set, say A, a
    // pre-check of account B gets no button, and neither does one whose approval is still lacking.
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
    // Shown now, not on the next turn of the event loop: a ticket or PDF
    // made at once would be over before its ring appeared.
    actions->show();
    if (m_state.ticketOutcome)
        layout->addWidget(label(m_state.ticketOutcome->message, m_result,
                                QStringLiteral("zelto-connected-serve-precheck-thermal-outcome")));
}
