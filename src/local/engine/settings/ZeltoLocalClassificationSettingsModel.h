#pragma once

#include <QObject>
#include <QUuid>

#include "domain/ZeltoLocalCategory.h"

class ZeltoDemoRegister;

// What the categories pane of a local register works on: the tree the
// register shows (stored categories plus those only products name), the
// editor sheet's subject, the deletion waiting for its confirmation and the
// message of the last failed deletion. Every change goes through the
// register, which checks the right, trims, validates and stores it as one
// transaction. Main thread only; the register must outlive the model.
class ZeltoLocalClassificationSettingsModel final : public QObject {
    Q_OBJECT

public:
    // The subject of the editor sheet.
    struct Editor {
        // Fresh for every opening; only tells one sheet from another.
        QUuid id;
        // The category edited, or the parent chosen for a subcategory; none
        // for a new category (and "Seleccionar" for a subcategory).
        std::optional<QUuid> category;
        // The subcategory edited; none for a new one and for any category.
        std::optional<QUuid> subcategory;
        bool editsSubcategory = false;
        QString name;
        QString description;

        // "Nueva categoría", "Editar categoría", "Nueva subcategoría" or
        // "Editar subcategoría".
        QString title() const;
        // A name that is more than white space.
        bool canSave() const;

        bool operator==(const Editor&) const = default;
    };

    // A deletion waiting for its confirmation.
    struct Removal {
        ZeltoLocalCategory category;
        // Present when a subcategory of `category` is to go.
        std::optional<ZeltoLocalCategory::Subcategory> subcategory;

        // What the confirmation names: the subcategory when there is one.
        QString name() const;

        bool operator==(const Removal&) const = default;
    };

    struct State {
        std::optional<Editor> draft;
        std::optional<Removal> removal;
        std::optional<QString> failure;

        bool operator==(const State&) const = default;
    };

    explicit ZeltoLocalClassificationSettingsModel(ZeltoDemoRegister& store, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    ZeltoDemoRegister& store() const { return m_store; }
    // The tree as the register's document shows it now.
    std::vector<ZeltoLocalCategory> categories() const;
    // Whether the editing controls appear.
    bool canManage() const;

    // Open the editor sheet on a subject.
    void newCategory();
    void newSubcategory(const ZeltoLocalCategory& category);
    void editCategory(const ZeltoLocalCategory& category);
    void editSubcategory(const ZeltoLocalCategory& category, const ZeltoLocalCategory::Subcategory& subcategory);
    // The sheet went away without saving.
    void closeEditor();
    // The sheet's "Guardar" with its own copy of the editor: throws the
    // refusal, for the sheet to show, and changes nothing else then; on
    // success clears the pane's failure and closes the sheet.
    void save(const Editor& editor);

    // A delete entry asks for a confirmation; any dismissal withdraws it.
    void requestRemoval(const Removal& removal);
    void dismissRemoval();
    // The confirmed deletion. A refusal becomes the failure shown under the
    // header; success clears it. Nothing is retried.
    void remove(const Removal& removal);

Q_SIGNALS:
    // The state changed, or the register published another document.
    void changed();

private:
    void open(Editor editor);

    ZeltoDemoRegister& m_store;
    State m_state;
};
