/*
 * Builds the form over m_editor, a private copy of the editor it was given, and writes each change
 * of a field straight back into that copy. Typing a name also runs refresh(), which lets the copy
 * itself decide whether saving is possible. The save button passes the whole copy to the m_save
 * callback, so nothing reaches the caller before that click.
 */
#include "local/settings/ZeltoLocalClassificationEditorView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

ZeltoLocalClassificationEditorView::ZeltoLocalClassificationEditorView(
    const Editor& initial, const std::vector<ZeltoLocalCategory>& categories, Save save, QWidget* parent)
    : QDialog(parent), m_editor(initial), m_save(std::move(save))
{
    using namespace ZeltoOperationWidgets;
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-local-classification-editor"));
    setWindowTitle(m_editor.title());
    setFixedWidth(485);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(13);
    column->addWidget(heading(m_editor.title(), TextSize::title2, this));

    auto* form = new QFormLayout;
    if (m_editor.editsSubcategory) {
        m_category = new QComboBox(this);
        ZeltoAccessibility::identify(m_category, QStringLiteral("zelto-local-classification-parent"),
                                     QStringLiteral("Categoría"));
        // Index 0 carries no id and stands for no category. It stays selected when the editor has
        // no category or one that is not in the list.
        m_category->addItem(QStringLiteral("Seleccionar"));
        for (const ZeltoLocalCategory& category : categories) {
            m_category->addItem(category.name, category.id);
            if (m_editor.category == category.id)
                m_category->setCurrentIndex(m_category->count() - 1);
        }
        // Connected after the list is filled: adding the first item already moves the index to 0,
        // and the handler would then clear the category the editor came with.
        connect(m_category, &QComboBox::currentIndexChanged, this, [this](int index) {
            m_editor.category =
                index > 0 ? std::optional<QUuid>(m_category->itemData(index).toUuid()) : std::nullopt;
        });
        form->addRow(QStringLiteral("Categoría"), m_category);
    }
    // The text goes in before the signal is connected, because refresh() uses m_saveButton, which
    // is still null at this point.
    m_name = new QLineEdit(m_editor.name, this);
    ZeltoAccessibility::identify(m_name, QStringLiteral("zelto-local-classification-name"), QStringLiteral("Nombre"));
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_editor.name = text;
        refresh();
    });
    form->addRow(QStringLiteral("Nombre"), m_name);
    m_description = growingTextBox(2, 4, this);
    ZeltoAccessibility::identify(m_description, QStringLiteral("zelto-local-classification-description"),
                                 QStringLiteral("Descripción"));
    m_description->setPlainText(m_editor.description);
    connect(m_description, &QPlainTextEdit::textChanged, this,
            [this] { m_editor.description = m_description->toPlainText(); });
    form->addRow(QStringLiteral("Descripción"), m_description);
    column->addLayout(form);

    m_failure = failureLabel(this);
    column->addWidget(m_failure);
    m_saveButton = addSheetButtons(column, this, QStringLiteral("Guardar"));
    m_saveButton->setObjectName(QStringLiteral("zelto-local-classification-save"));
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        // On success the pane closes the sheet; a refusal stays in it.
        attempt(m_failure, [this] { m_save(m_editor); });
    });
    // Sets the button's first state, since filling the name above ran no handler.
    refresh();
}

void ZeltoLocalClassificationEditorView::refresh()
{
    m_saveButton->setEnabled(m_editor.canSave());
}
