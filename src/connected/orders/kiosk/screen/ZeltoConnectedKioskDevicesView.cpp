/*
 * Builds the settings pane once in its constructor and afterwards redraws it from the model's
 * state. Changes reported by the model and each show run a full render, while a coroutine wakes
 * every second to store the time and redraw just the parts that depend on it. Button clicks go
 * straight to the model, which answers through its changed signal. Pairing details and device rows
 * are thrown away and rebuilt on redraw; the other widgets are kept and updated. A cancel token
 * ties the automatic read to the time the pane is visible.
 */
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskDevicesView.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimeZone>
#include <QVBoxLayout>

#include "connected/orders/wire/ZeltoConnectedKioskDeviceWire.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

using ZeltoOperationWidgets::TextSize;
using Device = ZeltoConnectedKioskDevice;

constexpr const char* kRed = "color: #d70015;";

// Reports success by reading the clipboard back and comparing, because QClipboard::setText returns
// nothing.
bool systemClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared first so that an earlier clip with the same text cannot make the comparison below
    // succeed when setText had no effect.
    clipboard->clear();
    clipboard->setText(text);
    return clipboard->text() == text;
}

QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

}  // namespace

// The widgets are created before the changed signal is connected and before the first render,
// since render dereferences them without null checks. The clock is held by reference and must
// outlive the pane.
ZeltoConnectedKioskDevicesView::ZeltoConnectedKioskDevicesView(Inputs inputs, std::unique_ptr<Model> model,
                                                               ZeltoClock& clock, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_model(std::move(model)), m_clock(clock), m_now(clock.now())
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-kiosk-devices"));
    if (!m_inputs.clipboard)
        m_inputs.clipboard = systemClipboard;
    // The model now has two owners, the unique_ptr and the Qt parent. This works because the
    // member is destroyed before the QWidget base deletes its children, and a QObject removes
    // itself from its parent when destroyed, so the model is deleted once.
    m_model->setParent(this);
    auto* stack = new QStackedLayout(this);

    m_placeholder = ZeltoOperationWidgets::emptyState(QStringLiteral("Equipos Zuzud"), QString::fromUtf8(kPlaceholder));
    stack->addWidget(m_placeholder);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is the stack's page, so it is the widget render must switch to, not the
    // content inside it.
    m_form = scroll;
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    scroll->setWidget(content);
    stack->addWidget(scroll);

    // The management section.
    auto* management = new QGroupBox(QStringLiteral("Equipos Zuzud"), content);
    auto* rows = new QVBoxLayout(management);
    rows->setSpacing(8);
    rows->addWidget(ZeltoOperationWidgets::textRow(QStringLiteral("Sucursal"), m_inputs.context.branch.name, management));
    // Without a register in the scope the row is left out for good: the scope is read here and not
    // again by render.
    if (m_inputs.scope.registerID)
        rows->addWidget(ZeltoOperationWidgets::textRow(QStringLiteral("Caja de vinculación"),
                                                       registerName(*m_inputs.scope.registerID), management));
    // The caption and the value share a container of their own so that render can hide both
    // through m_capacity's parent.
    auto* capacityRow = new QWidget(management);
    auto* capacityLine = new QHBoxLayout(capacityRow);
    capacityLine->setContentsMargins(0, 0, 0, 0);
    capacityLine->addWidget(ZeltoOperationWidgets::label(QStringLiteral("Capacidad"), TextSize::body, false, capacityRow));
    capacityLine->addStretch(1);
    m_capacity = ZeltoOperationWidgets::label(QString(), TextSize::body, false, capacityRow);
    ZeltoAccessibility::identify(m_capacity, QStringLiteral("zelto-kiosk-device-capacity"));
    capacityLine->addWidget(m_capacity);
    rows->addWidget(capacityRow);
    m_noRoom = wrapped(ZeltoOperationWidgets::secondary(
        QStringLiteral("No hay lugares disponibles. Desvincula un equipo o solicita más capacidad."), management));
    m_noRoom->setObjectName(QStringLiteral("zelto-kiosk-device-no-room"));
    rows->addWidget(m_noRoom);

    auto* buttons = new QHBoxLayout;
    m_pair = new QPushButton(management);
    m_pair->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("plus")));
    ZeltoAccessibility::identify(m_pair, QStringLiteral("zelto-kiosk-device-pair"));
    // Reads the clock at the click instead of using m_now, which can be about a second old.
    connect(m_pair, &QPushButton::clicked, this, [this] { m_model->createPairing(m_clock.now()); });
    buttons->addWidget(m_pair);
    m_refresh = new QPushButton(QStringLiteral("Actualizar lista"), management);
    m_refresh->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("arrow.clockwise")));
    ZeltoAccessibility::identify(m_refresh, QStringLiteral("zelto-kiosk-device-refresh"));
    // Called without m_shown, so hiding the pane does not cancel a manual refresh through that
    // token.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model->refresh(); });
    buttons->addWidget(m_refresh);
    auto* more = new QPushButton(QStringLiteral("Ampliar capacidad"), management);
    more->setFlat(true);
    ZeltoAccessibility::identify(more, QStringLiteral("zelto-kiosk-device-capacity-more"));
    connect(more, &QPushButton::clicked, this, [this] {
        auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Ampliar capacidad"),
                                      QStringLiteral("Ampliar capacidad"), QMessageBox::NoButton, this);
        alert->setObjectName(QStringLiteral("zelto-kiosk-device-capacity-info"));
        alert->setInformativeText(QStringLiteral(
            "Solicita lugares adicionales para esta sucursal. La capacidad se habilita en tu cuenta una vez autorizada."));
        alert->addButton(QStringLiteral("Entendido"), QMessageBox::RejectRole);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the alert cannot be a stack object; it deletes itself on
        // closing, or goes with the pane, its parent.
        alert->open();
    });
    buttons->addWidget(more);
    buttons->addStretch(1);
    rows->addLayout(buttons);
    // Stays empty until renderTimed puts a pairing box in it, which fixes the box's place between
    // the buttons and the busy line.
    m_pairingBox = new QVBoxLayout;
    rows->addLayout(m_pairingBox);
    m_busy = ZeltoOperationWidgets::secondaryLine(QStringLiteral("Consultando Quembino…"), management);
    rows->addWidget(m_busy);
    m_failure = wrapped(ZeltoOperationWidgets::label(QString(), TextSize::body, false, management));
    m_failure->setStyleSheet(QString::fromLatin1(kRed));
    ZeltoAccessibility::identify(m_failure, QStringLiteral("zelto-kiosk-device-failure"));
    rows->addWidget(m_failure);
    m_notice = wrapped(ZeltoOperationWidgets::secondary(QString(), management));
    ZeltoAccessibility::identify(m_notice, QStringLiteral("zelto-kiosk-device-notice"));
    rows->addWidget(m_notice);
    column->addWidget(management);

    // The device section.
    auto* devices = new QGroupBox(QStringLiteral("Dispositivos de la sucursal"), content);
    m_devicesSection = devices;
    auto* deviceColumn = new QVBoxLayout(devices);
    m_devicesRows = new QVBoxLayout;
    deviceColumn->addLayout(m_devicesRows);
    deviceColumn->addWidget(wrapped(ZeltoOperationWidgets::secondary(
        QStringLiteral("Desvincular conserva los pedidos y libera el lugar. Apagar el equipo mantiene su vínculo. "
                       "Para volver a vincularlo, genera un código nuevo y úsalo en su app Zuzud."),
        devices)));
    column->addWidget(devices);

    // Both factories are optional. Each is called once, here, and the column takes the widget it
    // returns.
    if (m_inputs.recovery)
        column->addWidget(m_inputs.recovery());
    if (m_inputs.remoteRecovery)
        column->addWidget(m_inputs.remoteRecovery());
    column->addStretch(1);
    // The form scrolls rather than squeeze a section below what it needs
    // (its wrapped lines would otherwise be cut once the sections outgrow
    // the window).
    for (int i = 0; i < column->count(); ++i)
        if (QWidget* section = column->itemAt(i)->widget())
            section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    // Connected before the first render, so a later change of the model is not missed.
    connect(m_model.get(), &Model::changed, this, &ZeltoConnectedKioskDevicesView::render);
    render();
    // The returned task is dropped on purpose: a QCoro task starts running at the call and carries
    // on without its handle.
    tick();
}

