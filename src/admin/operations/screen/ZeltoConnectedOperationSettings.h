#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QPointer>
#include <QScrollArea>
#include <QString>

#include "admin/operations/screen/ZeltoConnectedOperationSettingsModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ZeltoTerminalAdminSettings;

// "Configuración POS" of a connected account: the branch's configuration
// guide, then for administrators and owners the rules of one section at a
// time and the card terminals. A view of its model: every press calls an
// operation of it; nothing is read until a button asks.
class ZeltoConnectedOperationSettings final : public QScrollArea {
    Q_OBJECT
public:
    explicit ZeltoConnectedOperationSettings(ZeltoConnectedOperationSettingsModel::Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoConnectedOperationSettings() override;

    ZeltoConnectedOperationSettingsModel& model() { return *m_model; }
    // The card-terminal pane, for administrators and owners; else null.
    ZeltoTerminalAdminSettings* terminals() const { return m_terminals; }

protected:
    // Shown again (its settings section chosen anew), the pane is back on
    // the branch's configuration, the one that rules the register.
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void renderOnboarding();
    void renderFields();
    void syncFields();
    QWidget* fieldRow(const ZeltoOperationSettingsField& field);

    ZeltoConnectedOperationSettingsModel* m_model = nullptr;

    QToolButton* m_guideToggle = nullptr;
    QWidget* m_guide = nullptr;
    QVBoxLayout* m_guideColumn = nullptr;
    QWidget* m_guideSteps = nullptr;
    QPushButton* m_loadOnboarding = nullptr;
    QLabel* m_guideError = nullptr;

    QWidget* m_rules = nullptr;
    QComboBox* m_section = nullptr;
    QCheckBox* m_global = nullptr;
    // Which configuration rules this register: the branch's, not the company's.
    QLabel* m_governs = nullptr;
    QPushButton* m_load = nullptr;
    QWidget* m_busy = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_allBranches = nullptr;
    QWidget* m_fields = nullptr;
    QVBoxLayout* m_fieldsColumn = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_notice = nullptr;
    ZeltoTerminalAdminSettings* m_terminals = nullptr;
    QPointer<QMessageBox> m_confirmation;

    // What the field rows on screen were built for, and their controls.
    struct Shown;
    std::unique_ptr<Shown> m_shown;
};
