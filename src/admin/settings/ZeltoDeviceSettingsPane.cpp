/*
 * Builds the device page: appearance choices that are stored as soon as they are clicked, reader
 * tests, the update pane and the installed version. refreshCamera() alone writes the camera's
 * state into the rows; it runs at construction, when the camera source reports a change, when the
 * application becomes active and when a sheet finishes. The test and shortcut buttons open their
 * dialogs through present(), one at a time. A code scanned by camera is just stored by the sheet's
 * callback and appears with the next refreshCamera(), at the latest when the sheet finishes.
 */
#include "admin/settings/ZeltoDeviceSettingsPane.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "admin/updates/screen/ZeltoMacUpdatePane.h"
#include "entry/ZeltoCameraSystem.h"
#include "platform/ZeltoAppInfo.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogDensity.h"
#include "ui/ZeltoCatalogLayoutPicker.h"
#include "ui/ZeltoKeyNames.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"

#ifndef ZELTO_BUILD_NUMBER
// Keeps the code compiling when the build defines no number of its own.
#define ZELTO_BUILD_NUMBER ""
#endif

namespace {

using Permission = ZeltoCameraStatusSource::Permission;

// A row of exclusive segments named `name`, the one at `checked` on;
// `chosen` runs with the index the person picks.
QWidget* segmented(const QString& name, const QStringList& labels, int checked, std::function<void(int)> chosen)
{
    // Has no parent yet; the form layout that receives the row gives it one.
    auto* row = new QWidget;
    ZeltoAccessibility::identify(row, name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A button group is exclusive by default, so turning one segment on turns the others off. As a
    // child of the row it dies with it and can be found again with findChild().
    auto* group = new QButtonGroup(row);
    for (int index = 0; index < labels.size(); ++index) {
        auto* segment = new QPushButton(labels[index], row);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setChecked(index == checked);
        // The id is the label's position, which is what `chosen` receives. Without an explicit id
        // the group would hand out negative ones.
        group->addButton(segment, index);
        layout->addWidget(segment);
    }
    // idClicked comes from clicks and not from setChecked(), so code can move the selection
    // without running `chosen`.
    QObject::connect(group, &QButtonGroup::idClicked, row, std::move(chosen));
    return row;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    label->setAccessibleName(text);
    return label;
}

QLabel* codeValue(QWidget* parent)
{
    auto* value = new QLabel(parent);
    value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Selectable, so that a code can be copied out.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return value;
}

QString permissionText(Permission permission)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // enumerator. `unconfirmed` leaves the switch and takes the last return.
    switch (permission) {
    case Permission::allowed:
        return QStringLiteral("Permitido");
    case Permission::denied:
        return QStringLiteral("Sin permiso");
    case Permission::restricted:
        return QStringLiteral("Restringido");
    case Permission::notDetermined:
        return QStringLiteral("Pendiente de autorización");
    case Permission::unconfirmed:
        break;
    }
    return QStringLiteral("Sin confirmar");
}

// The shortcuts sheet: the keys this program binds, as its keyboards name
// them.
class ShortcutsSheet final : public QDialog {
public:
    explicit ShortcutsSheet(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("zelto-device-shortcuts"));
        setWindowTitle(QStringLiteral("Atajos de teclado"));
        setFixedSize(420, 375);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(14);
        column->addWidget(heading(QStringLiteral("Atajos de teclado"), this));
        auto* keys = new QGroupBox(this);
        auto* rows = new QFormLayout(keys);
        // This table binds nothing, it is only shown: when a shortcut changes where it is bound,
        // change it here as well.
        const std::pair<const char*, QKeySequence> shortcuts[] = {
            {"Buscar productos", QKeySequence(Qt::CTRL | Qt::Key_F)},
            {"Pausar la orden", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
            {"Abrir cobro", QKeySequence(Qt::CTRL | Qt::Key_Return)},
            {"Confirmar código escaneado", QKeySequence(Qt::Key_Return)},
            {"Abrir Ajustes", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
            {"Cerrar ventana", QKeySequence(Qt::CTRL | Qt::Key_W)},
            {"Cancelar diálogo", QKeySequence(Qt::Key_Escape)},
        };
        for (const auto& [label, key] : shortcuts) {
            auto* value = new QLabel(ZeltoKeyNames::of(key), keys);
            value->setObjectName(QStringLiteral("zelto-device-shortcut-key"));
            // The labels are plain char strings with accented letters, so they are decoded as
            // UTF-8; read as Latin-1, the "ó" of "código" would come out as two characters.
            rows->addRow(QString::fromUtf8(label), value);
        }
        column->addWidget(keys, 1);
        auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
        ZeltoAccessibility::identify(close, QStringLiteral("zelto-device-shortcuts-close"), QStringLiteral("Cerrar"));
        close->setAutoDefault(false);
        // Ends in the dialog's finished signal, as Escape does, and present() cleans up from
        // there.
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        column->addWidget(close, 0, Qt::AlignRight);
    }
};

// The USB reader test: a field that takes what the reader types, and the
// last code it confirmed. It keeps nothing once closed.
class USBScannerDiagnostic final : public QDialog {
public:
    explicit USBScannerDiagnostic(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("zelto-device-usb"));
        setWindowTitle(QStringLiteral("Probar lector USB"));
        setFixedWidth(420);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(22, 22, 22, 22);
        column->setSpacing(14);
        column->addWidget(heading(QStringLiteral("Probar lector USB"), this));
        auto* hint = new QLabel(
            QStringLiteral("Escanea un código con el campo activo. El lector puede enviar Intro para confirmar la lectura."),
            this);
        hint->setWordWrap(true);
        hint->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(hint);
        m_input = new QLineEdit(this);
        ZeltoAccessibility::identify(m_input, QStringLiteral("zelto-device-usb-input"),
                                     QStringLiteral("Código del lector"));
        m_input->setPlaceholderText(QStringLiteral("Código del lector"));
        column->addWidget(m_input);
        m_reading = new QGroupBox(this);
        ZeltoAccessibility::identify(m_reading, QStringLiteral("zelto-device-usb-reading"));
        auto* readingRow = new QFormLayout(m_reading);
        m_readingValue = codeValue(m_reading);
        m_readingValue->setObjectName(QStringLiteral("zelto-device-usb-reading-value"));
        readingRow->addRow(QStringLiteral("Código recibido"), m_readingValue);
        // The reading's place is kept while empty, so the buttons below it
        // stay where they are when the first code arrives.
        QSizePolicy keep = m_reading->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        m_reading->setSizePolicy(keep);
        m_reading->hide();
        column->addWidget(m_reading);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
        ZeltoAccessibility::identify(close, QStringLiteral("zelto-device-usb-close"), QStringLiteral("Cerrar"));
        m_check = new QPushButton(QStringLiteral("Comprobar"), this);
        ZeltoAccessibility::identify(m_check, QStringLiteral("zelto-device-usb-check"), QStringLiteral("Comprobar"));
        ZeltoRegisterStyle::makeProminent(m_check);
        // Return belongs to the field (a reader's terminator), never to a
        // button of the sheet.
        for (QPushButton* button : {close, m_check})
            button->setAutoDefault(false);
        buttons->addWidget(close);
        buttons->addWidget(m_check);
        column->addLayout(buttons);
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        connect(m_check, &QPushButton::clicked, this, &USBScannerDiagnostic::checkReading);
        // A reader that ends with Return and a person who clicks the button take the same path, so
        // both readings are treated alike.
        connect(m_input, &QLineEdit::returnPressed, this, &USBScannerDiagnostic::checkReading);
        // Runs for typed text and for the clear() in checkReading() too, so the button goes off
        // again after each reading.
        connect(m_input, &QLineEdit::textChanged, this, [this] { m_check->setEnabled(!code().isEmpty()); });
        // textChanged has not fired yet for the empty field, so the first state is set by hand.
        m_check->setEnabled(false);
        m_input->setFocus();
    }

private:
    // Used both for the button's state and for the reading, so the two agree on what is blank: "
    // 7501 " gives "7501", and three spaces give an empty text.
    QString code() const { return m_input->text().trimmed(); }