ZeltoConnectedKioskDevicesView::~ZeltoConnectedKioskDevicesView()
{
    // Gives up the read started by showEvent while the model member still exists.
    m_shown.cancel();
}

void ZeltoConnectedKioskDevicesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Drawn before the read starts, so the pane shows the right page and the state already held
    // while it waits.
    render();
    if (!m_model->canManage())
        return;
    // One read each time the form comes into view, given up when it leaves.
    m_shown = ZeltoCancelToken();
    // The new token is needed because hideEvent cancelled the former one, and a cancelled token
    // would not serve another read.
    m_model->refresh(m_shown);
}

void ZeltoConnectedKioskDevicesView::hideEvent(QHideEvent* event)
{
    m_shown.cancel();
    QWidget::hideEvent(event);
}

// Loops for the life of the pane. The pane may be deleted during the sleep, so the loop keeps a
// QPointer and its own reference to the clock, and touches members only after checking the
// pointer. After deletion it ends at the next wake-up.
QCoro::Task<> ZeltoConnectedKioskDevicesView::tick()
{
    QPointer<ZeltoConnectedKioskDevicesView> self(this);
    ZeltoClock& clock = m_clock;
    for (;;) {
        auto waiting = clock.sleep(std::chrono::seconds(1));
        co_await waiting;
        if (!self)
            co_return;
        self->m_now = clock.now();
        self->renderTimed();
    }
}

