/*
 * Gathers the order panel's widgets in one struct and declares the helpers that build its labels
 * and buttons and catch refusals. The widget pointers start null and own nothing: the struct
 * deletes no widget, so lifetimes rest with Qt parents and with dialogs that delete themselves on
 * close. Popovers, sheets and confirmations sit in QPointers, which turn null once their widget is
 * destroyed. The recovery code also reads abandonSheet and discardConfirmation as "already open"
 * marks, so a second request returns early.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>

#include "connected/sale/screen/ZeltoConnectedSaleView.h"

// Declaring the names is enough while the struct only points at these classes. A source file that
// calls their methods has to include the full header, as the recovery code does for QMessageBox.
class QCheckBox;
class QMessageBox;
class ZeltoConnectedLineEditor;
class ZeltoConnectedOrderDiscountEditor;
class ZeltoConnectedServeDiscountInbox;

// What the order panel's files share: its widgets and the small makers and
// checks they all use. Only the panel's own .cpp files include it.
// The panel's widgets, made once; render() shows the inputs of the moment in them.
struct ZeltoConnectedSaleView::Parts {
    QLabel* folio = nullptr;
    QLabel* units = nullptr;

    QFrame* counter = nullptr;
    QLabel* counterTitle = nullptr;
    QPushButton* pauseCounter = nullptr;
    QPushButton* leaveCounter = nullptr;

    QPushButton* customer = nullptr;
    QPushButton* serveCustomer = nullptr;
    QPointer<QFrame> customerPopover;

    QWidget* functions = nullptr;
    QPushButton* functionsHeader = nullptr;
    QWidget* entries = nullptr;
    QPushButton* openQuotes = nullptr;
    QPushButton* pause = nullptr;
    QPushButton* held = nullptr;
    QPushButton* note = nullptr;
    QPushButton* quoteOnly = nullptr;
    QPushButton* discount = nullptr;
    QPushButton* approvals = nullptr;
    QCheckBox* stockException = nullptr;
    QPushButton* clear = nullptr;

    QScrollArea* scroll = nullptr;
    QWidget* rowsHost = nullptr;
    QVBoxLayout* rows = nullptr;
    // The map holds plain pointers: erasing an entry does not delete the row widget, and deleting
    // a row leaves its entry dangling until it is erased.
    std::map<QString, ZeltoConnectedSaleCartRow*> rowByID;
    std::vector<QFrame*> dividers;
    int builtRows = 0;
    QWidget* empty = nullptr;

    QWidget* storage = nullptr;
    QLabel* storageMessage = nullptr;
    QPushButton* reload = nullptr;
    QLabel* failure = nullptr;

    QWidget* terminal = nullptr;
    QLabel* terminalTitle = nullptr;
    QWidget* charging = nullptr;
    QWidget* recovery = nullptr;
    QLabel* recoveryMessage = nullptr;
    QPushButton* recover = nullptr;
    QPushButton* discard = nullptr;
    QWidget* pendingWays = nullptr;
    QLabel* pendingFinding = nullptr;
    QLabel* pendingWait = nullptr;
    QPushButton* searchPending = nullptr;
    QPushButton* abandonPending = nullptr;
    QPushButton* endPending = nullptr;
    QPushButton* leaveUnpaid = nullptr;
    QPushButton* viewReceipt = nullptr;
    QWidget* amounts = nullptr;
    QVBoxLayout* amountRows = nullptr;
    bool taxesExpanded = false;
    QWidget* discountMark = nullptr;
    QLabel* discountMarkText = nullptr;
    QLabel* discountMarkFailure = nullptr;
    QPushButton* discountMarkAction = nullptr;
    QWidget* quoted = nullptr;
    QLabel* quotedText = nullptr;
    QPushButton* quotedClear = nullptr;
    QLabel* unavailable = nullptr;
    QPushButton* checkout = nullptr;
    QWidget* quickPayments = nullptr;
    QPushButton* createQuote = nullptr;

    QShortcut* pauseShortcut = nullptr;
    QShortcut* checkoutShortcut = nullptr;

    QPointer<QDialog> checkoutSheet;
    QPointer<QDialog> heldSheet;
    // Unlike heldSheet above, these plain pointers do not reset themselves when their widget is
    // destroyed, so check the sheet's QPointer before relying on what was built for it.
    QLabel* heldFailure = nullptr;
    QVBoxLayout* heldRows = nullptr;
    QLabel* heldNotice = nullptr;
    QPointer<QDialog> noteSheet;
    QLabel* noteFailure = nullptr;
    QPointer<ZeltoConnectedLineEditor> lineEditor;
    QPointer<ZeltoConnectedOrderDiscountEditor> discountSheet;
    QPointer<ZeltoConnectedServeDiscountInbox> approvalsSheet;
    QPointer<QMessageBox> clearConfirmation;
    QPointer<QMessageBox> quotedConfirmation;
    QPointer<QMessageBox> discardConfirmation;
    // Serves both endings that confirmEnding offers, voiding the charge and leaving the order
    // unpaid, so only one of the two can be open at a time.
    QPointer<QDialog> abandonSheet;
};

namespace ZeltoConnectedSaleViewParts {

// A failure line in red, hidden until it has a message.
QLabel* redLine(const QString& identifier, QWidget* parent);
// Visibility follows whether there is a message, not whether it has text: an empty string still
// shows a blank line, and only nullopt hides it.
void showRed(QLabel* line, const std::optional<QString>& message);
// The recovery sheet later finds its confirm button by this identifier as an object name, so a
// changed identifier must be changed in offerConfirmation too.
QPushButton* button(const QString& title, const QString& identifier, QWidget* parent);
// Runs a change and answers its refusal's text, or nothing.
std::optional<QString> attempt(const std::function<void()>& change);

}  // namespace ZeltoConnectedSaleViewParts
