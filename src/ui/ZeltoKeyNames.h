#pragma once

#include <QKeySequence>
#include <QString>

// How the program names its keys wherever it shows or says them (a
// tooltip, a button, a spoken name, the guide's lessons, the shortcuts
// sheet): as the keyboards of Mexico print them, one space between the
// keys ("Ctrl Mayús P", "Ctrl Intro", "Esc"), one way everywhere.
namespace ZeltoKeyNames {

// "Ctrl Mayús P" for Ctrl+Shift+P; the first combination of `keys`.
QString of(const QKeySequence& keys);

// "Pausar orden (Ctrl Mayús P)": an action and its keys.
QString withKeys(const QString& action, const QKeySequence& keys);

}  // namespace ZeltoKeyNames
