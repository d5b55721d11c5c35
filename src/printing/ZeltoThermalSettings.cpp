/*
 * Builds the printer settings pane and keeps it in step with its model. The build functions create
 * the rows for every route once; refresh() then writes the model's state into them and hides the
 * rows the current route does not use. Most inputs go through edit(), which copies the draft,
 * changes one member and hands the copy back, while the width fields pass their text straight to
 * the model. Both the model and the printer report changes to refresh(), and m_refreshing keeps
 * the signals raised by its own writes from coming back as edits. Discovery starts when the pane
 * is first shown and again whenever the draft's route changes. The repeat question and the width
 * guide sheet also open from refresh(), as the state calls for them.
 */
#include "printing/ZeltoThermalSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "printing/ZeltoPDFPreview.h"
#include "printing/ZeltoPaperWidthInput.h"
#include "printing/ZeltoPrintingWidgets.h"
#include "printing/ZeltoSystemPrint.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"

namespace {

using Route = ZeltoPrinterConfiguration::Route;
using PrintTest = ZeltoThermalSettingsModel::PrintTest;

// Widths in millimetres offered in the roll picker. Each is a whole or half number, which a double
// holds exactly, so refreshPaper() can look a width up here by plain equality.
constexpr std::array<double, 15> kRollPresets{37, 44, 50, 57, 57.5, 58, 60, 72, 76, 80, 82, 100, 104, 110, 112};
// The same span that Profile::isValid() documents, 1200 to 230400. A stored rate outside this list
// has no row, so its picker shows nothing selected.
constexpr std::array<int64_t, 9> kBaudRates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// One picker row: the title is what the user reads, the value is the item data that handlers read
// back and select() searches for.
struct Option {
    QString title;
    QVariant value;

    bool operator==(const Option&) const = default;
};

// Passes the length explicitly because a string_view need not end in a null character.
QString raw(std::string_view value)
{
    return QString::fromLatin1(value.data(), qsizetype(value.size()));
}

// Selects the row whose value is `current`; none when no row has it.
void select(QComboBox* picker, const QVariant& current)
{
    // findData() gives -1 when nothing matches, and setCurrentIndex(-1) leaves the picker blank. A
    // changed index raises currentIndexChanged just as a user's choice does, so once handlers are
    // connected this belongs inside refresh().
    picker->setCurrentIndex(picker->findData(current));
}

// Puts `options` in the picker (only when they changed, so an open list is
// not disturbed) and selects `current`. Pickers whose choices never change
// get them once and are only selected afterwards.
void setOptions(QComboBox* picker, const std::vector<Option>& options, const QVariant& current)
{
    // The counts are compared first: the loop runs only when they agree, which keeps options[i]
    // within bounds.
    bool same = picker->count() == int(options.size());
    for (int i = 0; same && i < picker->count(); ++i)
        same = picker->itemText(i) == options[size_t(i)].title && picker->itemData(i) == options[size_t(i)].value;
    if (!same) {
        // Clearing and adding the first row both move the current index and raise signals. During
        // building no handler is connected yet; later, m_refreshing makes the handlers ignore
        // them.
        picker->clear();
        for (const Option& option : options)
            picker->addItem(option.title, option.value);
    }
    // Runs even when the rows were left alone, since the current value may have changed by itself.
    select(picker, current);
}

// QLineEdit::setText() moves the cursor to the end and drops the undo history, so equal text is
// not written again. Without the check, a refresh after a keystroke in the middle of an address
// would make the cursor jump.
void setText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

// Leaves a field that already holds the value alone, so a refresh does not rewrite the number
// while it is being typed.
void setValue(QSpinBox* field, int value)
{
    if (field->value() != value)
        field->setValue(value);
}

// Returns an empty picker; the caller adds the rows, and the parent owns it.
QComboBox* picker(const QString& name, QWidget* parent)
{
    auto* result = new QComboBox(parent);
    ZeltoAccessibility::label(result, name);
    return result;
}

// The minimum doubles as the "not set" value at both callers: 0 for the columns and -1 for the
// code page index.
QSpinBox* numberField(int minimum, QWidget* parent)
{
    auto* field = new QSpinBox(parent);
    // The limits are the configuration's to check when it is saved.
    field->setRange(minimum, 99'999);
    field->setGroupSeparatorShown(false);
    return field;
}

// A group that opens and closes under its title, closed at first.
QToolButton* disclosure(const QString& title, QWidget* group, QWidget* parent)
{
    // The toggle only changes the group's visibility, so the caller places both in its own layout.
    // Whoever shows the group by other means must ask isChecked() first, as refreshDestinations()
    // does.
    auto* toggle = new QToolButton(parent);
    toggle->setText(title);
    toggle->setCheckable(true);
    toggle->setChecked(false);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    group->setVisible(false);
    // The group is the context object, so the connection ends if the group is destroyed before the
    // toggle.
    QObject::connect(toggle, &QToolButton::toggled, group, [toggle, group](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        group->setVisible(open);
    });
    return toggle;
}

QString widthText(double width)
{
    return ZeltoPaperWidthInput::display(width);
}

// Used both to fill the picker and to refresh it. The value is the paper's raw name, which the
// picker's handler turns back into the enum with fromRaw().
std::vector<Option> paperOptions()
{
    std::vector<Option> papers;
    for (const ZeltoReceiptPaper paper : kZeltoReceiptPapers)
        papers.push_back({title(paper), raw(rawValue(paper))});
    return papers;
}

}  // namespace

// Hands the model a default-constructed set of lookups; the other constructor lets the caller
// supply them.
ZeltoThermalSettings::ZeltoThermalSettings(ZeltoThermalPrinter& printer, QWidget* parent)
    : ZeltoThermalSettings(printer, {}, parent)
{
}

// The order matters: build() connects fields directly to m_model, so the model must exist first,
// and refresh() writes to widgets that build() creates. The printer is watched as well as the
// model because its busy state and last dispatch are shown here.
ZeltoThermalSettings::ZeltoThermalSettings(ZeltoThermalPrinter& printer, ZeltoThermalSettingsModel::Lookups lookups,
                                           QWidget* parent)
    : QWidget(parent), m_model(new ZeltoThermalSettingsModel(printer, std::move(lookups), this))
{
    setObjectName(QStringLiteral("zelto-printer-settings"));
    build();
    connect(m_model, &ZeltoThermalSettingsModel::changed, this, &ZeltoThermalSettings::refresh);
    connect(&printer, &ZeltoThermalPrinter::changed, this, &ZeltoThermalSettings::refresh);
    refresh();
}

ZeltoThermalSettings::~ZeltoThermalSettings()
{
    // The sheets go first, without answering the model on their way out.
    if (m_guideSheet)
        m_guideSheet->disconnect(this);
    // Disconnecting drops the connections that have this widget as receiver, so no answer reaches
    // the model while the pane is being destroyed.
    if (m_repeatBox)
        m_repeatBox->disconnect(this);
    // Either pointer may be null when no sheet is open; delete then does nothing.
    delete m_guideSheet;
    delete m_repeatBox;
}

// Loads the saved configuration on the first show only. Hiding and showing the pane again keeps
// the draft, including changes that were not saved.
void ZeltoThermalSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loaded)
        return;
    // Also lets refresh() start discovery on a change of route; until this is set it does not, so
    // a pane that was never shown looks for no printers.
    m_loaded = true;
    m_model->loadSavedConfiguration();
    startDiscovery();
}