// An unresolved pairing request comes first, even before expiry, because the button then asks
// about the same code and creates no other. Expiry includes the exact moment: with expiresAt
// 12:00:00 the title is "Vincular un Zuzud" at 11:59:59 and "Crear otro código" at 12:00:00.
QString ZeltoConnectedKioskDevicesView::pairingTitle(const QDateTime& t) const
{
    const auto& state = m_model->state();
    if (m_model->needsPairingRecovery())
        return QStringLiteral("Consultar el mismo código");
    if (state.pairing && state.pairing->expiresAt <= t)
        return QStringLiteral("Crear otro código");
    return QStringLiteral("Vincular un Zuzud");
}

QString ZeltoConnectedKioskDevicesView::date(const QDateTime& moment) const
{
    return formattedDate(moment, m_inputs.context.tenant.locale, m_inputs.context.tenant.timezone);
}

// Starts from this computer's zone and replaces it only with a name Qt recognises. For instance,
// 18:00 UTC in January with "America/Mexico_City" is written as 12:00, while an unknown name
// leaves the system zone in force.
QString ZeltoConnectedKioskDevicesView::formattedDate(const QDateTime& moment, const std::optional<QString>& locale,
                                                      const std::optional<QString>& timeZone)
{
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (timeZone) {
        const QTimeZone named(timeZone->toUtf8());
        if (named.isValid())
            zone = named;
    }
    // The comparison is exact: "es-MX" with a hyphen does not match and takes the QLocale short
    // format below.
    if (!locale || *locale == QLatin1String("es_MX"))
        return ZeltoOperationWidgets::abbreviatedDateTime(ZeltoDate::fromDateTime(moment), zone);
    return QLocale(*locale).toString(moment.toTimeZone(zone), QLocale::ShortFormat);
}

// Both the id and the branch must match, so a register listed for another branch is shown by its
// id. Falling back to the id keeps the row from being blank.
QString ZeltoConnectedKioskDevicesView::registerName(const QString& id) const
{
    for (const auto& reg : m_inputs.registers)
        if (reg.documentId == id && reg.branchDocumentId == m_inputs.scope.branchID)
            return reg.name;
    return id;
}

