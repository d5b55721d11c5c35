/*
 * Draws the category tree and runs its editing as one loop: a button or menu action calls the
 * model, the model signals a change, and refresh() rebuilds the tree and opens or closes the two
 * dialogs to match the model's state. The editor sheet and the confirmation report back to the
 * model when they finish. Their handlers clear this widget's pointer first, because the model's
 * answer may come back through refresh() while they still run. For the same reason the dialogs are
 * deleted later, not on the spot.
 */
#include "local/settings/ZeltoLocalClassificationSettings.h"

#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>

#include "local/engine/settings/ZeltoLocalClassificationSettingsModel.h"
#include "local/settings/ZeltoLocalClassificationEditorView.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTypography.h"

namespace {

using Model = ZeltoLocalClassificationSettingsModel;

// The "…" menu of a category or subcategory, named after it.
QToolButton* actionsButton(const QString& name, QWidget* parent)
{
    // The menu starts empty and the caller fills it through menu(); as a child of the button it
    // goes when the row goes. The glyph means nothing to a screen reader, so the item's name goes
    // into the accessible name: "Snacks" gives "Acciones de Snacks".
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("⋯"));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAccessibleName(QStringLiteral("Acciones de ") + name);
    button->setToolTip(QStringLiteral("Acciones de ") + name);
    button->setMenu(new QMenu(button));
    return button;
}

// A name over its description, when it has one.
QWidget* nameColumn(const QString& name, const QString& description, bool category, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    // The margin is what shows the depth: a category starts at 0 and its subcategories at 12, as
    // both kinds of row stand in the same box.
    layout->setContentsMargins(category ? 0 : 12, 0, 0, 0);
    layout->setSpacing(3);
    auto* title = new QLabel(name, column);
    if (category) {
        title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* folder = new QLabel(column);
        folder->setPixmap(column->style()->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16));
        row->addWidget(folder);
        row->addWidget(title, 1);
        layout->addLayout(row);
    } else {
        layout->addWidget(title);
    }
    if (!description.isEmpty()) {
        QLabel* detail = ZeltoOperationWidgets::secondary(description, column);
        detail->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
        layout->addWidget(detail);
    }
    return column;
}

}  // namespace

ZeltoLocalClassificationSettings::ZeltoLocalClassificationSettings(ZeltoDemoRegister& store, QWidget* parent)
    : QWidget(parent), m_model(new Model(store, this))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-local-classifications"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(15, 15, 15, 15);
    auto* title = new QLabel(QStringLiteral("Categorías y subcategorías"), this);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    title->setAccessibleName(title->text());
    header->addWidget(title);
    header->addStretch(1);
    m_newCategory = ZeltoOperationWidgets::prominentButton(QStringLiteral("Nueva categoría"), this);
    ZeltoAccessibility::identify(m_newCategory, QStringLiteral("zelto-local-classifications-new"),
                                 QStringLiteral("Nueva categoría"));
    connect(m_newCategory, &QPushButton::clicked, this, [this] { m_model->newCategory(); });
    header->addWidget(m_newCategory);
    column->addLayout(header);

    // Its room is kept while it is empty, so the tree never jumps.
    m_failure = ZeltoOperationWidgets::failureLabel(this);
    m_failure->setObjectName(QStringLiteral("zelto-local-classifications-failure"));
    m_failure->setContentsMargins(15, 0, 15, 0);
    QSizePolicy keep = m_failure->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_failure->setSizePolicy(keep);
    column->addWidget(m_failure);

    auto* treeHost = new QWidget(this);
    m_treeStack = new QStackedLayout(treeHost);
    m_empty = ZeltoOperationWidgets::emptyState(QStringLiteral("Sin categorías"));
    m_empty->setObjectName(QStringLiteral("zelto-local-classifications-empty"));
    // The order of the two pages matters, since rebuildTree() selects them by index: 0 is this
    // empty state, 1 the scroll area added below.
    m_treeStack->addWidget(m_empty);
    auto* scroll = new QScrollArea(treeHost);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_treeArea = new QWidget;
    m_treeColumn = new QVBoxLayout(m_treeArea);
    m_treeColumn->setContentsMargins(15, 15, 15, 15);
    m_treeColumn->setSpacing(12);
    // The stretch stays last because each new tree is inserted at index 0, above it. It takes the
    // spare height, so a short tree keeps to the top.
    m_treeColumn->addStretch(1);
    scroll->setWidget(m_treeArea);
    m_treeStack->addWidget(scroll);
    column->addWidget(treeHost, 1);

    // Comes after the widgets are built, because refresh() uses the button, the failure label and
    // the tree's layouts without checking them. The direct call shows the state the model already
    // has.
    connect(m_model, &Model::changed, this, &ZeltoLocalClassificationSettings::refresh);
    refresh();
}

