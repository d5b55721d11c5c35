#pragma once

// Everything the program shows is Mexican Spanish, whatever the system's
// locale: the numbers and dates that widgets format themselves, and the
// texts of Qt's own dialogs and context menus (file dialogs, message box
// buttons, the edit menu of a text field).
namespace ZeltoLocalization {

// Makes Qt's system locale "es_MX", which Qt's own dialogs format with (the
// file dialog's modification dates, for one). Call first thing in main,
// before the application object exists: Qt reads the system locale once,
// while the application object is made. The process's environment, which
// the C library and child processes read, is left as it was.
void prepare();

// Makes "es_MX" the default locale and installs Qt's Spanish translations,
// with the few texts of its dialogs they lack. Call once, right after the
// application object exists. False when the translations are missing from
// this system (Qt's texts then stay English).
bool install();

}  // namespace ZeltoLocalization