void ZeltoThermalSettings::startDiscovery()
{
    // The route is noted before discover() runs. If discovery changes the model at once, the
    // nested refresh() finds the same route here and does not start another one.
    m_discoveredRoute = m_model->state().draft.route;
    m_model->discover();
}

// The path by which pickers, check boxes and number fields change the draft. The change works on a
// copy, and the model receives the whole configuration through setDraft(). Widget handlers should
// not keep settings of their own, because the next refresh() overwrites what they show.
void ZeltoThermalSettings::edit(const std::function<void(ZeltoPrinterConfiguration&)>& change)
{
    // setChecked(), setCurrentIndex() and setValue() raise the same signals as the user. Without
    // this return, a refresh would write half-updated widget values back into the draft.
    if (m_refreshing)
        return;
    ZeltoPrinterConfiguration draft = m_model->state().draft;
    change(draft);
    m_model->setDraft(draft);
}

// ---------------------------------------------------------------------------
// Building.

void ZeltoThermalSettings::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Holds the sections apart from the scroll area, so refresh() can disable them while the
    // printer is busy and the pane can still be scrolled.
    m_content = new QWidget(scroll);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(buildConnection());
    column->addWidget(buildPaper());
    column->addWidget(buildProfile());
    column->addWidget(buildActions());
    column->addWidget(buildLastDispatch());
    // Takes up the spare height, so the sections stay together at the top.
    column->addStretch(1);
    scroll->setWidget(m_content);
    outer->addWidget(scroll);
}

// Adds the rows of all routes to a single form. Nothing is hidden here; refreshDestinations()
// picks the visible rows, so a new row needs its own setRowVisible() call there unless it suits
// every route.
QWidget* ZeltoThermalSettings::buildConnection()
{
    auto* section = new QGroupBox(QStringLiteral("Conexión"), m_content);
    m_connection = new QFormLayout(section);

    m_route = picker(QStringLiteral("Modo"), section);
    ZeltoAccessibility::identify(m_route, QStringLiteral("zelto-printer-route"), QStringLiteral("Modo"));
    std::vector<Option> routes;
    for (const Route route : kZeltoPrinterRoutes)
        routes.push_back({title(route), raw(rawValue(route))});
    // Filled before the handler is connected, so this first selection does not count as an edit of
    // the draft.
    setOptions(m_route, routes, raw(rawValue(Route::system)));
    // The item data is the route's raw name. A value that fromRaw() does not recognise leaves the
    // draft as it is.
    connect(m_route, &QComboBox::currentIndexChanged, this, [this] {
        const std::optional<Route> route = fromRaw<Route>(m_route->currentData().toString().toStdString());
        if (route)
            edit([&](ZeltoPrinterConfiguration& draft) { draft.route = *route; });
    });
    m_connection->addRow(QStringLiteral("Modo"), m_route);

    // The system's printers.
    m_defaultPrinter = new QLabel(section);
    m_connection->addRow(QStringLiteral("Predeterminada del sistema"), m_defaultPrinter);
    m_driver = new QLabel(section);
    m_connection->addRow(QStringLiteral("Controlador"), m_driver);
    m_installed = new QLabel(section);
    m_installed->setWordWrap(true);
    m_connection->addRow(QStringLiteral("Instaladas"), m_installed);
    m_systemHint = ZeltoOperationWidgets::secondary(
        QStringLiteral(
            "En el diálogo de impresión del sistema, elige un papel del mismo ancho y conserva la escala en 100%."),
        section);
    m_connection->addRow(m_systemHint);

    // A raw queue.
    m_queue = picker(QStringLiteral("Cola RAW"), section);
    // The first row, "Seleccionar", carries an empty string, so choosing it clears the queue in
    // the draft.
    connect(m_queue, &QComboBox::currentIndexChanged, this, [this] {
        const QString queue = m_queue->currentData().toString();
        edit([&](ZeltoPrinterConfiguration& draft) { draft.queue = queue; });
    });
    m_connection->addRow(QStringLiteral("Cola RAW"), m_queue);
    m_rawHint = ZeltoOperationWidgets::secondary(
        QStringLiteral("Agrega al sistema una cola configurada para datos RAW. Las colas con controlador se usan "
                       "desde Impresión del sistema."),
        section);
    m_connection->addRow(m_rawHint);

    // A USB printer.
    m_usbDevice = picker(QStringLiteral("Impresora USB"), section);
    ZeltoAccessibility::identify(m_usbDevice, QStringLiteral("zelto-printer-usb-device"),
                                 QStringLiteral("Impresora USB"));
    // The draft stores the printer's id, not the title shown, so the selection still matches if
    // the name or location in the title changes.
    connect(m_usbDevice, &QComboBox::currentIndexChanged, this, [this] {
        const QString id = m_usbDevice->currentData().toString();
        edit([&](ZeltoPrinterConfiguration& draft) { draft.usbID = id; });
    });
    m_connection->addRow(QStringLiteral("Impresora USB"), m_usbDevice);

    // A network printer.
    m_host = new QLineEdit(section);
    m_host->setPlaceholderText(QStringLiteral("192.168.1.20"));
    ZeltoAccessibility::identify(m_host, QStringLiteral("zelto-printer-ip"), QStringLiteral("Dirección IP"));
    // textEdited is raised by typing but not by setText(), so writing the host during a refresh
    // does not come back here. The text goes into the draft as typed.
    connect(m_host, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([&](ZeltoPrinterConfiguration& draft) { draft.host = text; }); });
    m_connection->addRow(QStringLiteral("Dirección IP"), m_host);
    m_port = new QLineEdit(section);
    ZeltoAccessibility::identify(m_port, QStringLiteral("zelto-printer-port"), QStringLiteral("Puerto"));
    connect(m_port, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Only a whole number changes the port; anything else is left as typed.
        bool ok = false;
        // Spaces around the number are accepted, so " 9100 " gives 9100, while "91a" leaves the
        // draft's port alone. refreshDestinations() compares by value too: " 9100" may stay in the
        // field for 9100, but an emptied field is filled again from the draft.
        const qlonglong port = text.trimmed().toLongLong(&ok);
        if (ok)
            edit([&](ZeltoPrinterConfiguration& draft) { draft.port = port; });
    });
    m_connection->addRow(QStringLiteral("Puerto"), m_port);

    // A serial port.
    m_serialPort = picker(QStringLiteral("Puerto"), section);
    connect(m_serialPort, &QComboBox::currentIndexChanged, this, [this] {
        const QString id = m_serialPort->currentData().toString();
        edit([&](ZeltoPrinterConfiguration& draft) { draft.serialID = id; });
    });
    m_connection->addRow(QStringLiteral("Puerto serial"), m_serialPort);

    m_refresh = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Actualizar lista"),
                                section);
    ZeltoAccessibility::identify(m_refresh, QStringLiteral("zelto-printer-refresh"), m_refresh->text());
    // In a dialog a push button is an auto-default button unless told otherwise, and Return in a
    // text field could then press it.
    m_refresh->setAutoDefault(false);
    // Calls the model directly: the route has not changed, so m_discoveredRoute needs no update.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model->discover(); });
    m_connection->addRow(m_refresh);

    // The group is built before its toggle because disclosure() hides it and connects to it.
    // Adding it to the form then moves it under this section.
    m_serialGroup = buildSerial();
    m_serialToggle = disclosure(QStringLiteral("Ajustes del puerto"), m_serialGroup, section);
    m_serialToggle->setObjectName(QStringLiteral("zelto-printer-serial-settings"));
    m_connection->addRow(m_serialToggle);
    m_connection->addRow(m_serialGroup);

    m_escPOS = new QCheckBox(QStringLiteral("La impresora acepta tickets ESC/POS"), section);
    // toggled is raised by setChecked() as well as by a click, so this handler relies on the check
    // in edit() during a refresh.
    connect(m_escPOS, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](ZeltoPrinterConfiguration& draft) { draft.escPOSConfirmed = on; }); });
    m_connection->addRow(m_escPOS);
    m_automatic = new QCheckBox(QStringLiteral("Imprimir automáticamente al registrar la venta"), section);
    connect(m_automatic, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](ZeltoPrinterConfiguration& draft) { draft.automaticallyPrintSales = on; }); });
    m_connection->addRow(m_automatic);
    m_discoveryFailure = ZeltoOperationWidgets::failureLabel(section);
    m_discoveryFailure->setObjectName(QStringLiteral("zelto-printer-discovery-failure"));
    m_connection->addRow(m_discoveryFailure);
    return section;
}

