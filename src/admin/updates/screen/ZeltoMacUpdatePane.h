#pragma once

#include <QGroupBox>

#include "admin/updates/ZeltoMacUpdateModel.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

// "Actualizaciones" of "Este equipo" ("zelto-macos-update-settings"): the
// channel, the search for a newer signed release, its download and the
// hand-off to the system's package installer, drawn from the model's state.
// The controls sit right under the channel so that nothing clickable moves
// when a release, a bar or a notice appears below them.
class ZeltoMacUpdatePane final : public QGroupBox {
    Q_OBJECT
public:
    explicit ZeltoMacUpdatePane(ZeltoMacUpdateModel::Inputs inputs, QWidget* parent = nullptr);

    ZeltoMacUpdateModel& model() { return *m_model; }

    static QString channelTitle(ZeltoMacUpdateChannel channel);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();

    ZeltoMacUpdateModel* m_model = nullptr;
    QLabel* m_unavailable = nullptr;
    QWidget* m_body = nullptr;
    QComboBox* m_channel = nullptr;
    QWidget* m_controls = nullptr;
    QPushButton* m_check = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_open = nullptr;
    QProgressBar* m_spinner = nullptr;
    QWidget* m_availableRow = nullptr;
    QLabel* m_available = nullptr;
    QToolButton* m_notesToggle = nullptr;
    QLabel* m_notes = nullptr;
    QWidget* m_progressRow = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_guard = nullptr;
    QWidget* m_upToDate = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_notice = nullptr;
};
