#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "admin/organization/ZeltoOrganizationBranchDraft.h"

class QLineEdit;
class ZeltoOrganizationEditorFrame;

// The form of a new branch, or of the changes to one, inside its sheet.
// It hands the draft exactly as typed to `submit`; the change validates it
// again.
class ZeltoOrganizationBranchEditor final : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<void(ZeltoOrganizationBranchDraft)>;

    // Titles the frame and puts the form into it.
    ZeltoOrganizationBranchEditor(const std::optional<ZeltoOrganizationBranch>& branch, Submit submit,
                                  ZeltoOrganizationEditorFrame* frame);

    const ZeltoOrganizationBranchDraft& draft() const { return m_draft; }
    static QString title(bool creating);
    static QString submitTitle(bool creating);

private:
    QLineEdit* field(const QString& text, const QString& name, std::optional<QString> value,
                     const std::function<void(ZeltoOrganizationBranchDraft&, const QString&)>& store);

    ZeltoOrganizationBranchDraft m_draft;
    ZeltoOrganizationEditorFrame* m_frame;
};