// Fills five pickers whose choices never change. They start with nothing selected, as an invalid
// QVariant matches no row, and refreshSerial() makes the first real selection.
QWidget* ZeltoThermalSettings::buildSerial()
{
    auto* group = new QWidget(m_content);
    auto* form = new QFormLayout(group);
    form->setContentsMargins(0, 0, 0, 0);
    // Ties a picker to one member of the draft's serial profile. The handler copies both the
    // pointer and the function, since it outlives this local lambda. A blank picker would read as
    // 0, but that state arises only during building or a refresh, when nothing is written to the
    // draft.
    const auto connectPicker = [this](QComboBox* picker,
                                      const std::function<void(ZeltoPrinterConfiguration&, const QVariant&)>& apply) {
        connect(picker, &QComboBox::currentIndexChanged, this, [this, picker, apply] {
            const QVariant value = picker->currentData();
            edit([&](ZeltoPrinterConfiguration& draft) { apply(draft, value); });
        });
    };
    m_baud = picker(QStringLiteral("Velocidad"), group);
    m_baud->setObjectName(QStringLiteral("zelto-printer-baud-rate"));
    std::vector<Option> rates;
    // Stored as qlonglong, the type refreshSerial() searches with; the data bits and stop bits use
    // the same type.
    for (const int64_t rate : kBaudRates)
        rates.push_back({QString::number(rate), qlonglong(rate)});
    setOptions(m_baud, rates, QVariant());
    connectPicker(m_baud, [](auto& draft, const QVariant& value) { draft.serial.baudRate = value.toLongLong(); });
    form->addRow(QStringLiteral("Velocidad"), m_baud);
    m_dataBits = picker(QStringLiteral("Bits de datos"), group);
    m_dataBits->setObjectName(QStringLiteral("zelto-printer-data-bits"));
    setOptions(m_dataBits, {{QStringLiteral("7"), 7LL}, {QStringLiteral("8"), 8LL}}, QVariant());
    connectPicker(m_dataBits, [](auto& draft, const QVariant& value) { draft.serial.dataBits = value.toLongLong(); });
    form->addRow(QStringLiteral("Bits de datos"), m_dataBits);
    m_stopBits = picker(QStringLiteral("Bits de parada"), group);
    m_stopBits->setObjectName(QStringLiteral("zelto-printer-stop-bits"));
    setOptions(m_stopBits, {{QStringLiteral("1"), 1LL}, {QStringLiteral("2"), 2LL}}, QVariant());
    connectPicker(m_stopBits, [](auto& draft, const QVariant& value) { draft.serial.stopBits = value.toLongLong(); });
    form->addRow(QStringLiteral("Bits de parada"), m_stopBits);
    m_parity = picker(QStringLiteral("Paridad"), group);
    m_parity->setObjectName(QStringLiteral("zelto-printer-parity"));
    setOptions(m_parity,
               {{QStringLiteral("Ninguna"), int(ZeltoThermalSerial::Parity::none)},
                {QStringLiteral("Par"), int(ZeltoThermalSerial::Parity::even)},
                {QStringLiteral("Impar"), int(ZeltoThermalSerial::Parity::odd)}},
               QVariant());
    // The rows hold the enum as an int, and the cast back is valid because the picker offers just
    // the three enumerators.
    connectPicker(m_parity, [](auto& draft, const QVariant& value) {
        draft.serial.parity = ZeltoThermalSerial::Parity(value.toInt());
    });
    form->addRow(QStringLiteral("Paridad"), m_parity);
    m_flow = picker(QStringLiteral("Control de flujo"), group);
    m_flow->setObjectName(QStringLiteral("zelto-printer-flow-control"));
    setOptions(m_flow,
               {{QStringLiteral("Ninguno"), int(ZeltoThermalSerial::FlowControl::none)},
                {QStringLiteral("RTS/CTS"), int(ZeltoThermalSerial::FlowControl::hardware)},
                {QStringLiteral("XON/XOFF"), int(ZeltoThermalSerial::FlowControl::software)}},
               QVariant());
    connectPicker(m_flow, [](auto& draft, const QVariant& value) {
        draft.serial.flowControl = ZeltoThermalSerial::FlowControl(value.toInt());
    });
    form->addRow(QStringLiteral("Control de flujo"), m_flow);
    form->addRow(ZeltoOperationWidgets::secondary(
        QStringLiteral("Empareja los dispositivos Bluetooth en la configuración del sistema antes de actualizar la "
                       "lista."),
        group));
    return group;
}

