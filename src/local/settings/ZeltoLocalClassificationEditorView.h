#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "local/engine/settings/ZeltoLocalClassificationSettingsModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The sheet that creates or edits one category or subcategory
// ("zelto-local-classification-editor"). It works on its own copy of the
// editor; "Guardar" hands that copy to the save action and, when the action
// refuses, shows its message and keeps what was typed. For a subcategory the
// "Categoría" picker also moves it to another category.
class ZeltoLocalClassificationEditorView : public QDialog {
    Q_OBJECT
public:
    using Editor = ZeltoLocalClassificationSettingsModel::Editor;
    using Save = std::function<void(const Editor&)>;

    ZeltoLocalClassificationEditorView(const Editor& initial, const std::vector<ZeltoLocalCategory>& categories,
                                       Save save, QWidget* parent = nullptr);

    const Editor& editor() const { return m_editor; }

private:
    void refresh();

    Editor m_editor;
    Save m_save;
    QComboBox* m_category = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_saveButton = nullptr;
};
