#pragma once

#include <QStringList>

class QWidget;

// Whether a window speaks Spanish: every visible text a person reads on it
// (labels, buttons, tabs, group titles, the entries of a picker, the titles
// of a list's columns, its own title) that holds a word of the English that
// Qt's own dialogs show when their translation is missing ("Cancel", "Look
// in", "Orientation"). One line per text, naming where it is. A brand or a
// name in a record holds none of these words.
namespace LanguageCheck {

// With `hiddenToo`, the texts of hidden parts too: what Qt's own dialogs
// unfold ("Opciones >>") is looked at before it shows.
QStringList english(const QWidget& window, bool hiddenToo = false);

// Every text of `window` shown, spoken or given as help (a tooltip) that
// names keys as another keyboard or system does ("Ctrl+Shift+P", "⌘K",
// "Retorno"), where the program names them one way ("Ctrl Mayús P", its
// shortcuts sheet's): one line per text.
QStringList foreignKeyNames(const QWidget& window);

}  // namespace LanguageCheck