QString ZeltoConnectedKioskDevicesView::title(Device::Status status)
{
    switch (status) {
    case Device::Status::active:
        return QStringLiteral("Vinculado");
    case Device::Status::suspendedCapacity:
        return QStringLiteral("Sin lugar disponible");
    case Device::Status::revoked:
        return QStringLiteral("Desvinculado");
    }
    // Reached for a value outside the enumerators. Leaving out a default label lets the compiler
    // warn when a new status has no title.
    return {};
}

// The full pass, run on model changes and on show. Without permission it just switches to the
// placeholder and leaves the hidden form as it was, which is harmless because the next permitted
// render updates it all.
void ZeltoConnectedKioskDevicesView::render()
{
    const bool canManage = m_model->canManage();
    // The cast relies on the constructor having installed a QStackedLayout as this widget's
    // layout.
    static_cast<QStackedLayout*>(layout())->setCurrentWidget(canManage ? m_form : m_placeholder);
    if (!canManage)
        return;
    const auto& state = m_model->state();
    const auto& snapshot = state.snapshot;
    // Hides the whole capacity row, caption included, until a first snapshot gives it numbers.
    m_capacity->parentWidget()->setVisible(snapshot.has_value());
    if (snapshot)
        m_capacity->setText(QStringLiteral("%1 de %2 lugares utilizados")
                                .arg(QString::number(snapshot->capacity.used), QString::number(snapshot->capacity.limit)));
    // Follows the snapshot's own available count instead of subtracting. With used 3, limit 3 and
    // available 0, the row reads "3 de 3 lugares utilizados" and this line appears under it; with
    // no snapshot it stays hidden.
    m_noRoom->setVisible(snapshot && snapshot->capacity.available == 0);
    m_refresh->setEnabled(!state.busy);
    m_busy->setVisible(state.busy);
    m_failure->setText(state.failure.value_or(QString()));
    m_failure->setVisible(state.failure.has_value());
    m_notice->setText(state.notice.value_or(QString()));
    m_notice->setVisible(state.notice.has_value());
    m_devicesSection->setVisible(snapshot.has_value());
    renderDevices();
    renderTimed();
}

// The part that depends on the time, called by tick each second and at the end of render. It works
// from m_now, so the title, the enabled state and the box all agree on one moment.
void ZeltoConnectedKioskDevicesView::renderTimed()
{
    if (!m_model->canManage())
        return;
    const QDateTime t = m_now;
    m_pair->setText(pairingTitle(t));
    m_pair->setEnabled(m_model->canPair(t));
    // The box is replaced even when the pairing is unchanged, because passing the expiry changes
    // its contents. With no pairing the old box goes and none takes its place.
    if (m_pairingDetails)
        ZeltoOperationWidgets::discard(m_pairingDetails);
    if (const auto& pairing = m_model->state().pairing) {
        m_pairingDetails = pairingDetails(*pairing, t);
        m_pairingBox->addWidget(m_pairingDetails);
        // On screen now, so the form's size takes it in with this pass.
        m_pairingDetails->setVisible(true);
    }
}

