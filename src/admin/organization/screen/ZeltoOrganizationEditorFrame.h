#pragma once

#include <optional>

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

// The sheet of every organization editor, 490 × 495: its title, the
// editor's form, the failure in red, and a bar with progress, "Cancelar"
// (Escape) and the primary button (Return). While busy the form and both
// buttons are disabled and the sheet cannot be closed.
class ZeltoOrganizationEditorFrame final : public QDialog {
    Q_OBJECT
public:
    ZeltoOrganizationEditorFrame(const QString& title, const QString& submitTitle, QWidget* parent = nullptr);

    // Takes `fields` into the form area.
    void setFields(QWidget* fields);
    void setBusy(bool busy);
    void setValid(bool valid);
    void setFailure(const std::optional<QString>& failure);
    bool isBusy() const { return m_busy; }
    QPushButton* submitButton() const { return m_submit; }

    void reject() override;

Q_SIGNALS:
    // The primary button was pressed with a valid form while not busy.
    void submitted();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    bool m_busy = false;
    bool m_valid = false;
    QScrollArea* m_form = nullptr;
    QLabel* m_failure = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
};
