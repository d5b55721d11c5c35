#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "admin/settings/ZeltoCameraStatusSource.h"
#include "admin/updates/ZeltoMacUpdateModel.h"
#include "entry/ZeltoCameraDevices.h"
#include "ui/ZeltoAppearance.h"


class QFormLayout;
class QLabel;
class QPushButton;
class ZeltoSettingsStore;

// "Este equipo": what belongs to this computer rather than to the business
// or the account. The theme, the catalog density and the catalog layout,
// each stored the moment it is chosen and followed at once by every open
// window; the tests of USB and camera code readers; the keyboard shortcuts;
// the installed version. Nothing here talks to the service or depends on
// the mode.
class ZeltoDeviceSettingsPane final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // The program's theme, read and set: setting it stores it and
        // repaints every window.
        std::function<ZeltoAppearance()> appearance;
        std::function<void(ZeltoAppearance)> setAppearance;
        // Where the catalog settings are kept, and whether under the
        // "--ui-testing" keys.
        ZeltoSettingsStore* settings = nullptr;
        bool uiTesting = false;
        // Not owned; outlives the pane.
        ZeltoCameraStatusSource* camera = nullptr;
        // What the camera test's scanner opens.
        ZeltoCameraDevices cameraDevices;
        // The signed updates' section: above all `canOpenInstaller`, the
        // settings window's installer guard. Its settings default to ours.
        ZeltoMacUpdateModel::Inputs updates;
    };

    explicit ZeltoDeviceSettingsPane(Inputs inputs, QWidget* parent = nullptr);

    // The sheet on show over the pane (shortcuts, USB or camera test), or null.
    QDialog* sheet() const { return m_sheet; }
    // "Compilación": the build number this program was built with, or "—".
    static QString buildNumber();
    // A version text as the pane shows it: "—" when there is none.
    static QString shownVersion(const QString& version);

private:
    void refreshCamera();
    void present(QDialog* sheet);
    void openShortcuts();
    void openUSBTest();
    void openCameraTest();

    Inputs m_inputs;
    bool m_cameraAvailable = false;
    ZeltoCameraStatusSource::Permission m_permission = ZeltoCameraStatusSource::Permission::unconfirmed;
    std::optional<QString> m_cameraReading;
    QPointer<QDialog> m_sheet;

    QFormLayout* m_devices = nullptr;
    QLabel* m_permissionValue = nullptr;
    QPushButton* m_cameraTest = nullptr;
    QLabel* m_readingValue = nullptr;
    QLabel* m_noCamera = nullptr;
};