// Returns a box without a parent; the caller's layout adopts it. An expired code yields a box with
// just the explanation, so neither the code nor the copy button remains on screen.
QWidget* ZeltoConnectedKioskDevicesView::pairingDetails(const ZeltoConnectedKioskPairing& pairing, const QDateTime& t)
{
    auto* box = new QGroupBox;
    box->setObjectName(QStringLiteral("zelto-kiosk-device-pairing"));
    auto* column = new QVBoxLayout(box);
    column->setSpacing(6);
    column->addWidget(ZeltoOperationWidgets::label(QStringLiteral("Código de vinculación"), TextSize::body, true, box));
    // Uses the same inclusive limit as pairingTitle, so the button offers another code in the same
    // pass in which this one disappears.
    if (pairing.expiresAt <= t) {
        column->addWidget(wrapped(ZeltoOperationWidgets::secondary(
            QStringLiteral("Este código venció. Genera otro para vincular el equipo."), box)));
        return box;
    }
    auto* code = ZeltoOperationWidgets::label(pairing.displayCode(), TextSize::title2, true, box);
    code->setFont(ZeltoOperationWidgets::monospaced(code->font()));
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ZeltoAccessibility::identify(code, QStringLiteral("zelto-kiosk-device-pairing-code"));
    column->addWidget(code);
    column->addWidget(wrapped(ZeltoOperationWidgets::secondary(
        QStringLiteral("Vence: %1. Escríbelo en la app Zuzud del equipo.").arg(date(pairing.expiresAt)), box)));
    auto* copy = new QPushButton(QStringLiteral("Copiar código"), box);
    copy->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("doc.on.doc")));
    ZeltoAccessibility::identify(copy, QStringLiteral("zelto-kiosk-device-copy"));
    copy->setEnabled(m_model->canCopy(t));
    // The enabled state was worked out for the time of drawing, so the click passes a fresh
    // reading of the clock and the model can judge the code again.
    connect(copy, &QPushButton::clicked, this, [this] { m_model->copyCode(m_clock.now(), m_inputs.clipboard); });
    column->addWidget(copy, 0, Qt::AlignLeft);
    return box;
}

// Rebuilds the whole list in one container, so a single discard removes the old rows with their
// buttons and connections. Without a snapshot it stops after the removal, and render hides the
// section.
void ZeltoConnectedKioskDevicesView::renderDevices()
{
    if (m_rowsContent)
        ZeltoOperationWidgets::discard(m_rowsContent);
    const auto& snapshot = m_model->state().snapshot;
    if (!snapshot)
        return;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (snapshot->devices.empty())
        column->addWidget(ZeltoOperationWidgets::secondary(QStringLiteral("Todavía no hay equipos vinculados a esta sucursal."), content));
    for (const Device& device : snapshot->devices) {
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("zelto-kiosk-device-") + device.documentId);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(wrapped(ZeltoOperationWidgets::label(device.name, TextSize::body, true, row)));
        texts->addWidget(wrapped(ZeltoOperationWidgets::secondary(
            title(device.status) + QStringLiteral(" · Caja: ") + registerName(device.registerDocumentId), row)));
        QString seen;
        // Three outcomes are kept apart: no time was ever recorded, a time that can be read, and a
        // recorded value that does not parse as a date. The last one gets its own words so that it
        // is not mistaken for a device that never connected.
        if (!device.lastSeenAt)
            seen = QStringLiteral("Sin conexión registrada");
        else if (const auto when = ZeltoConnectedKioskDeviceWire::date(*device.lastSeenAt))
            seen = QStringLiteral("Última conexión: ") + date(*when);
        else
            seen = QStringLiteral("Fecha de conexión no disponible");
        auto* lastSeen = wrapped(ZeltoOperationWidgets::label(seen, TextSize::caption, false, row));
        lastSeen->setObjectName(QStringLiteral("zelto-kiosk-device-last-seen"));
        texts->addWidget(lastSeen);
        line->addLayout(texts, 1);
        // mayRevoke decides whether the button exists, canRevoke whether it can be pressed now.
        // Both are settled at drawing time and revised by the next render.
        if (m_model->mayRevoke(device)) {
            auto* unlink = new QPushButton(QStringLiteral("Desvincular"), row);
            ZeltoAccessibility::identify(unlink, QStringLiteral("zelto-kiosk-device-unlink-") + device.documentId,
                                         QStringLiteral("Desvincular ") + device.name);
            unlink->setEnabled(m_model->canRevoke(device));
            // The device is captured by value because the snapshot that holds it can be replaced
            // before the click.
            connect(unlink, &QPushButton::clicked, this, [this, device] { m_model->revoke(device); });
            line->addWidget(unlink, 0, Qt::AlignTop);
        }
        column->addWidget(row);
    }
    m_rowsContent = content;
    m_devicesRows->addWidget(content);
    // Qt shows a widget added to a visible parent only on a later turn of the event loop; showing
    // it here lets the form's size count it at once.
    content->setVisible(true);
}