// Null as soon as the sheet is being closed, even if its deferred deletion has not run yet,
// because m_editor is cleared first.
ZeltoLocalClassificationEditorView* ZeltoLocalClassificationSettings::editorView() const
{
    return m_editor;
}

QMessageBox* ZeltoLocalClassificationSettings::removalConfirmation() const
{
    return m_confirmation;
}

// The tree is thrown away and built again, while the two dialogs are only compared with the state.
// A sheet whose draft keeps its id therefore survives a refresh with what was typed in it.
void ZeltoLocalClassificationSettings::refresh()
{
    const Model::State& state = m_model->state();
    m_newCategory->setVisible(m_model->canManage());
    ZeltoOperationWidgets::showFailure(m_failure, state.failure.value_or(QString()));
    rebuildTree();
    presentEditor();
    presentRemoval();
}

void ZeltoLocalClassificationSettings::rebuildTree()
{
    // Read afresh every time, so a change saved anywhere shows at once.
    const std::vector<ZeltoLocalCategory> categories = m_model->categories();
    const bool canManage = m_model->canManage();
    // The menus of the old tree may still be running the action that led
    // here: it leaves the screen now and goes later.
    ZeltoOperationWidgets::discard(m_tree);
    m_treeStack->setCurrentIndex(categories.empty() ? 0 : 1);
    if (categories.empty())
        return;
    auto* tree = new QWidget(m_treeArea);
    tree->setObjectName(QStringLiteral("zelto-local-classifications-tree"));
    auto* blocks = new QVBoxLayout(tree);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(12);
    for (const ZeltoLocalCategory& category : categories) {
        auto* box = new QGroupBox(tree);
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(4, 4, 4, 4);
        rows->setSpacing(10);
        auto* top = new QHBoxLayout;
        top->addWidget(nameColumn(category.name, category.description, true, box), 1);
        // Without the right to manage, the rows are built with no menu at all. A change of that
        // right shows at the next refresh, which also hides or shows the new category button.
        if (canManage) {
            QToolButton* actions = actionsButton(category.name, box);
            QMenu* menu = actions->menu();
            // The handlers hold copies of the category and subcategory. The loop variables refer
            // to a local vector that is gone by the time a menu entry is chosen.
            connect(menu->addAction(QStringLiteral("Nueva subcategoría")), &QAction::triggered, this,
                    [this, category] { m_model->newSubcategory(category); });
            connect(menu->addAction(QStringLiteral("Editar categoría")), &QAction::triggered, this,
                    [this, category] { m_model->editCategory(category); });
            // A removal without a subcategory means the category itself; the subcategory's menu
            // below fills in both.
            connect(menu->addAction(QStringLiteral("Eliminar categoría")), &QAction::triggered, this,
                    [this, category] { m_model->requestRemoval(Model::Removal{category, std::nullopt}); });
            top->addWidget(actions, 0, Qt::AlignTop);
        }
        rows->addLayout(top);
        if (!category.subcategories.empty()) {
            rows->addWidget(ZeltoOperationWidgets::divider(box));
        }
        for (const ZeltoLocalCategory::Subcategory& subcategory : category.subcategories) {
            auto* row = new QHBoxLayout;
            row->addWidget(nameColumn(subcategory.name, subcategory.description, false, box), 1);
            if (canManage) {
                QToolButton* actions = actionsButton(subcategory.name, box);
                QMenu* menu = actions->menu();
                connect(menu->addAction(QStringLiteral("Editar subcategoría")), &QAction::triggered, this,
                        [this, category, subcategory] { m_model->editSubcategory(category, subcategory); });
                connect(menu->addAction(QStringLiteral("Eliminar subcategoría")), &QAction::triggered, this,
                        [this, category, subcategory] {
                            m_model->requestRemoval(Model::Removal{category, subcategory});
                        });
                row->addWidget(actions, 0, Qt::AlignTop);
            }
            rows->addLayout(row);
        }
        blocks->addWidget(box);
    }
    m_treeColumn->insertWidget(0, tree);
    m_tree = tree;
}

