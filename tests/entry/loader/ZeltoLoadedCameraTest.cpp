// The program's camera as the program links it: through the camera module,
// opened when a camera is first asked for.

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "domain/ZeltoError.h"
#include "entry/ZeltoCameraSystem.h"
#include "support/ModuleFolder.h"

namespace {

const QString kUnavailable = QString::fromUtf8(ZeltoCameraSystem::kUnavailable);

}  // namespace

TEST(ZeltoLoadedCamera, WithoutItsModuleTheCameraSaysSoInSpanish)
{
    // The folders come from a shared list, and in each of them the camera must fail in the same
    // way: a null camera, the alert and the refusal.
    for (const BrokenModuleFolder& c : BrokenModuleFolder::all()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(c.makeIn(folder, ZeltoCameraSystem::kModuleFile));
        // Built before find() and kept as a named local, so that it lives until the end of this
        // pass.
        const ModuleFolder modules(folder.path());
        EXPECT_EQ(ZeltoCameraSystem::find(), nullptr);

        QWidget host;
        host.show();
        bool scanned = false;
        QDialog* sheet = ZeltoCameraSystem::scannerSheet([&](const QString&) { scanned = true; },
                                                         ZeltoCameraDevices::system(), &host);
        // Once closed the sheet is Qt's to delete, so neither it nor the alert is touched after
        // the click.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        // The caller gets a QDialog either way; the cast tells the alert from a scanner sheet.
        auto* alert = qobject_cast<QMessageBox*>(sheet);
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->text(), kUnavailable);
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Escanear con cámara"));
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("Aceptar"));
        alert->buttons().front()->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(scanned);
        EXPECT_TRUE(host.isVisible());

        // The frames of the system's camera are asked for only by a sheet
        // the module made; asked for anyway, they are refused in Spanish.
        try {
            ZeltoCameraDevices::system().source();
            ADD_FAILURE() << "a camera was opened without its module";
        } catch (const ZeltoError& error) {
            EXPECT_EQ(error.description(), kUnavailable);
        }
    }
}

TEST(ZeltoLoadedCamera, TheBuiltModuleMakesTheScannerSheet)
{
    const ModuleFolder modules(ModuleFolder::built());
    const ZeltoCameraSystem* camera = ZeltoCameraSystem::find();
    ASSERT_NE(camera, nullptr);
    QWidget host;
    QDialog* sheet = ZeltoCameraSystem::scannerSheet([](const QString&) {}, ZeltoCameraDevices::system(), &host);
    // The class is compared by its meta-object name, as no header that declares it is included
    // here.
    EXPECT_STREQ(sheet->metaObject()->className(), "ZeltoCameraScanner");
    // This sheet is never opened or closed, so it is deleted by hand, before the host that is its
    // parent.
    delete sheet;
}
