/*
 * Shows a modal sheet that reads one product code and hands it to the host. The constructor builds
 * the widgets once; from then on the model's changed signal drives render, which picks the visible
 * page, the status sentence and the buttons from the model's state. The activate button starts an
 * attempt, and its code travels through the model to the host callback before the sheet accepts
 * itself. Both done and hideEvent stop the model, so an attempt does not outlast the visible
 * sheet.
 */
#include "entry/camera/ZeltoCameraScanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "entry/camera/ZeltoCameraPreview.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoTypography.h"

namespace {

// The camera area's black, behind everything it shows.
QWidget* blackPanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    // A child widget does not paint its Window colour by itself; without this the black palette
    // would have no visible effect.
    panel->setAutoFillBackground(true);
    QPalette black = panel->palette();
    black.setColor(QPalette::Window, Qt::black);
    panel->setPalette(black);
    return panel;
}

}  // namespace

ZeltoCameraScanner::ZeltoCameraScanner(OnScan onScan, const ZeltoCameraDevices& devices, QWidget* parent)
    : QDialog(parent),
      m_onScan(std::move(onScan)),
      m_model(new ZeltoCameraScannerModel(devices.access, devices.source(), this))
{
    setObjectName(QStringLiteral("zelto-camera-scanner"));
    setWindowTitle(QStringLiteral("Escanear con la cámara"));
    setModal(true);
    setFixedWidth(500);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Escanear con la cámara"), this);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::Bold));
    title->setAccessibleDescription(QStringLiteral("Encabezado"));
    column->addWidget(title);

    QWidget* area = blackPanel(this);
    area->setObjectName(QStringLiteral("zelto-camera-area"));
    area->setFixedHeight(270);
    ZeltoAccessibility::hide(area);
    // A stacked layout shows one page at a time, so preview, spinner and symbol share the same
    // space and render switches between them.
    m_area = new QStackedLayout(area);
    m_preview = new ZeltoCameraPreview(m_model->capture().sink(), area);
    m_area->addWidget(m_preview);
    m_spinner = blackPanel(area);
    auto* spinnerLayout = new QVBoxLayout(m_spinner);
    auto* spinner = new QProgressBar(m_spinner);
    ZeltoAccessibility::label(spinner, QStringLiteral("Abriendo cámara"));
    // Minimum and maximum both zero make a QProgressBar a moving busy indicator, as opening a
    // camera has no measurable progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_area->addWidget(m_spinner);
    m_symbol = blackPanel(area);
    auto* symbolLayout = new QVBoxLayout(m_symbol);
    auto* symbol = new QLabel(QStringLiteral("▥"), m_symbol);
    QFont symbolFont = symbol->font();
    symbolFont.setPixelSize(44);
    symbol->setFont(symbolFont);
    QPalette white = symbol->palette();
    QColor faint(Qt::white);
    faint.setAlphaF(0.75f);
    white.setColor(QPalette::WindowText, faint);
    symbol->setPalette(white);
    symbolLayout->addWidget(symbol, 0, Qt::AlignCenter);
    m_area->addWidget(m_symbol);
    column->addWidget(area);

    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_status->setForegroundRole(QPalette::PlaceholderText);
    ZeltoAccessibility::identify(m_status, QStringLiteral("zelto-camera-status"));
    column->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("zelto-camera-close"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them. The three buttons here turn it off.
    close->setAutoDefault(false);
    // QDialog::reject ends in done, which stops the camera, so closing needs no stop of its own
    // here.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    m_stop = new QPushButton(QStringLiteral("■  Detener cámara"), this);
    m_stop->setAutoDefault(false);
    ZeltoAccessibility::identify(m_stop, QStringLiteral("zelto-camera-stop"), QStringLiteral("Detener cámara"));
    // Goes straight to the model: the attempt ends but the sheet stays open, and render brings the
    // activate button back.
    connect(m_stop, &QPushButton::clicked, m_model, &ZeltoCameraScannerModel::stop);
    buttons->addWidget(m_stop);
    m_activate = new QPushButton(QStringLiteral("Activar cámara"), this);
    m_activate->setAutoDefault(false);
    ZeltoAccessibility::identify(m_activate, QStringLiteral("zelto-camera-activate"), QStringLiteral("Activar cámara"));
    connect(m_activate, &QPushButton::clicked, this, &ZeltoCameraScanner::activate);
    buttons->addWidget(m_activate);
    column->addLayout(buttons);

    connect(m_model, &ZeltoCameraScannerModel::changed, this, &ZeltoCameraScanner::render);
    // The model is still idle and has signalled nothing yet, so the first picture has to be drawn
    // by hand.
    render();
}

void ZeltoCameraScanner::activate()
{
    // The host's callback may destroy this dialog while the lambda is still running, so the lambda
    // holds a guarded pointer instead of a bare this.
    const QPointer<ZeltoCameraScanner> self(this);
    m_model->start([self](const QString& code) {
        if (!self)
            return;
        // Called through a copy: if the host deletes the dialog, m_onScan goes with it, and a
        // function must not be destroyed while it runs.
        const OnScan onScan = self->m_onScan;
        if (onScan)
            onScan(code);
        // Checked again because the host has run in between. Accepting goes through done, which
        // stops the model.
        if (self)
            self->accept();
    });
}

void ZeltoCameraScanner::render()
{
    using State = ZeltoCameraScannerModel::State;
    const State state = m_model->state();
    m_status->setText(ZeltoCameraScannerModel::message(state));
    if (state == State::reading)
        m_area->setCurrentWidget(m_preview);
    else if (state == State::starting)
        m_area->setCurrentWidget(m_spinner);
    else
        m_area->setCurrentWidget(m_symbol);
    // Stop and activate exclude each other. A restricted camera shows neither, while denied,
    // noCamera and failed keep activate so the person can try again.
    const bool active = ZeltoCameraScannerModel::isActive(state);
    m_stop->setVisible(active);
    m_activate->setVisible(!active && state != State::restricted);
}

void ZeltoCameraScanner::done(int result)
{
    // Accept and reject both arrive here. Stopping first means the attempt has ended before the
    // dialog hides and reports its result; the hide then calls stop again, which finds the model
    // idle.
    m_model->stop();
    QDialog::done(result);
}

void ZeltoCameraScanner::hideEvent(QHideEvent* event)
{
    // Its window closing takes the sheet away too.
    m_model->stop();
    QDialog::hideEvent(event);
}
