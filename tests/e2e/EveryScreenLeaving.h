#pragma once

#include <QString>

class QWidget;

// What the every-screen walks never press because it leaves the mode, the
// session or the business, each walked on its own where leaving is
// harmless: the screen it leads to is the walk's start, and the press that
// cannot be undone (a restore confirmed) is never made.
namespace EveryScreenLeaving {

// The free edition's "Respaldos y negocio local…": the panel of its copies,
// a backup saved into `folder`, and that backup's restore up to its
// confirmation.
void walkBackups(QWidget& window, const QString& where, const QString& folder);

// The local register's menu entry `action` ("zelto-local-switch-mode",
// "zelto-local-open-connected"), read as `title`: the first screen of the
// mode it opens.
void walkModeChange(QWidget& window, const QString& where, const QString& action, const QString& title);

// The connected register signed out ("Cerrar sesión de Quembino"): the
// screen it leads to.
void walkSignOut(QWidget& window, const QString& where);

}  // namespace EveryScreenLeaving
