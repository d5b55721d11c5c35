/*
 * Builds the widgets once in the constructor and afterwards changes them from the model's state.
 * Clicks and channel choices go to the model, its changed signal calls render(), and render()
 * writes the widgets back, so the pane decides nothing itself apart from whether the notes are
 * unfolded. Showing the pane has the model read its engine again, and hiding it other than through
 * the window system makes the model leave its work. Without an engine only the unavailable text is
 * visible.
 */
#include "admin/updates/screen/ZeltoMacUpdatePane.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

using Operation = ZeltoMacUpdateModel::Operation;

QPushButton* symbolButton(const QString& title, const QString& symbol, const QString& identifier, bool prominent,
                          QWidget* parent)
{
    QPushButton* button = prominent ? ZeltoOperationWidgets::prominentButton(title, parent) : new QPushButton(title, parent);
    button->setIcon(ZeltoCatalogSymbol::icon(symbol, 16));
    // A push button inside a dialog is autodefault unless told otherwise, and Enter pressed
    // elsewhere in the dialog could then click it.
    button->setAutoDefault(false);
    ZeltoAccessibility::identify(button, identifier, title);
    return button;
}

}  // namespace

// The model is a child of the pane, so Qt deletes it with the pane and m_model is a plain pointer.
// The closing render() call hides what does not apply before the model has sent a first change.
ZeltoMacUpdatePane::ZeltoMacUpdatePane(ZeltoMacUpdateModel::Inputs inputs, QWidget* parent)
    : QGroupBox(QStringLiteral("Actualizaciones"), parent),
      m_model(new ZeltoMacUpdateModel(std::move(inputs), this))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-macos-update-settings"), QStringLiteral("Actualizaciones"));
    auto* column = new QVBoxLayout(this);

    m_unavailable = ZeltoOperationWidgets::secondary(
        QStringLiteral("Esta compilación no tiene un canal de actualización firmado."), this);
    m_unavailable->setObjectName(QStringLiteral("zelto-macos-update-unavailable"));
    column->addWidget(m_unavailable);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body);

    auto* picker = new QFormLayout;
    m_channel = new QComboBox(m_body);
    // Each item carries the channel's raw value beside its title: render() finds the item by it
    // and the change handler turns it back into a channel, so the titles play no part in either.
    for (const ZeltoMacUpdateChannel channel : ZeltoMacUpdateChannels::allCases)
        m_channel->addItem(channelTitle(channel), QString::fromUtf8(rawValue(channel)));
    ZeltoAccessibility::identify(m_channel, QStringLiteral("zelto-macos-update-channel"), QStringLiteral("Canal"));
    picker->addRow(QStringLiteral("Canal"), m_channel);
    body->addLayout(picker);

    m_controls = new QWidget(m_body);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    m_check = symbolButton(QStringLiteral("Buscar actualizaciones"), QStringLiteral("arrow.clockwise"),
                           QStringLiteral("zelto-macos-update-check"), false, m_controls);
    m_download = symbolButton(QStringLiteral("Descargar instalador"), QStringLiteral("externaldrive"),
                              QStringLiteral("zelto-macos-update-download"), true, m_controls);
    m_open = symbolButton(QStringLiteral("Abrir instalador"), QStringLiteral("shippingbox"),
                          QStringLiteral("zelto-macos-update-open"), true, m_controls);
    m_spinner = new QProgressBar(m_controls);
    // A range of 0 to 0 makes Qt draw a busy indicator rather than an amount done.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumWidth(64);
    ZeltoAccessibility::identify(m_spinner, QStringLiteral("zelto-macos-update-spinner"),
                                 QStringLiteral("Consultando actualización"));
    QSizePolicy keep = m_spinner->sizePolicy();
    // A hidden widget normally gives up its place in the layout; this keeps the spinner's, so its
    // coming and going does not resize the row.
    keep.setRetainSizeWhenHidden(true);
    m_spinner->setSizePolicy(keep);
    controls->addWidget(m_check, 0, Qt::AlignVCenter);
    controls->addWidget(m_download, 0, Qt::AlignVCenter);
    controls->addWidget(m_open, 0, Qt::AlignVCenter);
    controls->addWidget(m_spinner, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    body->addWidget(m_controls);

    m_availableRow = new QWidget(m_body);
    auto* available = new QFormLayout(m_availableRow);
    available->setContentsMargins(0, 0, 0, 0);
    m_available = new QLabel(m_availableRow);
    m_available->setObjectName(QStringLiteral("zelto-macos-update-available"));
    available->addRow(QStringLiteral("Disponible"), m_available);
    m_notesToggle = new QToolButton(m_availableRow);
    m_notesToggle->setText(QStringLiteral("Novedades"));
    m_notesToggle->setCheckable(true);
    m_notesToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_notesToggle->setArrowType(Qt::RightArrow);
    ZeltoAccessibility::identify(m_notesToggle, QStringLiteral("zelto-macos-update-notes-toggle"),
                                 QStringLiteral("Novedades"));
    available->addRow(m_notesToggle);
    m_notes = new QLabel(m_availableRow);
    m_notes->setObjectName(QStringLiteral("zelto-macos-update-notes"));
    m_notes->setWordWrap(true);
    // Shows the notes literally: under the default AutoText, text that looks like HTML would be
    // rendered as rich text.
    m_notes->setTextFormat(Qt::PlainText);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_notes->setVisible(false);
    available->addRow(m_notes);
    connect(m_notesToggle, &QToolButton::toggled, this, [this](bool open) {
        m_notesToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_notes->setVisible(open);
    });
    body->addWidget(m_availableRow);

    m_progressRow = new QWidget(m_body);
    auto* progress = new QVBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    m_progressLabel = new QLabel(m_progressRow);
    m_progressLabel->setObjectName(QStringLiteral("zelto-macos-update-progress-label"));
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setObjectName(QStringLiteral("zelto-macos-update-progress"));
    ZeltoAccessibility::label(m_progress, QStringLiteral("Avance de la descarga"));
    progress->addWidget(m_progressLabel);
    progress->addWidget(m_progress);
    body->addWidget(m_progressRow);

    m_guard = ZeltoOperationWidgets::secondary(
        QStringLiteral("Resuelve la orden y las operaciones en curso para abrir el instalador."), m_body);
    m_guard->setObjectName(QStringLiteral("zelto-macos-update-guard"));
    body->addWidget(m_guard);

    m_upToDate = ZeltoOperationWidgets::symbolNotice(
        QStringLiteral("No hay una actualización disponible para este canal y equipo."),
        QStringLiteral("checkmark.circle"), m_body);
    m_upToDate->setObjectName(QStringLiteral("zelto-macos-update-current"));
    body->addWidget(m_upToDate);

    m_notice = new QLabel(m_body);
    m_notice->setObjectName(QStringLiteral("zelto-macos-update-notice"));
    m_notice->setWordWrap(true);
    body->addWidget(m_notice);

    m_failure = ZeltoOperationWidgets::failureLabel(m_body);
    ZeltoAccessibility::identify(m_failure, QStringLiteral("zelto-macos-update-error"));
    body->addWidget(m_failure);

    // Connected after the items are added, because the first addItem moves the index from -1 to 0
    // and would hand the model the first channel in place of its own. A raw value that matches no
    // channel is dropped.
    connect(m_channel, &QComboBox::currentIndexChanged, this, [this](int index) {
        const auto channel = fromRaw<ZeltoMacUpdateChannel>(m_channel->itemData(index).toString().toStdString());
        if (channel)
            m_model->setChannel(*channel);
    });
    connect(m_check, &QPushButton::clicked, m_model, &ZeltoMacUpdateModel::check);
    connect(m_download, &QPushButton::clicked, m_model, &ZeltoMacUpdateModel::download);
    connect(m_open, &QPushButton::clicked, m_model, &ZeltoMacUpdateModel::install);
    connect(m_model, &ZeltoMacUpdateModel::changed, this, &ZeltoMacUpdatePane::render);
    render();
}