// Brings the sheet in line with the model's draft. No draft closes an open sheet, a draft with
// another id replaces it, and one with the same id leaves it alone.
void ZeltoLocalClassificationSettings::presentEditor()
{
    const std::optional<Model::Editor>& draft = m_model->state().draft;
    if (m_editor && (!draft || draft->id != m_editorID)) {
        // The member is cleared and the signals are cut before the sheet is hidden, so its end
        // cannot reach closeEditor() and drop a newer draft. Deletion waits because the sheet's
        // own save click may be what led here.
        ZeltoLocalClassificationEditorView* old = m_editor;
        m_editor = nullptr;
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }
    if (!draft || m_editor)
        return;
    auto* editor = new ZeltoLocalClassificationEditorView(
        *draft, m_model->categories(), [this](const Model::Editor& typed) { m_model->save(typed); }, this);
    editor->setWindowModality(Qt::WindowModal);
    connect(editor, &QDialog::finished, this, [this, editor] {
        // Closed without saving: the sheet goes with the draft.
        if (m_editor == editor) {
            // Cleared before closeEditor(), so a refresh set off by that call finds no sheet left
            // to close.
            m_editor = nullptr;
            editor->deleteLater();
            m_model->closeEditor();
        }
    });
    m_editor = editor;
    // Remembered to tell a later draft from the one this sheet was built for.
    m_editorID = draft->id;
    editor->open();
}

// Opens the confirmation when the model holds a removal and closes it when the request is gone. A
// box already open is kept: its text and its copy of the removal were set together, so what gets
// deleted is what the operator read.
void ZeltoLocalClassificationSettings::presentRemoval()
{
    const std::optional<Model::Removal>& removal = m_model->state().removal;
    if (!removal) {
        if (m_confirmation) {
            QMessageBox* old = m_confirmation;
            m_confirmation = nullptr;
            old->disconnect(this);
            old->hide();
            old->deleteLater();
        }
        return;
    }
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("zelto-local-classification-removal"));
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QStringLiteral("¿Eliminar esta clasificación?"));
    box->setText(QStringLiteral("¿Eliminar esta clasificación?"));
    box->setInformativeText(removal->name());
    QPushButton* remove = box->addButton(QStringLiteral("Eliminar"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("zelto-local-classification-remove"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    // Escape and the default button both lead to cancelling, so deleting takes a deliberate choice
    // of the other button.
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    // A copy, because the handler runs after this method has returned and the model's own removal
    // may have changed or gone by then.
    const Model::Removal confirmed = *removal;
    connect(box, &QMessageBox::finished, this, [this, box, remove, confirmed] {
        // Read while the box still exists. Anything but the delete button, closing the window
        // included, counts as a refusal.
        const bool removing = box->clickedButton() == remove;
        if (m_confirmation == box)
            m_confirmation = nullptr;
        box->deleteLater();
        // Any way the dialog goes withdraws the request.
        if (removing)
            m_model->remove(confirmed);
        else
            m_model->dismissRemoval();
    });
    m_confirmation = box;
    box->open();
}
