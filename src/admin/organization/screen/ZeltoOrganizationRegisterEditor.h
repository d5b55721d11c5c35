#pragma once

#include <functional>

#include <QWidget>

#include "admin/organization/ZeltoOrganizationRegisterDraft.h"

class ZeltoOrganizationEditorFrame;

// The form of a new register of the pane's branch, inside its sheet; the
// branch cannot be changed here.
class ZeltoOrganizationRegisterEditor final : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<void(ZeltoOrganizationRegisterDraft)>;

    ZeltoOrganizationRegisterEditor(const QString& branchID, Submit submit, ZeltoOrganizationEditorFrame* frame);

    const ZeltoOrganizationRegisterDraft& draft() const { return m_draft; }

private:
    ZeltoOrganizationRegisterDraft m_draft;
};
