/*
 * Takes a code from its field or from the camera sheet and runs it through ZeltoConnectedCodeScan
 * with the quantity chosen for it. Return, the arrow button and the camera all end in scan, which
 * allows one run at a time. The row holds only the text and the quantity; the busy flag, the
 * article found and the notice are reached through the functions in m_inputs. Nothing here watches
 * that flag, so busyChanged has to be called when it changes.
 */
#include "connected/workspace/ZeltoConnectedCodeRow.h"

#include <utility>

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "entry/ZeltoCameraSystem.h"
#include "entry/ZeltoScanQuantityControl.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"

namespace {

constexpr qreal kCornerRadius = 9;

QToolButton* borderless(const QString& symbol, const QString& label, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(symbol);
    button->setAutoRaise(true);
    // A click on the button leaves the keyboard in the code field, so the next code can be entered
    // straight away.
    button->setFocusPolicy(Qt::NoFocus);
    ZeltoAccessibility::label(button, label);
    button->setToolTip(help);
    return button;
}

}  // namespace

ZeltoConnectedCodeRow::ZeltoConnectedCodeRow(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("zelto-connected-code-row"));
    setFixedHeight(36);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 6, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(QStringLiteral("▥"), this);
    icon->setForegroundRole(QPalette::PlaceholderText);
    ZeltoAccessibility::hide(icon);
    row->addWidget(icon);
    m_code = new QLineEdit(this);
    m_code->setFrame(false);
    m_code->setPlaceholderText(QStringLiteral("Escanear código"));
    ZeltoOperationWidgets::keepPlaceholderWhole(m_code);
    ZeltoAccessibility::identify(m_code, QStringLiteral("zelto-connected-scan"), QStringLiteral("Escanear código"));
    m_code->installEventFilter(this);
    row->addWidget(m_code, 1);
    m_lookUp = borderless(QStringLiteral("→"), QStringLiteral("Consultar código"),
                          QStringLiteral("Consultar código escaneado"), this);
    m_lookUp->setObjectName(QStringLiteral("zelto-connected-scan-look-up"));
    row->addWidget(m_lookUp);
    m_quantity = new ZeltoScanQuantityControl(m_scanQuantity, QStringLiteral("zelto-connected-scan-quantity"),
                                              [this] { m_code->setFocus(Qt::OtherFocusReason); }, this);
    // Keeps m_scanQuantity in step with the control, since scan reads the member and not the
    // control.
    connect(m_quantity, &ZeltoScanQuantityControl::quantityChanged, this,
            [this](int64_t quantity) { m_scanQuantity = quantity; });
    row->addWidget(m_quantity);
    m_camera = borderless(QStringLiteral("◎"), QStringLiteral("Escanear con cámara"),
                          QStringLiteral("Escanear con cámara"), this);
    m_camera->setObjectName(QStringLiteral("zelto-connected-camera-scan"));
    row->addWidget(m_camera);

    QPointer<ZeltoConnectedCodeRow> self(this);
    connect(m_code, &QLineEdit::returnPressed, this, [self] { scan(self); });
    connect(m_lookUp, &QToolButton::clicked, this, [self] { scan(self); });
    connect(m_camera, &QToolButton::clicked, this, [this] {
        QDialog* sheet = ZeltoCameraSystem::scannerSheet(
            [self = QPointer<ZeltoConnectedCodeRow>(this)](const QString& code) {
                if (self)
                    self->onScan(code);
            },
            m_cameraDevices, this);
        // open returns at once and the sheet stays up on its own, so it is set to free itself when
        // closed.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    // The arrow button depends on the text as well as on the busy flag, so each edit works out the
    // enabled states again.
    connect(m_code, &QLineEdit::textChanged, this, &ZeltoConnectedCodeRow::busyChanged);
    busyChanged();
}

QString ZeltoConnectedCodeRow::code() const
{
    return m_code->text();
}

void ZeltoConnectedCodeRow::focusCode()
{
    // A hidden row cannot take the keyboard yet, so the wish is kept for showEvent. Calling this
    // on a visible row also clears an older wish.
    m_focusWhenShown = !isVisible();
    if (!m_focusWhenShown)
        m_code->setFocus(Qt::OtherFocusReason);
}

void ZeltoConnectedCodeRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Taken and cleared in one step, so a later show does not pull the focus again.
    if (std::exchange(m_focusWhenShown, false))
        m_code->setFocus(Qt::OtherFocusReason);
}

void ZeltoConnectedCodeRow::busyChanged()
{
    const bool busy = m_inputs.isBusy();
    m_lookUp->setEnabled(!busy && !m_code->text().trimmed().isEmpty());
    m_quantity->setEnabled(!busy);
    m_camera->setEnabled(!busy);
}

void ZeltoConnectedCodeRow::onScan(const QString& text)
{
    // Put into the field first because scan reads the code from there. If a load is running, scan
    // returns at once and the code stays in the field.
    m_code->setText(text);
    scan(this);
}

void ZeltoConnectedCodeRow::setScanQuantity(int64_t quantity)
{
    m_scanQuantity = quantity;
    m_quantity->setQuantity(quantity);
}

QCoro::Task<> ZeltoConnectedCodeRow::scan(QPointer<ZeltoConnectedCodeRow> self)
{
    if (!self)
        co_return;
    const QString code = self->m_code->text();
    const int64_t quantity = self->m_scanQuantity;
    // Return and the camera do not pass through the arrow button's enabled state, so the same
    // conditions are checked again here.
    if (self->m_inputs.isBusy() || code.trimmed().isEmpty())
        co_return;
    // No suspension lies between the check above and this call, so a second Return cannot slip in
    // between and start another run.
    self->m_inputs.setBusy(true);
    self->m_inputs.showLookup(std::nullopt);
    self->m_inputs.showNotice(std::nullopt);
    auto running = ZeltoConnectedCodeScan::run(code, quantity, self->m_inputs.steps);
    const ZeltoConnectedCodeScan::Outcome outcome = co_await running;
    // The row goes with its catalog: nothing is left to show then.
    if (!self)
        co_return;
    self->m_inputs.setBusy(false);
    self->m_inputs.showLookup(outcome.lookup);
    self->m_inputs.showNotice(outcome.notice);
    // Back to one unit only after an article was added, and only if the quantity is still the one
    // used: a scan with 3 resets 3 to 1, but a 5 set in the meantime stays for the next code.
    if (outcome.added && self->m_scanQuantity == quantity)
        self->setScanQuantity(1);
    // The field stays editable during the run, so a next code typed meanwhile must not be wiped.
    if (outcome.settled && self->m_code->text() == code)
        self->m_code->clear();
}

void ZeltoConnectedCodeRow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = ZeltoRegisterStyle::isDark(this);
    QColor stroke = ZeltoRegisterStyle::border(dark);
    if (m_code->hasFocus()) {
        stroke = ZeltoRegisterStyle::accent(dark);
        stroke.setAlphaF(0.5f);
    }
    // A pen 1 wide is centred on its path, so the path lies half a pixel in: at a height of 36 it
    // runs from 0.5 to 35.5 and the stroke covers 0 to 36, with nothing cut off.
    painter.setPen(QPen(stroke, 1));
    // Stroked inside the row's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

bool ZeltoConnectedCodeRow::eventFilter(QObject* watched, QEvent* event)
{
    // The row paints the focus border itself, and a focus change in the field does not repaint its
    // parent. The event still goes on to the field.
    if (watched == m_code && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}