    void checkReading()
    {
        // Taken before the field is cleared below, which would lose it.
        const QString read = code();
        // Any text counts, however long and however fast it came; blanks do not.
        if (read.isEmpty())
            return;
        m_readingValue->setText(read);
        m_reading->show();
        // Without this the next scan would be appended to the last: "7501" and then "7502" would
        // read "75017502".
        m_input->clear();
        // A click on the button takes the focus away from the field, and a reader types into
        // whatever has the focus.
        m_input->setFocus();
    }

    // These have no initial value: the constructor sets all four before a signal can reach
    // checkReading(). The dialog owns them through Qt's parent chain.
    QLineEdit* m_input;
    QGroupBox* m_reading;
    QLabel* m_readingValue;
    QPushButton* m_check;
};

}  // namespace

ZeltoDeviceSettingsPane::ZeltoDeviceSettingsPane(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("zelto-device-settings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Makes the form follow the viewport's width, which matters because there is no horizontal
    // scroll bar to reach anything cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* form = new QWidget;
    form->setAutoFillBackground(false);
    scroll->setWidget(form);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* appearance = new QGroupBox(QStringLiteral("Apariencia"), form);
    auto* looks = new QFormLayout(appearance);
    QStringList themes;
    int theme = 0;
    const ZeltoAppearance current = m_inputs.appearance ? m_inputs.appearance() : ZeltoAppearance::system;
    for (const ZeltoAppearance each : ZeltoAppearances::allCases) {
        // The size before appending is the position this case will get: if the third case is
        // current, two labels are already in and the index is 2. With no match the first segment
        // stays on.
        if (each == current)
            theme = int(themes.size());
        // A string_view need not end in a null character, so its length is passed along.
        const std::string_view raw = rawValue(each);
        themes << QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    }
    // The labels follow the order of allCases, so the clicked index picks the right case from that
    // same array. Keep both in one order.
    looks->addRow(QStringLiteral("Tema"), segmented(QStringLiteral("zelto-settings-theme"), themes, theme, [this](int index) {
                      if (m_inputs.setAppearance)
                          m_inputs.setAppearance(ZeltoAppearances::allCases[size_t(index)]);
                  }));
    QStringList densities;
    for (const ZeltoCatalogDensity each : ZeltoCatalogDensities::allCases)
        densities << ZeltoCatalogDensities::label(each);
    // The enumerator's number serves as the segment's index, so the enumerators must be numbered
    // in the order of allCases. Without settings the first segment is on and clicks store nothing.
    const int density = m_inputs.settings
                            ? int(ZeltoCatalogDensities::stored(*m_inputs.settings, m_inputs.uiTesting))
                            : 0;
    looks->addRow(QStringLiteral("Densidad del catálogo"),
                  segmented(QStringLiteral("zelto-settings-density"), densities, density, [this](int index) {
                      if (m_inputs.settings)
                          ZeltoCatalogDensities::store(*m_inputs.settings, m_inputs.uiTesting,
                                                       ZeltoCatalogDensities::allCases[size_t(index)]);
                  }));
    // Without settings the grid counts as chosen. Segment 0 is "Tarjetas" and segment 1 "Lista",
    // so a click on "Lista" passes 1 and stores false.
    const bool grid = !m_inputs.settings || ZeltoCatalogLayoutPicker::storedUseGrid(*m_inputs.settings, m_inputs.uiTesting);
    QWidget* layout = segmented(QStringLiteral("zelto-settings-layout"), {QStringLiteral("Tarjetas"), QStringLiteral("Lista")},
                                grid ? 0 : 1, [this](int index) {
                                    if (m_inputs.settings)
                                        ZeltoCatalogLayoutPicker::storeUseGrid(*m_inputs.settings, m_inputs.uiTesting,
                                                                               index == 0);
                                });
    looks->addRow(QStringLiteral("Vista del catálogo"), layout);
    // A register's own picker changes the same stored choice: the pane
    // shows what is stored.
    if (m_inputs.settings)
        ZeltoCatalogLayoutPicker::watch(layout, [this, layout] {
            // The settings need no null test here, since the watch is set up only when they exist.
            const bool stored = ZeltoCatalogLayoutPicker::storedUseGrid(*m_inputs.settings, m_inputs.uiTesting);
            // setChecked() does not emit idClicked, so showing the stored choice does not store it
            // again and set off another round.
            layout->findChild<QButtonGroup*>()->button(stored ? 0 : 1)->setChecked(true);
        });
    auto* shortcuts = new QPushButton(QStringLiteral("Ver atajos de teclado"), appearance);
    ZeltoAccessibility::identify(shortcuts, QStringLiteral("zelto-device-shortcuts-open"),
                                 QStringLiteral("Ver atajos de teclado"));
    shortcuts->setAutoDefault(false);
    connect(shortcuts, &QPushButton::clicked, this, &ZeltoDeviceSettingsPane::openShortcuts);
    looks->addRow(shortcuts);
    column->addWidget(appearance);

    auto* devices = new QGroupBox(QStringLiteral("Dispositivos"), form);
    // Kept as a member because refreshCamera() hides whole rows through it, each label together
    // with its field.
    m_devices = new QFormLayout(devices);
    auto* usb = new QPushButton(QStringLiteral("Probar lector USB"), devices);
    ZeltoAccessibility::identify(usb, QStringLiteral("zelto-device-test-usb"), QStringLiteral("Probar lector USB"));
    usb->setAutoDefault(false);
    connect(usb, &QPushButton::clicked, this, &ZeltoDeviceSettingsPane::openUSBTest);
    m_devices->addRow(QStringLiteral("Lector USB / teclado"), usb);
    m_permissionValue = new QLabel(devices);
    m_permissionValue->setObjectName(QStringLiteral("zelto-device-camera-permission"));
    m_devices->addRow(QStringLiteral("Permiso de cámara"), m_permissionValue);
    m_cameraTest = new QPushButton(QStringLiteral("Probar lector con cámara"), devices);
    ZeltoAccessibility::identify(m_cameraTest, QStringLiteral("zelto-device-test-camera"),
                                 QStringLiteral("Probar lector con cámara"));
    m_cameraTest->setAutoDefault(false);
    connect(m_cameraTest, &QPushButton::clicked, this, &ZeltoDeviceSettingsPane::openCameraTest);
    m_devices->addRow(m_cameraTest);
    m_readingValue = codeValue(devices);
    ZeltoAccessibility::identify(m_readingValue, QStringLiteral("zelto-device-camera-reading"));
    m_devices->addRow(QStringLiteral("Código leído con cámara"), m_readingValue);
    m_noCamera = new QLabel(QStringLiteral("Sin cámara disponible"), devices);
    m_noCamera->setObjectName(QStringLiteral("zelto-device-no-camera"));
    m_devices->addRow(QStringLiteral("Cámara"), m_noCamera);
    column->addWidget(devices);

    // Works on a copy, so m_inputs keeps what the caller gave. The pane's own settings are used
    // only when the updates came without any.
    ZeltoMacUpdateModel::Inputs updates = m_inputs.updates;
    if (!updates.settings)
        updates.settings = m_inputs.settings;
    column->addWidget(new ZeltoMacUpdatePane(std::move(updates), form));

    auto* version = new QGroupBox(QStringLiteral("Versión instalada"), form);
    auto* versions = new QFormLayout(version);
    auto* shortVersion = new QLabel(shownVersion(QString::fromLatin1(ZeltoAppInfo::kShortVersion)), version);
    shortVersion->setObjectName(QStringLiteral("zelto-device-version"));
    versions->addRow(QStringLiteral("Zelto para Linux"), shortVersion);
    auto* build = new QLabel(buildNumber(), version);
    build->setObjectName(QStringLiteral("zelto-device-build"));
    versions->addRow(QStringLiteral("Compilación"), build);
    column->addWidget(version);
    column->addStretch(1);

    // Without a camera source the page still works: refreshCamera() then shows that no camera is
    // available.
    if (m_inputs.camera)
        connect(m_inputs.camera, &ZeltoCameraStatusSource::changed, this, &ZeltoDeviceSettingsPane::refreshCamera);
    // The person may have changed the device's permissions meanwhile.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshCamera();
    });
    // Sets the first state, so the four camera rows must already be in the form.
    refreshCamera();
}

