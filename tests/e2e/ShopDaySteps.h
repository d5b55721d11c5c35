#pragma once

#include <cstdint>

#include <QApplication>
#include <QString>
#include <QWidget>

#include "e2e/ProgramDriver.h"

// The register's steps the shop's day takes again and again, shared by the
// day's files: reaching the catalog, filling and charging the order, the
// receipt as the sheet shows it.
namespace ShopDaySteps {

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
// The folio of the recorded sale, once the service's read-back named it.
QString receiptFolio();
// "Cobrar"; in cash `received` typed, else the card on the terminal.
void charge(const QString& received);
// The receipt the sheet shows once the sale is recorded, told as
// "sale FOLIO METHOD TOTAL CHANGE OWED"; then "Nueva venta".
void tellReceipt(const QString& method);

}  // namespace ShopDaySteps
