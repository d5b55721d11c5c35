#pragma once

#include <map>
#include <optional>

#include <QWidget>

#include "ui/ZeltoSection.h"

class QAbstractButton;

// The sections column of a register window in its register layout: one row
// per section but help, a flexible space, the help row and the settings row.
// It keeps no selection of its own: choosing a row only reports the section
// (also when it is already selected), and the window's selection is shown
// back through setSelection(). Each row is named "zelto-pos-" and the
// section's raw value; the settings row "zelto-pos-settings".
class ZeltoPOSSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 147;
    static constexpr int kMaximumWidth = 208;

    explicit ZeltoPOSSidebar(QWidget* parent = nullptr);

    // Nothing highlights no row.
    void setSelection(std::optional<ZeltoSection> selection);
    QAbstractButton* row(ZeltoSection section) const { return m_rows.at(section); }

Q_SIGNALS:
    void sectionChosen(ZeltoSection section);
    // The settings row: the window opens the settings window.
    void settingsRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    std::map<ZeltoSection, QAbstractButton*> m_rows;
    QAbstractButton* m_settingsRow = nullptr;
    std::optional<ZeltoSection> m_selection;
};
