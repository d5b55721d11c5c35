#pragma once

#include <map>
#include <optional>

#include <QWidget>

#include "ui/ZeltoCatalogReflectionColor.h"
#include "ui/ZeltoSection.h"

class QAbstractButton;
class ZeltoRegisterSurface;

// The sections column of a register window in its register layout: one row
// per section but help, a flexible space, the help row and the settings row.
// It keeps no selection of its own: choosing a row only reports the section
// (also when it is already selected), and the window's selection is shown
// back through setSelection(). The rows lie on the register's glass, which
// glows with the catalog colours its builder hands it. Each row is named "zelto-pos-" and the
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
    // The catalog's colours while the catalog is beside the sidebar, else
    // none.
    void setCatalogReflections(const ZeltoCatalogReflectionColors& colors);
    const ZeltoCatalogReflectionColors& catalogReflections() const;
    ZeltoRegisterSurface* surface() const { return m_surface; }

Q_SIGNALS:
    void sectionChosen(ZeltoSection section);
    // The settings row: the window opens the settings window.
    void settingsRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void applyMargins();

    std::map<ZeltoSection, QAbstractButton*> m_rows;
    QAbstractButton* m_settingsRow = nullptr;
    ZeltoRegisterSurface* m_surface = nullptr;
    std::optional<ZeltoSection> m_selection;
};