QWidget* ZeltoThermalSettings::buildPaper()
{
    // Left without a title here, because refreshPaper() names the section according to the route.
    m_paperSection = new QGroupBox(m_content);
    m_paperForm = new QFormLayout(m_paperSection);

    m_paper = picker(QStringLiteral("Papel"), m_paperSection);
    m_paper->setObjectName(QStringLiteral("zelto-printer-paper"));
    setOptions(m_paper, paperOptions(), QVariant());
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this] {
        const std::optional<ZeltoReceiptPaper> paper =
            fromRaw<ZeltoReceiptPaper>(m_paper->currentData().toString().toStdString());
        if (paper)
            edit([&](ZeltoPrinterConfiguration& draft) { draft.paper = *paper; });
    });
    m_paperForm->addRow(QStringLiteral("Papel"), m_paper);

    m_roll = picker(QStringLiteral("Rollo"), m_paperSection);
    m_roll->setObjectName(QStringLiteral("zelto-printer-roll"));
    // Does not go through edit(): the roll width lives in the model as text, shared with the field
    // below. Choosing 57.5 puts its editable text into the model, and the next refresh shows it in
    // both places.
    connect(m_roll, &QComboBox::currentIndexChanged, this, [this] {
        // edit() is not there to stop signals from a refresh, so this handler checks for itself.
        // An index of -1 appears while the picker is being cleared and carries no width.
        if (m_refreshing || m_roll->currentIndex() < 0)
            return;
        m_model->setRollWidthInput(ZeltoPaperWidthInput::editable(m_roll->currentData().toDouble()));
    });
    m_paperForm->addRow(QStringLiteral("Rollo"), m_roll);
    m_rollWidth = new QLineEdit(m_paperSection);
    m_rollWidth->setPlaceholderText(QStringLiteral("57.5"));
    ZeltoAccessibility::identify(m_rollWidth, QStringLiteral("zelto-printer-roll-width"),
                                 QStringLiteral("Ancho del rollo (mm)"));
    // The text goes to the model unparsed, so an unfinished number can stay in the field while it
    // is being typed.
    connect(m_rollWidth, &QLineEdit::textEdited, m_model, &ZeltoThermalSettingsModel::setRollWidthInput);
    m_paperForm->addRow(QStringLiteral("Ancho del rollo (mm)"), m_rollWidth);
    m_printableWidth = new QLineEdit(m_paperSection);
    m_printableWidth->setPlaceholderText(QStringLiteral("Automática"));
    ZeltoAccessibility::identify(m_printableWidth, QStringLiteral("zelto-printer-printable-width"),
                                 QStringLiteral("Área imprimible (mm)"));
    // Kept as text like the roll width. An empty field shows the placeholder "Automática".
    connect(m_printableWidth, &QLineEdit::textEdited, m_model, &ZeltoThermalSettingsModel::setPrintableWidthInput);
    m_paperForm->addRow(QStringLiteral("Área imprimible (mm)"), m_printableWidth);
    m_columns = numberField(0, m_paperSection);
    m_columns->setObjectName(QStringLiteral("zelto-printer-columns"));
    // Zero in the field stands for no value in the draft: 0 stores nullopt and 48 stores 48.
    // refreshPaper() makes the same conversion the other way.
    connect(m_columns, &QSpinBox::valueChanged, this, [this](int value) {
        edit([&](ZeltoPrinterConfiguration& draft) {
            draft.thermal.columns = value == 0 ? std::nullopt : std::optional<int64_t>(value);
        });
    });
    m_paperForm->addRow(QStringLiteral("Columnas (0 para calcular)"), m_columns);
    m_effective = new QLabel(m_paperSection);
    ZeltoAccessibility::identify(m_effective, QStringLiteral("zelto-printer-effective-width"));
    m_paperForm->addRow(QStringLiteral("Medida efectiva"), m_effective);
    m_firmwareNote = ZeltoOperationWidgets::secondary(
        QStringLiteral("La impresora conserva el ancho configurado en su firmware."), m_paperSection);
    m_paperForm->addRow(m_firmwareNote);

    // Both guide buttons share this row. refreshPaper() finds the row through m_previewGuide's
    // parent, so that button must remain a direct child of this widget.
    auto* guides = new QWidget(m_paperSection);
    auto* row = new QHBoxLayout(guides);
    row->setContentsMargins(0, 0, 0, 0);
    m_previewGuide = new QPushButton(QStringLiteral("Ver guía de ancho"), guides);
    ZeltoAccessibility::identify(m_previewGuide, QStringLiteral("zelto-printer-preview-width-guide"),
                                 m_previewGuide->text());
    m_previewGuide->setAutoDefault(false);
    connect(m_previewGuide, &QPushButton::clicked, m_model, &ZeltoThermalSettingsModel::previewWidthGuide);
    row->addWidget(m_previewGuide);
    m_printGuide = new QPushButton(ZeltoThermalSettingsModel::buttonTitle(PrintTest::widthGuide), guides);
    ZeltoAccessibility::identify(m_printGuide, QStringLiteral("zelto-printer-print-width-guide"), m_printGuide->text());
    m_printGuide->setAutoDefault(false);
    connect(m_printGuide, &QPushButton::clicked, this, [this] { m_model->requestTest(PrintTest::widthGuide); });
    row->addWidget(m_printGuide);
    row->addStretch(1);
    m_paperForm->addRow(guides);
    return m_paperSection;
}