QString ZeltoDeviceSettingsPane::shownVersion(const QString& version)
{
    // An empty version shows a dash, so its row is not left blank.
    return version.isEmpty() ? QStringLiteral("—") : version;
}

QString ZeltoDeviceSettingsPane::buildNumber()
{
    return shownVersion(QString::fromLatin1(ZELTO_BUILD_NUMBER));
}

void ZeltoDeviceSettingsPane::refreshCamera()
{
    // A missing source counts as no camera with an unconfirmed permission.
    m_cameraAvailable = m_inputs.camera && m_inputs.camera->available();
    m_permission = m_inputs.camera ? m_inputs.camera->permission() : Permission::unconfirmed;
    // Losing the camera drops the last code, so it does not come back when a camera is plugged in
    // again.
    if (!m_cameraAvailable)
        m_cameraReading.reset();
    m_permissionValue->setText(permissionText(m_permission));
    // With a camera the permission and test rows show, and the reading row joins them once there
    // is a code. Without one, the "Sin cámara disponible" row takes the place of all three.
    m_devices->setRowVisible(m_permissionValue, m_cameraAvailable);
    m_devices->setRowVisible(m_cameraTest, m_cameraAvailable);
    m_devices->setRowVisible(m_readingValue, m_cameraAvailable && m_cameraReading.has_value());
    m_readingValue->setText(m_cameraReading.value_or(QString()));
    m_devices->setRowVisible(m_noCamera, !m_cameraAvailable);
}

