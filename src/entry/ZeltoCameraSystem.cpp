/*
 * Returns the module's scanner sheet, or a warning dialog in its place when there is no table.
 */
#include "entry/ZeltoCameraSystem.h"

#include <QMessageBox>

QDialog* ZeltoCameraSystem::scannerSheet(OnScan onScan, const ZeltoCameraDevices& devices, QWidget* parent)
{
    // find() is used and not get(), whose exception would leave the host without a dialog.
    if (const ZeltoCameraSystem* camera = find())
        return camera->scanner(std::move(onScan), devices, parent);
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Escanear con cámara"),
                                  QString::fromUtf8(kUnavailable), QMessageBox::Ok, parent);
    alert->setObjectName(QStringLiteral("zelto-camera-unavailable"));
    alert->button(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    return alert;
}