// The disclosure alone decides whether the profile rows are open. refreshProfile() hides the
// entire section for the system route but leaves the toggle alone, so an opened profile is still
// open when the user comes back to a thermal route.
QWidget* ZeltoThermalSettings::buildProfile()
{
    m_profileSection = new QGroupBox(m_content);
    auto* column = new QVBoxLayout(m_profileSection);
    m_profileGroup = new QWidget(m_profileSection);
    m_profileToggle = disclosure(QStringLiteral("Perfil ESC/POS"), m_profileGroup, m_profileSection);
    m_profileToggle->setObjectName(QStringLiteral("zelto-printer-profile"));
    column->addWidget(m_profileToggle, 0, Qt::AlignLeft);
    column->addWidget(m_profileGroup);
    m_profileForm = new QFormLayout(m_profileGroup);
    m_profileForm->setContentsMargins(0, 0, 0, 0);

    auto* windows = new QPushButton(QStringLiteral("Aplicar perfil de Zelto Windows"), m_profileGroup);
    ZeltoAccessibility::identify(windows, QStringLiteral("zelto-printer-windows-profile"), windows->text());
    windows->setAutoDefault(false);
    // The profile is changed inside the model; the widgets follow through the refresh that its
    // changed signal brings.
    connect(windows, &QPushButton::clicked, m_model, &ZeltoThermalSettingsModel::applyWindowsProfile);
    m_profileForm->addRow(windows);

    m_codePage = picker(QStringLiteral("Caracteres"), m_profileGroup);
    m_codePage->setObjectName(QStringLiteral("zelto-printer-code-page"));
    std::vector<Option> pages;
    for (const ZeltoThermalProfile::CodePage page : kZeltoThermalCodePages)
        pages.push_back({title(page), raw(rawValue(page))});
    setOptions(m_codePage, pages, QVariant());
    connect(m_codePage, &QComboBox::currentIndexChanged, this, [this] {
        const std::optional<ZeltoThermalProfile::CodePage> page =
            fromRaw<ZeltoThermalProfile::CodePage>(m_codePage->currentData().toString().toStdString());
        if (page)
            edit([&](ZeltoPrinterConfiguration& draft) { draft.thermal.codePage = *page; });
    });
    m_profileForm->addRow(QStringLiteral("Caracteres"), m_codePage);
    m_selectCodePage = new QCheckBox(QStringLiteral("Seleccionar tabla de caracteres"), m_profileGroup);
    connect(m_selectCodePage, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](ZeltoPrinterConfiguration& draft) { draft.thermal.selectCodePage = on; }); });
    m_profileForm->addRow(m_selectCodePage);
    m_manualIndex = new QCheckBox(QStringLiteral("Índice de tabla manual"), m_profileGroup);
    // This box has no setting of its own: it is checked when codePageIndex holds a value. Checking
    // it gives the index a starting number, 2 for cp850 and 19 for any other page, and unchecking
    // removes the index.
    connect(m_manualIndex, &QCheckBox::toggled, this, [this](bool on) {
        edit([&](ZeltoPrinterConfiguration& draft) {
            // The PC850 and PC858 tables of Epson ESC/POS.
            if (on)
                draft.thermal.codePageIndex = draft.thermal.codePage == ZeltoThermalProfile::CodePage::cp850 ? 2 : 19;
            else
                draft.thermal.codePageIndex.reset();
        });
    });
    m_profileForm->addRow(m_manualIndex);
    // Starts at -1 rather than 0 because 0 can be a table index of its own.
    m_codePageIndex = numberField(-1, m_profileGroup);
    m_codePageIndex->setObjectName(QStringLiteral("zelto-printer-code-page-index"));
    // Stepping down to -1 removes the index, so the next refresh unchecks the manual box and hides
    // this row. A value of 0 or more is stored as it is.
    connect(m_codePageIndex, &QSpinBox::valueChanged, this, [this](int value) {
        edit([&](ZeltoPrinterConfiguration& draft) {
            draft.thermal.codePageIndex = value == -1 ? std::nullopt : std::optional<int64_t>(value);
        });
    });
    m_profileForm->addRow(QStringLiteral("Índice de tabla"), m_codePageIndex);
    m_printArea = new QCheckBox(QStringLiteral("Enviar ancho imprimible a la impresora"), m_profileGroup);
    connect(m_printArea, &QCheckBox::toggled, this,
            [this](bool on) { edit([&](ZeltoPrinterConfiguration& draft) { draft.thermal.setPrintArea = on; }); });
    m_profileForm->addRow(m_printArea);
    m_cut = picker(QStringLiteral("Corte"), m_profileGroup);
    m_cut->setObjectName(QStringLiteral("zelto-printer-cut"));
    setOptions(m_cut,
               {{QStringLiteral("Sin corte"), raw(rawValue(ZeltoThermalProfile::Cut::none))},
                {QStringLiteral("Completo"), raw(rawValue(ZeltoThermalProfile::Cut::full))},
                {QStringLiteral("Parcial"), raw(rawValue(ZeltoThermalProfile::Cut::partial))}},
               QVariant());
    // As with the route, the raw name is turned back into the enum, and an unknown one changes
    // nothing.
    connect(m_cut, &QComboBox::currentIndexChanged, this, [this] {
        const std::optional<ZeltoThermalProfile::Cut> cut =
            fromRaw<ZeltoThermalProfile::Cut>(m_cut->currentData().toString().toStdString());
        if (cut)
            edit([&](ZeltoPrinterConfiguration& draft) { draft.thermal.cut = *cut; });
    });
    m_profileForm->addRow(QStringLiteral("Corte"), m_cut);
    m_feed = new QSpinBox(m_profileGroup);
    m_feed->setObjectName(QStringLiteral("zelto-printer-feed"));
    m_feed->setRange(0, 10);
    connect(m_feed, &QSpinBox::valueChanged, this,
            [this](int lines) { edit([&](ZeltoPrinterConfiguration& draft) { draft.thermal.feedLines = lines; }); });
    // The label is kept as a member because refreshProfile() writes the number of lines into it.
    // Its buddy is set by hand, as addRow() does that only for labels it creates from a string.
    m_feedLabel = new QLabel(m_profileGroup);
    m_feedLabel->setBuddy(m_feed);
    m_profileForm->addRow(m_feedLabel, m_feed);
    return m_profileSection;
}

// Creates the buttons without deciding when they can be used; refreshActions() enables them
// according to whether the draft has unsaved changes.
QWidget* ZeltoThermalSettings::buildActions()
{
    auto* section = new QGroupBox(m_content);
    auto* column = new QVBoxLayout(section);
    auto* row = new QHBoxLayout;
    m_check = new QPushButton(QStringLiteral("Comprobar conexión"), section);
    ZeltoAccessibility::identify(m_check, QStringLiteral("thermal-usb-check"), m_check->text());
    m_check->setAutoDefault(false);
    connect(m_check, &QPushButton::clicked, m_model, &ZeltoThermalSettingsModel::verify);
    row->addWidget(m_check);
    m_test = new QPushButton(ZeltoThermalSettingsModel::buttonTitle(PrintTest::sample), section);
    ZeltoAccessibility::identify(m_test, QStringLiteral("thermal-usb-test"), m_test->text());
    m_test->setAutoDefault(false);
    // Only asks for the test. If the model wants the user to confirm a repeat, it sets repeatTest
    // and refresh() shows the question.
    connect(m_test, &QPushButton::clicked, this, [this] { m_model->requestTest(PrintTest::sample); });
    row->addWidget(m_test);
    row->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Guardar"), section);
    ZeltoAccessibility::identify(m_save, QStringLiteral("zelto-printer-save"), m_save->text());
    ZeltoRegisterStyle::makeProminent(m_save);
    connect(m_save, &QPushButton::clicked, m_model, &ZeltoThermalSettingsModel::save);
    row->addWidget(m_save);
    column->addLayout(row);
    // Two separate results: this label shows the state's failure, the one below the outcome, with
    // its message and whether it was accepted.
    m_failure = ZeltoOperationWidgets::failureLabel(section);
    m_failure->setObjectName(QStringLiteral("zelto-printer-failure"));
    column->addWidget(m_failure);
    m_outcome = ZeltoPrintingWidgets::resultLabel(section);
    ZeltoAccessibility::identify(m_outcome, QStringLiteral("thermal-test-result"));
    column->addWidget(m_outcome);
    return section;
}

