#pragma once

#include <cstdint>

#include <QApplication>
#include <QString>
#include <QWidget>

#include "e2e/ProgramDriver.h"

class ZeltoMacMigrationView;
class ZeltoThermalPrinter;

// The steps the days take again and again, shared by the days' files:
// reaching the catalog, filling and charging the order, the receipt as the
// sheet shows it, the settings window, the file panel, the migration sheet.
namespace ShopDaySteps {

// The settings window, on the section `raw` ("catalog", "team" …).
QWidget& settingsSection(const char* raw);
// The file panel the next click opens is answered with `path`, as a person
// picks a file there.
void answerFilePanelWith(const QString& path);
// "Llevar datos a Quembino" in "Datos y respaldo": the migration's sheet.
ZeltoMacMigrationView& migrationSheet();
// Presses `action` of the migration sheet and accepts its confirmation
// `confirm`.
void confirmMigrationStep(const char* action, const char* confirm);

// The first visible widget of type T in any window.
template <class T>
T* shownOfType()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        for (T* found : window->findChildren<T*>())
            if (found->isVisible())
                return found;
    return nullptr;
}

// An amount as the screens print it ("$1,234.50"), in cents; throws
// ProgramDriver::Fault for anything else.
int64_t centsOf(QString shown);
// The register's selling area, settled, with its catalog on screen.
void sellingReady();
// Adds the article `productID` from its catalog tile `times` times.
void add(const QString& productID, int times = 1);
// The catalog's id of the article whose tile is named `name`, once its
// tile shows.
QString productNamed(const QString& name);
// The cash section, once shown.
QWidget& cashSection();
// The cash section's "Abrir turno" with `fund`: "shift-opened EXPECTED".
QString openShift(const QString& fund);
// "Imprimir ticket" on the receipt the sheet shows, until the printer took
// it: "ticket FOLIO".
void printTicket();
// Selects the inventory's row of the article with this SKU.
void selectArticle(const QString& sku);
// The order's discount sheet filled with `amount` off and its reason.
void fillDiscount(const QString& amount, const QString& reason);
// A discount of `amount` on the order, within the operator's allowance.
void applyDiscount(const QString& amount, const QString& reason);
// A discount of `amount` on the order, asked of a manager ("Solicitar
// autorización") because it is over the operator's own allowance:
// "discount-requested AMOUNT". The sheet is closed again.
void requestDiscount(const QString& amount, const QString& reason);
// The order, touched by nobody, until its mark says the discount was
// authorised: "discount-authorised TEXT" (blanks as "_").
void awaitApproval();
// As a manager: the approvals inbox opened again until it opens on a
// request waiting in "Por autorizar" ("approvals-opened pending"); its
// decision refused for a reason of 2 characters, which says its rule
// ("decision-rule shown"), then approved with `comment`: "discount-approved
// ID".
void approveRequest(const QString& comment);
// The receipt printer on the loopback port `port`, a network printer.
void useReceiptPrinter(ZeltoThermalPrinter& printer, uint16_t port);
// The register's shift badge, once read: "shift-badge TITLE" (blanks as "_").
void tellShiftBadge();
// The cash section on the open shift, read anew, with no read or write in
// flight.
void cashSettled();
// Counts the drawer by denominations to the expected cash the section
// shows, declares `deposit` taken to the bank when given, reviews and
// confirms the close: "close EXPECTED COUNTED" (and "deposit AMOUNT").
void confirmClose(const QString& deposit = QString());
// The close's report, from the section or from the history of closes, and
// its ticket printed on the receipt printer: "report 1", "close-ticket
// MESSAGE".
void closeReport();
// The operator the program is signed in as: "operator NAME ROLE".
void tellOperator(const QString& name, const QString& role);
// Names the order's customer: her name searched in the customer popover,
// her row `id` chosen.
void chooseCustomer(const QString& name, const char* id);
// The folio of the recorded sale, once the service's read-back named it.
QString receiptFolio();
// "Cobrar"; in cash `received` typed, else the card on the terminal.
void charge(const QString& received);
// The receipt the sheet shows once the sale is recorded, told as
// "sale FOLIO METHOD TOTAL CHANGE OWED"; then "Nueva venta".
void tellReceipt(const QString& method);

}  // namespace ShopDaySteps
