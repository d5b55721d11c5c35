#pragma once

// Everything the program shows is Mexican Spanish, whatever the system's
// locale: the numbers and dates that widgets format themselves, and the
// texts of Qt's own dialogs and context menus (file dialogs, message box
// buttons, the edit menu of a text field).
namespace ZeltoLocalization {

// Makes "es_MX" the default locale and installs Qt's Spanish translations.
// Call once, right after the application object exists. False when the
// translations are missing from this system (Qt's texts then stay English).
bool install();

}  // namespace ZeltoLocalization
