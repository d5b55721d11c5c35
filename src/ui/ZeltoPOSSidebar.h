#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QWidget>

#include "ui/ZeltoCatalogReflectionColor.h"
#include "ui/ZeltoSection.h"

class QAbstractButton;
class QBoxLayout;
class ZeltoRegisterSurface;

// The sections column of a register window, in one of two layouts. The
// register layout lays its large rows on the register's glass, which glows
// with the catalog colours its builder hands it: one row per section but
// help, a flexible space, the help row and the settings row. The standard
// layout, for a connected account that has no register yet, is a plain
// list under the wordmark with the help and settings entries below it.
// Only the layout shown exists, so each name is found once: every row is
// named "zelto-pos-" and the section's raw value, the settings entry
// "zelto-pos-settings".
// The sidebar keeps no selection of its own: choosing a row only reports the
// section (also when it is already selected), and the window's selection is
// shown back through setSelection().
class ZeltoPOSSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 147;
    static constexpr int kMaximumWidth = 208;

    // Starts in the register layout.
    explicit ZeltoPOSSidebar(QWidget* parent = nullptr);

    // True shows the register layout, false the standard one.
    void setRegisterStyle(bool registerStyle);
    bool registerStyle() const { return m_registerStyle; }

    // Nothing highlights no row.
    void setSelection(std::optional<ZeltoSection> selection);
    // The control that chooses `section` in the layout shown; in the
    // standard layout help is the entry below the list. It is checked
    // while it is highlighted.
    QAbstractButton* row(ZeltoSection section) const { return m_rows.at(section); }
    QAbstractButton* settingsRow() const { return m_settingsRow; }
    // The catalog's colours while the catalog is beside the sidebar, else
    // none; the register layout's glass glows with them.
    void setCatalogReflections(const ZeltoCatalogReflectionColors& colors);
    const ZeltoCatalogReflectionColors& catalogReflections() const { return m_reflections; }
    // The glass of the register layout; none in the standard layout.
    ZeltoRegisterSurface* surface() const { return m_surface; }

Q_SIGNALS:
    void sectionChosen(ZeltoSection section);
    // The settings entry: the window opens the settings window.
    void settingsRequested();

protected:
    void changeEvent(QEvent* event) override;
    // The standard list's arrow keys move the choice to the row above or
    // below, as a list's do.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildRegister();
    QWidget* buildStandard();
    // The sections of the standard list, in order (help is below it).
    std::vector<ZeltoSection> listSections() const;
    QAbstractButton* addSection(ZeltoSection section, QBoxLayout* layout);
    QAbstractButton* addSettings(QBoxLayout* layout);
    void restyle();
    void restyleRegister(bool dark);
    void restyleStandard();
    void applyMargins();

    bool m_registerStyle = true;
    QWidget* m_page = nullptr;
    std::map<ZeltoSection, QAbstractButton*> m_rows;
    QAbstractButton* m_settingsRow = nullptr;
    ZeltoRegisterSurface* m_surface = nullptr;
    std::optional<ZeltoSection> m_selection;
    ZeltoCatalogReflectionColors m_reflections;
};
