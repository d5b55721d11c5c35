/*
 * Collects the name and optional code of a new register in a draft whose branch is fixed when the
 * form is built. Each keystroke is stored and the whole draft checked again, which decides whether
 * the sheet can submit; the submitted signal then passes the draft to the callback.
 */
#include "admin/organization/screen/ZeltoOrganizationRegisterEditor.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

#include "admin/organization/screen/ZeltoOrganizationEditorFrame.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

ZeltoOrganizationRegisterEditor::ZeltoOrganizationRegisterEditor(const QString& branchID, Submit submit,
                                                                 ZeltoOrganizationEditorFrame* frame)
{
    // Set before the first check, so the draft is always judged together with its branch; no field
    // here writes it.
    m_draft.branchDocumentId = branchID;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(this);
    auto* form = new QFormLayout(box);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    // validated() throws on a bad draft, which becomes the sheet's valid flag here. Both field
    // handlers keep their own copy of this lambda, so it may outlive the constructor.
    const auto check = [this, frame] {
        bool valid = true;
        try {
            m_draft.validated();
        } catch (const std::exception&) {
            valid = false;
        }
        frame->setValid(valid);
    };
    auto* name = new QLineEdit(this);
    ZeltoAccessibility::identify(name, QStringLiteral("zelto-organization-register-name"), QStringLiteral("Nombre de caja"));
    connect(name, &QLineEdit::textEdited, this, [this, check](const QString& typed) {
        m_draft.name = typed;
        check();
    });
    form->addRow(QStringLiteral("Nombre de caja"), name);
    auto* code = new QLineEdit(this);
    ZeltoAccessibility::identify(code, QStringLiteral("zelto-organization-register-code"),
                                 QStringLiteral("Código (opcional)"));
    connect(code, &QLineEdit::textEdited, this, [this, check](const QString& typed) {
        // An emptied field stores an empty text, so the code does not go back to its untouched
        // state.
        m_draft.code = typed;
        check();
    });
    form->addRow(QStringLiteral("Código (opcional)"), code);
    column->addWidget(box);
    column->addWidget(ZeltoOperationWidgets::secondary(
        QStringLiteral("Quembino asigna un código único. La caja quedará disponible en esta sucursal."), this));
    column->addStretch(1);

    frame->setWindowTitle(QStringLiteral("Nueva caja"));
    frame->setFields(this);
    // Gives the sheet its verdict on the untouched form, before anything is typed.
    check();
    // The callback gets a copy of the draft; the connection ends with this form.
    connect(frame, &ZeltoOrganizationEditorFrame::submitted, this,
            [this, submit = std::move(submit)] { submit(m_draft); });
}