void ZeltoDeviceSettingsPane::present(QDialog* sheet)
{
    // One sheet at a time; however it closes, the camera is looked at again.
    m_sheet = sheet;
    // finished is emitted whether the sheet is accepted, rejected or closed, so this one handler
    // covers every way out.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Cleared at once because deleteLater() leaves the sheet alive until the event loop runs
        // again; until then the openers would still see a sheet and refuse.
        m_sheet.clear();
        // Deferred, because the sheet is still emitting the signal that runs this code.
        sheet->deleteLater();
        refreshCamera();
    });
    // Returns at once rather than waiting for the answer, so whatever depends on the outcome
    // belongs in the handler above.
    sheet->open();
}

void ZeltoDeviceSettingsPane::openShortcuts()
{
    // present() does not check for an open sheet itself, so each opener must do it, and before
    // creating a dialog that nobody would show.
    if (!m_sheet)
        present(new ShortcutsSheet(this));
}

void ZeltoDeviceSettingsPane::openUSBTest()
{
    if (!m_sheet)
        present(new USBScannerDiagnostic(this));
}

void ZeltoDeviceSettingsPane::openCameraTest()
{
    if (m_sheet)
        return;
    // Forgets the last code and hides its row before the test starts, so a cancelled test does not
    // leave an old code looking like a new one.
    m_cameraReading.reset();
    refreshCamera();
    // Turns null when the pane is destroyed, so a callback that comes late does not touch a dead
    // pane.
    const QPointer<ZeltoDeviceSettingsPane> self(this);
    // The callback only stores the code. After reading "7501" the sheet finishes, present() runs
    // refreshCamera(), and the row appears with "7501".
    present(ZeltoCameraSystem::scannerSheet(
        [self](const QString& code) {
            if (self)
                self->m_cameraReading = code;
        },
        m_inputs.cameraDevices, this));
}