// Lays out the labels empty. refreshLastDispatch() fills them and hides the section as long as the
// printer has no dispatch to show.
QWidget* ZeltoThermalSettings::buildLastDispatch()
{
    m_lastSection = new QGroupBox(QStringLiteral("Último envío térmico"), m_content);
    m_lastForm = new QFormLayout(m_lastSection);
    m_lastDate = new QLabel(m_lastSection);
    m_lastForm->addRow(QStringLiteral("Fecha"), m_lastDate);
    m_lastRoute = new QLabel(m_lastSection);
    m_lastForm->addRow(QStringLiteral("Conexión"), m_lastRoute);
    m_lastTarget = new QLabel(m_lastSection);
    m_lastForm->addRow(QStringLiteral("Destino"), m_lastTarget);
    m_lastMessage = ZeltoPrintingWidgets::resultLabel(m_lastSection);
    ZeltoAccessibility::identify(m_lastMessage, QStringLiteral("zelto-printer-last-dispatch"));
    m_lastForm->addRow(m_lastMessage);
    return m_lastSection;
}

// ---------------------------------------------------------------------------
// Showing the state.

void ZeltoThermalSettings::refresh()
{
    // Must stay set until the last widget has been written, since each write below can raise a
    // signal that ends in edit().
    m_refreshing = true;
    const ZeltoThermalSettingsModel::State& state = m_model->state();
    // Covers all the sections at once, so no setting can be changed and no test started from the
    // pane while the printer is busy.
    m_content->setEnabled(!m_model->printer().isBusy());
    select(m_route, raw(rawValue(state.draft.route)));
    refreshDestinations();
    refreshPaper();
    refreshProfile();
    refreshSerial();
    refreshActions();
    refreshLastDispatch();
    // Cleared before discovery and the sheets are handled. Those steps may change the model and
    // bring a nested refresh(), which sets and clears the flag itself.
    m_refreshing = false;

    // Each route finds its own destinations, once the pane is shown.
    if (m_loaded && m_discoveredRoute != state.draft.route)
        startDiscovery();
    // One question at a time: while a box is open, further refreshes leave it as it is.
    if (state.repeatTest && !m_repeatBox)
        presentRepeat();
    // Compared by id, so a refresh does not open the same guide again, while a new guide replaces
    // the one on screen.
    if (state.widthGuide && m_shownGuide != state.widthGuide->id)
        presentWidthGuide();
    // The model has dropped the guide while its sheet is still open. The pointer is cleared and
    // the sheet disconnected before close(), otherwise its finished handler would call
    // closeWidthGuide() on a model that already let go. That handler also deletes the sheet, so
    // deleteLater() has to be called here instead.
    if (!state.widthGuide && m_guideSheet) {
        m_shownGuide.reset();
        QDialog* sheet = m_guideSheet;
        m_guideSheet = nullptr;
        sheet->disconnect(this);
        sheet->close();
        sheet->deleteLater();
    }
}

// Writes all destination rows, including those of other routes, and then shows the ones that
// belong to the current route. A change of route therefore needs no other preparation.
void ZeltoThermalSettings::refreshDestinations()
{
    const ZeltoThermalSettingsModel::State& state = m_model->state();
    const ZeltoPrinterConfiguration& draft = state.draft;
    const Route route = draft.route;
    const bool system = route == Route::system;

    QString defaultName;
    QString driver;
    // The printer and its driver are looked up just for the system route, as no other route shows
    // them. The shared print settings are asked first and the system's default printer is the
    // fallback.
    if (system) {
        defaultName = ZeltoSystemPrint::shared().printerName;
        if (defaultName.isEmpty())
            defaultName = ZeltoSystemPrint::defaultPrinterName();
        if (!defaultName.isEmpty())
            driver = ZeltoSystemPrint::printerDriver(defaultName);
    }
    m_defaultPrinter->setText(defaultName);
    m_driver->setText(driver);
    m_installed->setText(state.installed.isEmpty() ? QStringLiteral("Sin impresoras instaladas")
                                                   : state.installed.join(QStringLiteral(", ")));
    // A label without text would leave an empty row, so these two also need something to show.
    m_connection->setRowVisible(m_defaultPrinter, system && !defaultName.isEmpty());
    m_connection->setRowVisible(m_driver, system && !driver.isEmpty());
    m_connection->setRowVisible(m_installed, system);
    m_connection->setRowVisible(m_systemHint, system);

    // A saved queue that is not in the list gets a row of its own, so the choice stays visible and
    // selected. With "B" saved and only "A" found, the rows are "Seleccionar", "Cola guardada · no
    // disponible" and "A", with the second selected. USB printers and serial ports follow the same
    // pattern.
    std::vector<Option> queues{{QStringLiteral("Seleccionar"), QString()}};
    if (!draft.queue.isEmpty() && !state.queues.contains(draft.queue))
        queues.push_back({QStringLiteral("Cola guardada · no disponible"), draft.queue});
    for (const QString& queue : state.queues)
        queues.push_back({queue, queue});
    // An empty queue selects the first row, whose value is the empty string.
    setOptions(m_queue, queues, draft.queue);
    m_connection->setRowVisible(m_queue, route == Route::raw);
    // The hint about adding a queue appears only when none was found.
    m_connection->setRowVisible(m_rawHint, route == Route::raw && state.queues.isEmpty());

    // A configuration with legacyCLA58 set changes just the title of the empty row; its value is
    // still an empty id.
    std::vector<Option> printers{
        {draft.legacyCLA58 ? QStringLiteral("TECH CLA58 configurada anteriormente") : QStringLiteral("Seleccionar"),
         QString()}};
    const bool usbListed = std::any_of(state.usb.begin(), state.usb.end(),
                                       [&](const ZeltoThermalUSB::Printer& printer) { return printer.id == draft.usbID; });
    if (!draft.usbID.isEmpty() && !usbListed)
        printers.push_back({QStringLiteral("Impresora guardada · no disponible"), draft.usbID});
    // The location is part of the title so that two printers with the same name can be told apart.
    for (const ZeltoThermalUSB::Printer& printer : state.usb)
        printers.push_back({printer.name + QStringLiteral(" · ") + printer.location, printer.id});
    setOptions(m_usbDevice, printers, draft.usbID);
    m_connection->setRowVisible(m_usbDevice, route == Route::usb);

    setText(m_host, draft.host);
    // Whole digits, no grouping: 9100.
    if (m_port->text().trimmed().toLongLong() != draft.port || m_port->text().isEmpty())
        setText(m_port, QString::number(draft.port));
    m_connection->setRowVisible(m_host, route == Route::tcp);
    m_connection->setRowVisible(m_port, route == Route::tcp);

    std::vector<Option> ports{{QStringLiteral("Seleccionar"), QString()}};
    const bool portListed = std::any_of(state.serial.begin(), state.serial.end(),
                                        [&](const ZeltoThermalSerial::Port& port) { return port.id == draft.serialID; });
    if (!draft.serialID.isEmpty() && !portListed)
        ports.push_back({QStringLiteral("Puerto guardado · no disponible"), draft.serialID});
    for (const ZeltoThermalSerial::Port& port : state.serial)
        ports.push_back({port.name, port.id});
    setOptions(m_serialPort, ports, draft.serialID);
    m_connection->setRowVisible(m_serialPort, route == Route::serial);
    // A network address is typed by hand, so that route has no list to update.
    m_connection->setRowVisible(m_refresh, route != Route::tcp);
    m_connection->setRowVisible(m_serialToggle, route == Route::serial);
    // Showing the row also shows the group, so the toggle has to be asked. Without it, each
    // refresh on the serial route would open a group the user had closed.
    m_connection->setRowVisible(m_serialGroup, route == Route::serial && m_serialToggle->isChecked());

    m_escPOS->setChecked(draft.escPOSConfirmed);
    m_automatic->setChecked(draft.automaticallyPrintSales);
    m_connection->setRowVisible(m_escPOS, !system);
    m_connection->setRowVisible(m_automatic, !system);
    ZeltoOperationWidgets::showFailure(m_discoveryFailure, state.discoveryFailure.value_or(QString()));
    // The system route does not show a discovery failure, even if the state still holds one.
    m_connection->setRowVisible(m_discoveryFailure, !system && state.discoveryFailure.has_value());
}

