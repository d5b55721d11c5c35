/*
 * Holds the state of the categories pane and passes its changes to the register. Opening an editor
 * or asking for a removal changes the state alone; `save` and `remove` call the register. They
 * treat a refusal differently: `save` lets the exception reach the caller, while `remove` turns it
 * into the failure text.
 */
#include "local/engine/settings/ZeltoLocalClassificationSettingsModel.h"

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoLocalText.h"

QString ZeltoLocalClassificationSettingsModel::Editor::title() const
{
    // For a category its id tells editing from creating. For a subcategory that id is just the
    // parent, so the subcategory's own id decides.
    if (!editsSubcategory)
        return category ? QStringLiteral("Editar categoría") : QStringLiteral("Nueva categoría");
    return subcategory ? QStringLiteral("Editar subcategoría") : QStringLiteral("Nueva subcategoría");
}

bool ZeltoLocalClassificationSettingsModel::Editor::canSave() const
{
    return !ZeltoLocalText::trimmed(name).isEmpty();
}

QString ZeltoLocalClassificationSettingsModel::Removal::name() const
{
    return subcategory ? subcategory->name : category.name;
}

ZeltoLocalClassificationSettingsModel::ZeltoLocalClassificationSettingsModel(ZeltoDemoRegister& store,
                                                                             QObject* parent)
    : QObject(parent), m_store(store)
{
    // The register's signal is passed on as the model's own, since `categories` and `canManage`
    // ask the register on every call and keep no copy here.
    connect(&m_store, &ZeltoDemoRegister::stateChanged, this, &ZeltoLocalClassificationSettingsModel::changed);
}

std::vector<ZeltoLocalCategory> ZeltoLocalClassificationSettingsModel::categories() const
{
    return m_store.localCategories();
}

bool ZeltoLocalClassificationSettingsModel::canManage() const
{
    return m_store.canManageLocalSettings();
}

void ZeltoLocalClassificationSettingsModel::newCategory()
{
    open(Editor{QUuid::createUuid(), std::nullopt, std::nullopt, false, {}, {}});
}

void ZeltoLocalClassificationSettingsModel::newSubcategory(const ZeltoLocalCategory& category)
{
    open(Editor{QUuid::createUuid(), category.id, std::nullopt, true, {}, {}});
}

void ZeltoLocalClassificationSettingsModel::editCategory(const ZeltoLocalCategory& category)
{
    open(Editor{QUuid::createUuid(), category.id, std::nullopt, false, category.name, category.description});
}

void ZeltoLocalClassificationSettingsModel::editSubcategory(const ZeltoLocalCategory& category,
                                                            const ZeltoLocalCategory::Subcategory& subcategory)
{
    open(Editor{QUuid::createUuid(), category.id, subcategory.id, true, subcategory.name, subcategory.description});
}

void ZeltoLocalClassificationSettingsModel::open(Editor editor)
{
    // A draft already open is replaced. The last failure stays until a save or a removal succeeds.
    m_state.draft = std::move(editor);
    Q_EMIT changed();
}

void ZeltoLocalClassificationSettingsModel::closeEditor()
{
    // After a successful `save` the draft is already gone, so the sheet's closing then emits
    // nothing.
    if (!m_state.draft)
        return;
    m_state.draft.reset();
    Q_EMIT changed();
}

void ZeltoLocalClassificationSettingsModel::save(const Editor& editor)
{
    // The texts go as typed: trimming them is the register's work.
    if (editor.editsSubcategory) {
        // Thrown before the register is called, so a subcategory without a parent stores nothing.
        if (!editor.category)
            throw ZeltoError::invalid(QStringLiteral("Selecciona una categoría."));
        m_store.saveLocalSubcategory(editor.subcategory, *editor.category, editor.name, editor.description);
    } else {
        m_store.saveLocalCategory(editor.category, editor.name, editor.description);
    }
    // Reached when the register has not thrown; after a refusal the draft and the earlier failure
    // stand as they were.
    m_state.failure.reset();
    m_state.draft.reset();
    Q_EMIT changed();
}

void ZeltoLocalClassificationSettingsModel::requestRemoval(const Removal& removal)
{
    m_state.removal = removal;
    Q_EMIT changed();
}

void ZeltoLocalClassificationSettingsModel::dismissRemoval()
{
    if (!m_state.removal)
        return;
    m_state.removal.reset();
    Q_EMIT changed();
}

void ZeltoLocalClassificationSettingsModel::remove(const Removal& removal)
{
    m_state.removal.reset();
    // The subcategory, when present, decides what is deleted, and its category then serves to
    // locate it. Just `ZeltoError` is turned into a failure; another exception would leave before
    // the signal below.
    try {
        if (removal.subcategory)
            m_store.deleteLocalSubcategory(removal.subcategory->id, removal.category.id);
        else
            m_store.deleteLocalCategory(removal.category.id);
        m_state.failure.reset();
    } catch (const ZeltoError& error) {
        m_state.failure = error.description();
    }
    Q_EMIT changed();
}
