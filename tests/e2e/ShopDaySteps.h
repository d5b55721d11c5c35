#pragma once

#include <cstdint>

#include <QApplication>
#include <QString>
#include <QWidget>

#include "e2e/ProgramDriver.h"

class ZeltoMacMigrationView;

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
// A discount of `amount` on the order, within the operator's allowance.
void applyDiscount(const QString& amount, const QString& reason);
// A discount of `amount` on the order, asked of a manager ("Solicitar
// autorización") because it is over the operator's own allowance:
// "discount-requested AMOUNT". The sheet is closed again.
void requestDiscount(const QString& amount, const QString& reason);
// The approvals inbox until the operator's own request reads "Autorizado".
void awaitApproval();
// As a manager: the approvals inbox until a request waits, approved with
// `comment`: "discount-approved ID".
void approveRequest(const QString& comment);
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
