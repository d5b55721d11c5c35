#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "admin/organization/ZeltoOrganizationAdminModel.h"
#include "admin/organization/screen/ZeltoOrganizationRowDelegate.h"
#include "admin/organization/screen/ZeltoOrganizationRows.h"

class QLabel;
class QListView;
#include <QMessageBox>
class QProgressBar;
class QPushButton;
class QVBoxLayout;
#include "admin/organization/screen/ZeltoOrganizationEditorFrame.h"

// "Administración POS": the company's branches, the branch's registers and
// the operators with their invitations, one list at a time, with the
// editors in a sheet, the pending change and the last outcome. Without an
// administrator's POS access it shows only why and reads nothing.
class ZeltoOrganizationAdminView final : public QWidget {
    Q_OBJECT
public:
    enum class SectionID { branches, registers, operators };

    // The editor shown in the sheet, and its identity.
    struct Editor {
        enum class Kind { branch, operatorAccess, register_ };
        Kind kind = Kind::branch;
        std::optional<ZeltoOrganizationBranch> branch;
        std::optional<ZeltoOrganizationMember> member;
        // "branch-<id|new>", "operator-<id|new>" or "register".
        QString id() const;
    };

    struct Inputs {
        ZeltoOrganizationAdminService service;
        ZeltoOrganizationAdminModel::SelectRegister selectRegister;
        ZeltoOrganizationAdminModel::RefreshContext refreshContext;
    };

    explicit ZeltoOrganizationAdminView(Inputs inputs, QWidget* parent = nullptr);

    // Null when the pane shows only its empty state.
    ZeltoOrganizationAdminModel* model() const { return m_model; }
    SectionID section() const { return m_section; }
    void setSection(SectionID section);
    ZeltoOrganizationEditorFrame* editor() const { return m_frame; }
    // The confirmation of "Liberar cambio" while it is open.
    QMessageBox* confirmation() const { return m_confirmation; }

    static QString title(SectionID section);
    // Loads once the account is free, when nothing is shown yet: a pane
    // built while the account changes register waits for that to end.
    void loadWhenFree();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildList();
    void updateControls();
    void openEditor(const Editor& editor);
    void save(ZeltoOrganizationAdminService::Intent intent);
    void confirmRelease();
    QWidget* branchesSection();
    QWidget* registersSection();
    QWidget* operatorsSection();
    QWidget* invitationsSection();
    QListView* rowList(const QString& name, const QString& title, std::vector<ZeltoOrganizationRows::Row> rows,
                       QWidget* parent);

    ZeltoOrganizationAdminModel* m_model = nullptr;
    SectionID m_section = SectionID::branches;
    QPointer<ZeltoOrganizationEditorFrame> m_frame;
    QPointer<QMessageBox> m_confirmation;
    // What the list was last built from: it is built again only when that changes.
    std::shared_ptr<const ZeltoOrganizationSnapshot> m_shownSnapshot;
    std::optional<SectionID> m_shownSection;
    // What follows the model's busy flag and canEdit() without a rebuild.
    std::vector<QPointer<QPushButton>> m_editButtons;
    std::vector<QPointer<QPushButton>> m_selectButtons;
    std::vector<QPointer<ZeltoOrganizationRowDelegate>> m_rowDelegates;

    std::vector<QPushButton*> m_sectionButtons;
    QPushButton* m_refresh = nullptr;
    QWidget* m_pendingRow = nullptr;
    QPushButton* m_recover = nullptr;
    QPushButton* m_release = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_notice = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
};
