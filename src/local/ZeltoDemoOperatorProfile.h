#pragma once

#include <functional>

#include <QToolButton>

#include "domain/ZeltoDemoOperatorRole.h"

class QMenu;
class ZeltoDemoRegister;

// The operator menu of the local register window's toolbar: its button shows
// who operates the register; in the demonstration the menu lets the user
// switch the demonstration role, then lists the window's own entries.
class ZeltoDemoOperatorProfile final : public QToolButton {
    Q_OBJECT

public:
    using Select = std::function<void(ZeltoDemoOperatorRole role)>;
    // Adds the window's entries (switching mode, showing the order panel) to
    // the menu; called each time the menu is rebuilt, so they may change.
    using Actions = std::function<void(QMenu* menu)>;

    ZeltoDemoOperatorProfile(ZeltoDemoRegister& store, Select select, Actions actions, QWidget* parent = nullptr);

    // The roles in the picker's order, and the title each is shown by.
    static const std::array<ZeltoDemoOperatorRole, 5>& roles();
    static QString roleTitle(ZeltoDemoOperatorRole role);

    // Rebuilds the menu from the store and the window's entries.
    void rebuildMenu();

private:
    void followStore();

    ZeltoDemoRegister& m_store;
    Select m_select;
    Actions m_actions;
    QMenu* m_menu = nullptr;
    QMenu* m_rolePicker = nullptr;
};