QString ZeltoMacUpdatePane::channelTitle(ZeltoMacUpdateChannel channel)
{
    switch (channel) {
    case ZeltoMacUpdateChannel::stable:
        return QStringLiteral("Estable");
    case ZeltoMacUpdateChannel::preview:
        return QStringLiteral("Vista previa");
    }
    return {};
}

void ZeltoMacUpdatePane::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    // The engine, and whether an order stands in the way, are read afresh.
    m_model->refreshEngine();
}

void ZeltoMacUpdatePane::hideEvent(QHideEvent* event)
{
    QGroupBox::hideEvent(event);
    // A window minimised keeps its work; a pane taken away gives it up.
    if (!event->spontaneous())
        m_model->leave();
}

// Sets the widgets from the state without regard to what was shown before, so it can run any
// number of times. The notes are the exception, as they are compared with the shown text first.
void ZeltoMacUpdatePane::render()
{
    const ZeltoMacUpdateModel::State& state = m_model->state();
    m_unavailable->setVisible(!state.engine);
    m_body->setVisible(bool(state.engine));
    if (!state.engine)
        return;
    const bool working = state.work != Operation::none;
    {
        // Without the blocker, setting the index would emit currentIndexChanged and hand the
        // channel back to the model from inside its own redraw.
        const QSignalBlocker quiet(m_channel);
        m_channel->setCurrentIndex(m_channel->findData(QString::fromUtf8(rawValue(state.channel))));
    }
    m_channel->setEnabled(!working);
    // Disabling the container disables the buttons in it too, so m_open can be clicked only when
    // no work is running and canOpen holds, although its own flag is set separately below.
    m_controls->setEnabled(!working);
    const bool canOpen = m_model->canOpenInstaller();
    m_download->setVisible(state.release && !state.package);
    m_open->setVisible(state.release && state.package);
    m_open->setEnabled(canOpen);
    m_spinner->setVisible(working && !state.fraction);

    m_availableRow->setVisible(bool(state.release));
    if (state.release) {
        // Both parts are filled in one pass, so a % marker inside the version text is left alone.
        // Version 2.1 with build 45 reads "2.1 (45)".
        m_available->setText(QStringLiteral("%1 (%2)").arg(state.release->version, QString::number(state.release->build)));
        m_notesToggle->setVisible(!state.release->notes.isEmpty());
        // render() runs on each change of the model, so resetting the notes unconditionally would
        // fold them up while they are being read. Only a different text folds them, through the
        // toggle's own handler, which also turns the arrow.
        if (m_notes->text() != state.release->notes) {
            m_notes->setText(state.release->notes);
            m_notesToggle->setChecked(false);
        }
        m_notes->setVisible(m_notesToggle->isChecked() && !state.release->notes.isEmpty());
    }
    m_progressRow->setVisible(state.release && state.fraction);
    if (state.fraction) {
        // The label changes when the fraction reaches 1.0. At 0.4375 it still says downloading and
        // the bar stands at 437 of 1000, the rest being cut off; a fraction above 1.0 says
        // verifying and is clamped to 1000.
        m_progressLabel->setText(*state.fraction < 1.0 ? QStringLiteral("Descargando instalador")
                                                       : QStringLiteral("Verificando instalador"));
        m_progress->setValue(int(std::clamp(*state.fraction, 0.0, 1.0) * 1000));
    }
    // Explains the disabled open button, so it shows only when that button does.
    m_guard->setVisible(state.release && state.package && !canOpen);
    // Having no release is not enough: checked must be set and no failure present, so a failed
    // search does not read as being up to date.
    m_upToDate->setVisible(!state.release && state.checked && !state.failure);
    m_notice->setText(state.notice.value_or(QString()));
    m_notice->setVisible(bool(state.notice));
    ZeltoOperationWidgets::showFailure(m_failure, state.failure.value_or(QString()));
}
