#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class QLabel;
class QMessageBox;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class ZeltoDemoRegister;
class ZeltoLocalClassificationEditorView;
class ZeltoLocalClassificationSettingsModel;

// "Categorías y subcategorías" ("zelto-local-classifications"): the category
// tree of a local register as its document shows it, categories only
// products name included, with the editing controls for an operator who may
// change local settings. The editor sheet and the deletion's confirmation
// are shown while the model holds them; a refused deletion shows its
// message under the header.
class ZeltoLocalClassificationSettings : public QWidget {
    Q_OBJECT
public:
    explicit ZeltoLocalClassificationSettings(ZeltoDemoRegister& store, QWidget* parent = nullptr);

    ZeltoLocalClassificationSettingsModel& model() const { return *m_model; }
    // The editor sheet and the deletion's confirmation while they are up.
    ZeltoLocalClassificationEditorView* editorView() const;
    QMessageBox* removalConfirmation() const;

private:
    void refresh();
    void rebuildTree();
    void presentEditor();
    void presentRemoval();

    ZeltoLocalClassificationSettingsModel* m_model = nullptr;
    QPushButton* m_newCategory = nullptr;
    QLabel* m_failure = nullptr;
    QStackedLayout* m_treeStack = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_treeArea = nullptr;
    QVBoxLayout* m_treeColumn = nullptr;
    QPointer<QWidget> m_tree;
    QPointer<ZeltoLocalClassificationEditorView> m_editor;
    QUuid m_editorID;
    QPointer<QMessageBox> m_confirmation;
};