void ZeltoThermalSettings::refreshPaper()
{
    const ZeltoThermalSettingsModel::State& state = m_model->state();
    const ZeltoPrinterConfiguration& draft = state.draft;
    const bool system = draft.route == Route::system;
    // The roll width matters on every thermal route, and on the system route when the chosen paper
    // is the thermal one.
    const bool roll = !system || draft.paper == ZeltoReceiptPaper::thermal;
    m_paperSection->setTitle(system ? QStringLiteral("Comprobante") : QStringLiteral("Papel térmico"));
    setOptions(m_paper, paperOptions(), raw(rawValue(draft.paper)));
    m_paperForm->setRowVisible(m_paper, system);

    // The typed text takes precedence over the draft. While it cannot be parsed, the draft's width
    // keeps a row selected in the picker.
    const double rollWidth = ZeltoPaperWidthInput::parse(state.rollWidthInput).value_or(draft.thermal.rollWidthMM);
    std::vector<Option> rolls;
    for (const double preset : kRollPresets)
        rolls.push_back({widthText(preset) + QStringLiteral(" mm"), preset});
    // A width outside the presets is added as a last row, so it can be selected. 57.5 uses its
    // preset row, while 59 adds one marked "Personalizado".
    if (std::find(kRollPresets.begin(), kRollPresets.end(), rollWidth) == kRollPresets.end())
        rolls.push_back({widthText(rollWidth) + QStringLiteral(" mm · Personalizado"), rollWidth});
    setOptions(m_roll, rolls, rollWidth);
    setText(m_rollWidth, state.rollWidthInput);
    setText(m_printableWidth, state.printableWidthInput);
    setValue(m_columns, int(draft.thermal.columns.value_or(0)));

    std::optional<QString> effective;
    // Resolving the typed widths or validating them may throw, which is normal while a number is
    // half typed. The measure is then left empty and its row hidden further down, and no message
    // is shown for it.
    try {
        const ZeltoPrinterConfiguration resolved = m_model->resolvedDraft();
        resolved.thermal.validatePaper();
        QString text = widthText(resolved.thermal.rollWidthMM) + QStringLiteral(" mm de rollo · ") +
                       widthText(resolved.thermal.effectivePrintableWidthMM()) + QStringLiteral(" mm imprimibles");
        // Columns apply to the thermal routes alone, so the system route shows just the two
        // widths.
        if (!system)
            text += QStringLiteral(" · ") + QString::number(resolved.thermal.effectiveColumns()) +
                    QStringLiteral(" columnas");
        effective = text;
    } catch (const std::exception&) {
    }
    m_effective->setText(effective.value_or(QString()));

    m_paperForm->setRowVisible(m_roll, roll);
    m_paperForm->setRowVisible(m_rollWidth, roll);
    m_paperForm->setRowVisible(m_printableWidth, roll);
    m_paperForm->setRowVisible(m_columns, !system);
    m_paperForm->setRowVisible(m_effective, roll && effective.has_value());
    // Shown when the profile does not send the printable width, since the width set in the printer
    // then remains in force.
    m_paperForm->setRowVisible(m_firmwareNote, !system && !draft.thermal.setPrintArea);
    m_paperForm->setRowVisible(m_previewGuide->parentWidget(), roll);
    m_printGuide->setVisible(!system);
    // The test print waits until the draft has no unsaved changes. The preview button has no such
    // condition.
    m_printGuide->setEnabled(!m_model->hasChanges());
}

// Writes the values of hidden rows too, so they are right as soon as a row appears.
void ZeltoThermalSettings::refreshProfile()
{
    const ZeltoThermalProfile& thermal = m_model->state().draft.thermal;
    m_profileSection->setVisible(m_model->state().draft.route != Route::system);
    select(m_codePage, raw(rawValue(thermal.codePage)));
    m_selectCodePage->setChecked(thermal.selectCodePage);
    // The table index is of use only when a table is selected and the page is not plain ASCII;
    // otherwise both index rows are hidden.
    const bool tables = thermal.selectCodePage && thermal.codePage != ZeltoThermalProfile::CodePage::ascii;
    m_manualIndex->setChecked(thermal.codePageIndex.has_value());
    m_profileForm->setRowVisible(m_manualIndex, tables);
    setValue(m_codePageIndex, int(thermal.codePageIndex.value_or(-1)));
    // Needs a stored index as well, so the number field appears only once the manual box is
    // checked.
    m_profileForm->setRowVisible(m_codePageIndex, tables && thermal.codePageIndex.has_value());
    m_printArea->setChecked(thermal.setPrintArea);
    select(m_cut, raw(rawValue(thermal.cut)));
    setValue(m_feed, int(thermal.feedLines));
    m_feedLabel->setText(QStringLiteral("Avance final · ") + QString::number(thermal.feedLines) +
                         QStringLiteral(" líneas"));
}

