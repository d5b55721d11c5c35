/*
 * Edits one branch through a draft that the text fields write into directly. The constructor seeds
 * the draft from the given branch or from none, field() ties each line edit to its part of the
 * draft, and every keystroke has the whole draft checked again. The verdict goes to the sheet,
 * which enables its primary button by it; when the sheet emits submitted, the draft as it then
 * stands goes to the callback.
 */
#include "admin/organization/screen/ZeltoOrganizationBranchEditor.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

#include "admin/organization/screen/ZeltoOrganizationEditorFrame.h"
#include "ui/ZeltoAccessibility.h"

namespace {

// Turns the draft's own check into a yes or no: validated() reports a bad draft by throwing, and
// whatever it returns is dropped, so the draft stays as typed.
bool valid(const ZeltoOrganizationBranchDraft& draft)
{
    try {
        draft.validated();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

QString ZeltoOrganizationBranchEditor::title(bool creating)
{
    return creating ? QStringLiteral("Nueva sucursal") : QStringLiteral("Editar sucursal");
}

QString ZeltoOrganizationBranchEditor::submitTitle(bool creating)
{
    return creating ? QStringLiteral("Crear sucursal") : QStringLiteral("Guardar sucursal");
}

// The draft is seeded before the body runs, so each field below can read its starting text from
// it.
ZeltoOrganizationBranchEditor::ZeltoOrganizationBranchEditor(const std::optional<ZeltoOrganizationBranch>& branch,
                                                             Submit submit, ZeltoOrganizationEditorFrame* frame)
    : m_draft(ZeltoOrganizationBranchDraft::from(branch)), m_frame(frame)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Each call adds one titled group to the column and returns its form, which the group owns.
    // Wrapping all rows puts the label above its field.
    const auto section = [this, column](const QString& header) {
        auto* box = new QGroupBox(header, this);
        auto* form = new QFormLayout(box);
        form->setRowWrapPolicy(QFormLayout::WrapAllRows);
        column->addWidget(box);
        return form;
    };
    using Draft = ZeltoOrganizationBranchDraft;
    QFormLayout* data = section(QStringLiteral("Datos"));
    data->addRow(QStringLiteral("Nombre de sucursal"),
                 field(QStringLiteral("Nombre de sucursal"), QStringLiteral("name"), m_draft.name,
                       [](Draft& d, const QString& t) { d.name = t; }));
    data->addRow(QStringLiteral("Teléfono"), field(QStringLiteral("Teléfono"), QStringLiteral("phone"), m_draft.phone,
                                                  [](Draft& d, const QString& t) { d.phone = t; }));
    QLineEdit* color = field(QStringLiteral("Color (opcional)"), QStringLiteral("color"), m_draft.color,
                             [](Draft& d, const QString& t) { d.color = t; });
    // Only a hint: the placeholder is never stored, so a field left alone keeps the draft's colour
    // as it was.
    color->setPlaceholderText(QStringLiteral("#336699"));
    data->addRow(QStringLiteral("Color (opcional)"), color);

    QFormLayout* address = section(QStringLiteral("Dirección"));
    address->addRow(QStringLiteral("Calle y número"),
                    field(QStringLiteral("Calle y número"), QStringLiteral("street"), m_draft.address.street,
                          [](Draft& d, const QString& t) { d.address.street = t; }));
    address->addRow(QStringLiteral("Ciudad"), field(QStringLiteral("Ciudad"), QStringLiteral("city"),
                                                    m_draft.address.city,
                                                    [](Draft& d, const QString& t) { d.address.city = t; }));
    address->addRow(QStringLiteral("Estado o provincia"),
                    field(QStringLiteral("Estado o provincia"), QStringLiteral("state"), m_draft.address.state,
                          [](Draft& d, const QString& t) { d.address.state = t; }));
    address->addRow(QStringLiteral("Código postal"),
                    field(QStringLiteral("Código postal"), QStringLiteral("postal-code"), m_draft.address.postal_code,
                          [](Draft& d, const QString& t) { d.address.postal_code = t; }));
    QLineEdit* country = field(QStringLiteral("País (código ISO)"), QStringLiteral("country"),
                               m_draft.address.country, [](Draft& d, const QString& t) { d.address.country = t; });
    // A hint too, not a default: "MX" reaches the draft only when it is typed.
    country->setPlaceholderText(QStringLiteral("MX"));
    address->addRow(QStringLiteral("País (código ISO)"), country);
    column->addStretch(1);

    const bool creating = !branch;
    frame->setWindowTitle(title(creating));
    // The scroll area takes ownership of this form. It is handed over once its layout is complete,
    // as QScrollArea requires.
    frame->setFields(this);
    // The sheet starts out as not valid. Without this first report, a branch that is already valid
    // could not be submitted before some field was edited.
    frame->setValid(valid(m_draft));
    // With this form as context, the connection ends when the form does. The callback receives a
    // copy, so the form can go on being edited after a submit.
    connect(frame, &ZeltoOrganizationEditorFrame::submitted, this,
            [this, submit = std::move(submit)] { submit(m_draft); });
}

QLineEdit* ZeltoOrganizationBranchEditor::field(
    const QString& text, const QString& name, std::optional<QString> value,
    const std::function<void(ZeltoOrganizationBranchDraft&, const QString&)>& store)
{
    // An absent value shows as an empty field, but the draft keeps it absent until the user types.
    auto* edit = new QLineEdit(value.value_or(QString()), this);
    ZeltoAccessibility::identify(edit, QStringLiteral("zelto-organization-branch-") + name, text);
    // Every edit stores a present value, an emptied field included.
    connect(edit, &QLineEdit::textEdited, this, [this, store](const QString& typed) {
        // Store first, then check: the other order would judge the draft without the latest
        // keystroke. textEdited comes from the user's typing only, not from text set by code.
        store(m_draft, typed);
        m_frame->setValid(valid(m_draft));
    });
    return edit;
}
