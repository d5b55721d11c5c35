#pragma once

#include <memory>
#include <vector>

#include <QGroupBox>
#include <QPointer>
#include <QString>

#include "admin/operations/screen/ZeltoTerminalAdminSettingsModel.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QVBoxLayout;

// "Terminales de cobro": the branch's shared terminals, a terminal per user
// and the additional Point terminals, then, for administrators, the
// credentials and devices of Clip and Mercado Pago Point. A view of its
// model: every press calls an operation of it. Leaving the screen empties
// the typed credentials.
class ZeltoTerminalAdminSettings final : public QGroupBox {
    Q_OBJECT
public:
    explicit ZeltoTerminalAdminSettings(ZeltoTerminalAdminSettingsModel::Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoTerminalAdminSettings() override;

    ZeltoTerminalAdminSettingsModel& model() { return *m_model; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void renderAssignments();
    void renderShared();
    void renderMembers();
    // Hides in a picker's list what it does not offer its member now.
    void offerRows(QComboBox* picker, const QString& userId);
    void renderPoints();
    void renderProvider();
    void buildProviderDetails();
    void syncProviderDetails();

    ZeltoTerminalAdminSettingsModel* m_model = nullptr;

    QPushButton* m_loadAssignments = nullptr;
    QWidget* m_assignmentBlocks = nullptr;
    QVBoxLayout* m_sharedColumn = nullptr;
    QVBoxLayout* m_membersColumn = nullptr;
    QVBoxLayout* m_pointsColumn = nullptr;
    QPushButton* m_addPoint = nullptr;
    QPushButton* m_saveAssignments = nullptr;
    // All pickers of a terminal per user show one list of the inventory,
    // each hiding what it does not offer.
    QStandardItemModel* m_pickerRows = nullptr;

    QComboBox* m_provider = nullptr;
    QPushButton* m_loadProvider = nullptr;
    QVBoxLayout* m_providerColumn = nullptr;
    QWidget* m_providerDetails = nullptr;

    QPushButton* m_retry = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_notice = nullptr;
    QWidget* m_busy = nullptr;

    // What the blocks on screen were built from, so that typing into one
    // does not rebuild it under the cursor.
    struct Shown;
    std::unique_ptr<Shown> m_shown;
};