// Looks each value up with the type its row was stored with. The default rate of 9600 selects the
// fourth row. A stored rate such as 14400 has no row and leaves the picker blank, but the draft
// keeps it, since edit() ignores the signal.
void ZeltoThermalSettings::refreshSerial()
{
    const ZeltoThermalSerial::Profile& serial = m_model->state().draft.serial;
    select(m_baud, qlonglong(serial.baudRate));
    select(m_dataBits, qlonglong(serial.dataBits));
    select(m_stopBits, qlonglong(serial.stopBits));
    select(m_parity, int(serial.parity));
    select(m_flow, int(serial.flowControl));
}

void ZeltoThermalSettings::refreshActions()
{
    const ZeltoThermalSettingsModel::State& state = m_model->state();
    // Checking and testing are offered when there is nothing to save, and saving when there is, so
    // these buttons are never enabled together with "Guardar".
    const bool changes = m_model->hasChanges();
    m_check->setVisible(state.draft.route != Route::system);
    m_check->setEnabled(!changes);
    m_test->setEnabled(!changes);
    m_save->setEnabled(changes);
    ZeltoOperationWidgets::showFailure(m_failure, state.failure.value_or(QString()));
    // Without an outcome the label is given an empty text, so the result of an earlier test does
    // not stay on screen.
    if (state.outcome)
        ZeltoPrintingWidgets::showResult(m_outcome, state.outcome->message, state.outcome->accepted);
    else
        ZeltoPrintingWidgets::showResult(m_outcome, QString(), true);
}

void ZeltoThermalSettings::refreshLastDispatch()
{
    // Read from the printer, not from the model's state. This is one reason the constructor also
    // listens to the printer's changed signal.
    const std::optional<ZeltoThermalPrinter::Dispatch>& dispatch = m_model->printer().lastDispatch();
    m_lastSection->setVisible(dispatch.has_value());
    // The labels may keep the texts of an earlier dispatch, but the section that holds them is
    // hidden by now.
    if (!dispatch)
        return;
    m_lastDate->setText(ZeltoOperationWidgets::dayMonthTime(ZeltoDate::fromDateTime(dispatch->date)));
    m_lastRoute->setText(title(dispatch->route));
    m_lastTarget->setText(dispatch->target);
    m_lastForm->setRowVisible(m_lastTarget, !dispatch->target.isEmpty());
    ZeltoPrintingWidgets::showResult(m_lastMessage, dispatch->message, dispatch->accepted);
}

// ---------------------------------------------------------------------------
// Sheets.

void ZeltoThermalSettings::presentRepeat()
{
    // Requires repeatTest to be set, which refresh() checks before calling. The value is copied
    // out, so it does not depend on the state afterwards.
    const PrintTest test = *m_model->state().repeatTest;
    m_repeatBox = ZeltoPrintingWidgets::askToRepeat(
        this,
        {QStringLiteral("zelto-printer-repeat-test"), QStringLiteral("¿Volver a enviar la prueba?"),
         QStringLiteral("Revisa el papel y la cola antes de repetir el envío."),
         ZeltoThermalSettingsModel::buttonTitle(test), QStringLiteral("zelto-printer-repeat-send")},
        [this](bool send) {
            // Cleared before the model hears the answer. The answer can lead to another refresh(),
            // which opens a new question only when this pointer is null.
            m_repeatBox = nullptr;
            if (send)
                m_model->confirmRepeat();
            else
                m_model->dismissRepeat();
        });
}

void ZeltoThermalSettings::presentWidthGuide()
{
    // Requires widthGuide to be set, as refresh() has checked. The copy also shares the document,
    // so it stays alive here even if the model replaces its guide.
    const ZeltoThermalSettingsModel::WidthGuide guide = *m_model->state().widthGuide;
    // Closes the sheet of an earlier guide without telling the model. Its finished handler would
    // call closeWidthGuide(), which would then act on the new guide.
    if (m_guideSheet) {
        QDialog* old = m_guideSheet;
        m_guideSheet = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    // Noted before the sheet opens, so a refresh in between does not present the same guide a
    // second time.
    m_shownGuide = guide.id;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("zelto-printer-width-guide"));
    sheet->setWindowTitle(QStringLiteral("Guía de ancho"));
    sheet->setWindowModality(Qt::WindowModal);
    // Leaves 410 by 460 for the content: the margin of 20 on each side adds 40 in both directions,
    // giving 450 by 500.
    sheet->setFixedSize(410 + 40, 460 + 40);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->addWidget(ZeltoOperationWidgets::heading(QStringLiteral("Guía de ancho"),
                                                     ZeltoOperationWidgets::TextSize::title2, sheet));
    header->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), sheet);
    close->setObjectName(QStringLiteral("zelto-printer-width-guide-close"));
    // reject() ends in the finished signal, so this button goes through the handler below, as does
    // dismissing the sheet with Escape.
    connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    // The preview receives a plain pointer and the sheet is its parent, so the document has to
    // live at least as long as the sheet.
    auto* preview = new ZeltoPDFPreview(QStringLiteral("Guía de ancho"), guide.document.get(), sheet);
    column->addWidget(preview, 1);
    // The sheet holds the document until it is gone itself, after its preview.
    connect(sheet, &QDialog::finished, sheet, [document = guide.document] { (void)document; });
    // Runs when the user closes the sheet. The paths that close it from code disconnect this
    // handler first and delete the sheet themselves.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // Acts only for the sheet that is still the current one. The members are cleared before
        // the model is told, so a refresh caused by closeWidthGuide() finds no sheet left to
        // close.
        if (m_guideSheet == sheet) {
            m_guideSheet = nullptr;
            m_shownGuide.reset();
            m_model->closeWidthGuide();
        }
        // Deletion waits for the event loop because the sheet is still emitting its signal at this
        // point.
        sheet->deleteLater();
    });
    // Stored once the handlers are connected and before the sheet opens, so refresh() and the
    // destructor can find it from the moment it is on screen.
    m_guideSheet = sheet;
    // open() shows the sheet and returns at once, so refresh() is not held up while the guide is
    // being viewed.
    sheet->open();
}
