/*
 * Edits one category or subcategory in a dialog of fixed size. initialDraft() prepares m_draft
 * from the edited row or from fallbacks, the constructor fills the widgets from it, and their
 * signals write each change back, so save() submits m_draft without reading the widgets. The form
 * is locked through setSaving() while the submission is awaited; a refusal then unlocks it for
 * another try and success accepts the dialog. Closing is not held back during a save, so save()
 * checks that the dialog still exists before touching it again.
 */
#include "admin/tax/screen/ZeltoTaxCatalogEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/tax/screen/ZeltoTaxAdminSubmission.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoTypography.h"

namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 338;

}  // namespace

// The parent comes from the first source that has one: the row's own category, then the selected
// parent, then the first category listed. With no row, an empty selectedParent and categories A
// and B, the draft gets A's documentId; with no categories either, parentID keeps its default.
ZeltoTaxCatalogDraft ZeltoTaxCatalogEditor::initialDraft(const std::optional<ZeltoTaxCatalogRow>& row,
                                                          const QString& selectedParent,
                                                          const std::vector<ZeltoTaxCatalogRow>& categories)
{
    ZeltoTaxCatalogDraft draft;
    // An absent description or flag becomes empty text or false, so from here on the draft cannot
    // tell "absent" from "empty".
    if (row) {
        draft.name = row->name;
        draft.description = row->description.value_or(QString());
        draft.isGlobal = row->is_global.value_or(false);
    }
    if (row && row->category)
        draft.parentID = row->category->documentId;
    else if (!selectedParent.isEmpty())
        draft.parentID = selectedParent;
    else if (!categories.empty())
        draft.parentID = categories.front().documentId;
    return draft;
}

ZeltoTaxCatalogEditor::ZeltoTaxCatalogEditor(ZeltoTaxCatalogResource resource, std::optional<ZeltoTaxCatalogRow> row,
                                             const QString& selectedParent, std::vector<ZeltoTaxCatalogRow> categories,
                                             Submit submit, QWidget* parent)
    : QDialog(parent), m_draft(initialDraft(row, selectedParent, categories)), m_submit(std::move(submit))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-catalog-editor"));
    const bool subcategory = resource == ZeltoTaxCatalogResource::subcategories;
    const QString title = subcategory ? QStringLiteral("Subcategoría") : QStringLiteral("Categoría");
    setWindowTitle(title);
    setFixedSize(kWidth, kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    auto* heading = new QLabel(title);
    heading->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    layout->addWidget(heading);

    m_form = new QWidget;
    auto* form = new QFormLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_name = new QLineEdit(m_draft.name);
    ZeltoAccessibility::identify(m_name, QStringLiteral("zelto-catalog-editor-name"), QStringLiteral("Nombre"));
    form->addRow(QStringLiteral("Nombre"), m_name);
    m_description = new QPlainTextEdit(m_draft.description);
    ZeltoAccessibility::identify(m_description, QStringLiteral("zelto-catalog-editor-description"),
                                 QStringLiteral("Descripción"));
    // Tab moves on to the next field instead of inserting a tab character, which keeps the form
    // usable from the keyboard.
    m_description->setTabChangesFocus(true);
    // Two lines at least, four at most; longer text scrolls.
    const int line = m_description->fontMetrics().lineSpacing();
    // Border and document margin take room both above and below the text, hence the doubling. With
    // a line spacing of 16, a frame width of 1 and a margin of 4, frame is 10 and the height may
    // run from 42 to 74.
    const int frame = 2 * (m_description->frameWidth() + int(m_description->document()->documentMargin()));
    m_description->setMinimumHeight(2 * line + frame);
    m_description->setMaximumHeight(4 * line + frame);
    form->addRow(QStringLiteral("Descripción"), m_description);
    m_global = new QCheckBox(QStringLiteral("Visible en todas las sucursales"));
    ZeltoAccessibility::identify(m_global, QStringLiteral("zelto-catalog-editor-global"));
    m_global->setChecked(m_draft.isGlobal);
    form->addRow(m_global);
    if (subcategory) {
        // The picker exists for subcategories only. A category's draft still carries the parentID
        // that initialDraft() chose, with nothing on screen to change it.
        m_parent = new QComboBox;
        ZeltoAccessibility::identify(m_parent, QStringLiteral("zelto-catalog-editor-parent"), QStringLiteral("Categoría"));
        m_parent->addItem(QStringLiteral("Seleccionar"), QString());
        // The ids stored as item data are what findData searches below. It returns -1 for an id
        // that is not listed, and std::max turns that into 0, the placeholder.
        for (const ZeltoTaxCatalogRow& category : categories)
            m_parent->addItem(category.name, category.documentId);
        // A parent the list does not hold stays in the draft as it is.
        m_parent->setCurrentIndex(std::max(0, m_parent->findData(m_draft.parentID)));
        form->addRow(QStringLiteral("Categoría"), m_parent);
        // activated reports only a choice made by the user, so an unlisted parent survives in the
        // draft until an entry is picked. Picking the placeholder empties parentID.
        connect(m_parent, &QComboBox::activated, this,
                [this](int index) { m_draft.parentID = m_parent->itemData(index).toString(); });
    }
    layout->addWidget(m_form, 1);

    m_error = new QLabel;
    ZeltoAccessibility::identify(m_error, QStringLiteral("zelto-catalog-editor-error"));
    m_error->setWordWrap(true);
    // A refusal is shown literally, even if it contains markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("Cerrar"));
    ZeltoAccessibility::identify(close, QStringLiteral("zelto-catalog-editor-close"));
    close->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Guardar"));
    ZeltoAccessibility::identify(m_save, QStringLiteral("zelto-catalog-editor-save"));
    m_save->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // Connected after the widgets were filled, because textChanged and toggled also report changes
    // made from code; the starting values therefore cause no write back to the draft.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) { m_draft.name = text; });
    connect(m_description, &QPlainTextEdit::textChanged, this,
            [this] { m_draft.description = m_description->toPlainText(); });
    connect(m_global, &QCheckBox::toggled, this, [this](bool on) { m_draft.isGlobal = on; });
    // Escape rejects the dialog, which closes it whatever runs.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
}

void ZeltoTaxCatalogEditor::setSaving(bool saving)
{
    // The flag and the two widgets must change together: the flag stops save() from being entered
    // twice, and the disabled form keeps the draft from being edited meanwhile. The close button
    // is left enabled on purpose of leaving during a save.
    m_saving = saving;
    m_form->setEnabled(!saving);
    m_save->setEnabled(!saving);
}

QCoro::Task<> ZeltoTaxCatalogEditor::save()
{
    if (m_saving)
        co_return;
    // The operator can close the dialog during the await, and its owner may then delete it; self
    // reads null in that case and no member may be used.
    QPointer<ZeltoTaxCatalogEditor> self(this);
    setSaving(true);
    // The submit callback runs before refusal() starts, so it has to report failure through its
    // task: what is thrown while that task is awaited comes back as a sentence.
    auto submitting = ZeltoTaxAdminSubmission::refusal(m_submit(m_draft));
    const std::optional<QString> refusal = co_await submitting;
    if (!self)
        co_return;
    // Unlocked before the outcome is handled, so a refused draft can be corrected and saved again
    // with everything typed still in place.
    setSaving(false);
    if (refusal) {
        m_error->setText(*refusal);
        m_error->show();
    } else {
        accept();
    }
}
