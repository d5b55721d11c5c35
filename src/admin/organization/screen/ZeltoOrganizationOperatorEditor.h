#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "admin/organization/ZeltoOrganizationMember.h"
#include "admin/organization/ZeltoOrganizationOperatorDraft.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class ZeltoOrganizationEditorFrame;

// The form that invites an operator (no member) or changes a member's
// role, authorised branches or suspension. Role and branches lock while
// any of the member's access is suspended: reactivating comes first.
class ZeltoOrganizationOperatorEditor final : public QWidget {
    Q_OBJECT
public:
    // The e-mail exactly as typed ("" for a member) and the draft.
    using Submit = std::function<void(QString, ZeltoOrganizationOperatorDraft)>;

    ZeltoOrganizationOperatorEditor(std::optional<ZeltoOrganizationMember> member,
                                    std::vector<ZeltoOrganizationBranch> branches, Submit submit,
                                    ZeltoOrganizationEditorFrame* frame);

    // The draft a member's editor starts from (sales, no branch, no
    // suspension for an invitation).
    static ZeltoOrganizationOperatorDraft initialDraft(const std::optional<ZeltoOrganizationMember>& member);
    static QString title(bool inviting);
    static QString submitTitle(bool inviting);

    const ZeltoOrganizationOperatorDraft& draft() const { return m_draft; }
    const QString& email() const { return m_email; }
    bool valid() const;
    bool permissionLocked() const;

private:
    void setRole(ZeltoOrganizationOperatorRole role);
    void setBranch(const QString& id, bool on);
    void showDraft();

    std::optional<ZeltoOrganizationMember> m_member;
    std::vector<ZeltoOrganizationBranch> m_branches;
    ZeltoOrganizationOperatorDraft m_draft;
    QString m_email;
    ZeltoOrganizationEditorFrame* m_frame;
    QComboBox* m_role = nullptr;
    QGroupBox* m_branchBox = nullptr;
    QWidget* m_switches = nullptr;
    std::vector<QCheckBox*> m_branchSwitches;
    QWidget* m_singleRow = nullptr;
    QComboBox* m_single = nullptr;
    QCheckBox* m_suspended = nullptr;
};
