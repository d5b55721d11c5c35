#pragma once

#include <vector>

#include <QWidget>

#include "local/freelocal/ZeltoFreeBackupCopies.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The backups panel's list of the copies kept on this computer (the
// businesses restores replaced, the Windows files they read), newest first,
// each with its name and a button that restores it like any backup. It
// takes the height it is given, whatever it lists, and shows as many whole
// rows as that height holds (never fewer than kVisibleRows): a row is never
// cut at its edge, and a step of its scroll bar moves one row.
class ZeltoFreeBackupCopiesList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kVisibleRows = 3;

    explicit ZeltoFreeBackupCopiesList(QWidget* parent = nullptr);

    void setCopies(std::vector<ZeltoFreeBackupCopies::Copy> copies);
    const std::vector<ZeltoFreeBackupCopies::Copy>& copies() const { return m_copies; }
    // The rows' buttons wait while something else runs.
    void setActionsEnabled(bool enabled);

Q_SIGNALS:
    void restoreRequested(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The height of one row as drawn in this list's font and style.
    int rowHeight() const;
    // Gives the scroll area the whole rows that the list's height holds.
    void fitRows();

    std::vector<ZeltoFreeBackupCopies::Copy> m_copies;
    bool m_enabled = true;
    QLabel* m_heading = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    QLabel* m_empty = nullptr;
    std::vector<QPushButton*> m_buttons;
};
