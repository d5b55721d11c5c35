#pragma once

#include <functional>
#include <optional>

#include <QString>

class QWidget;

// How screens ask for a file to write an export to or to read an
// import from: the system's file dialogs in the program, a fixed answer in
// tests. Nothing chosen (the dialog cancelled) is no path.
struct ZeltoFileChooser {
    // A path to save under, proposing `suggestedName` in the Documents folder.
    using ChooseExportPath = std::function<std::optional<QString>(QWidget* parent, const QString& suggestedName)>;
    // An existing file to read, of the types `filter` names ("Imágenes (*.png)").
    using ChooseImportPath =
        std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& filter)>;

    ChooseExportPath exportPath;
    ChooseImportPath importPath;

    // The system's dialogs, starting in the Documents folder.
    static ZeltoFileChooser system();
};
