#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

class QWidget;

// A document to hand to the save dialog, a PDF, an XML or a JSON: its bytes, written
// unchanged as one file, replacing the old one only once the new one is
// complete.
struct ZeltoReceiptFile {
    // What the dialog offers to save it as.
    enum class Type { pdf, xml, json };

    QByteArray data;
    Type type = Type::pdf;

    // Where to save, suggesting a file name; nothing when the user gave up.
    // The system's save dialog unless replaced.
    using SavePanel = std::function<std::optional<QString>(QWidget* parent, const QString& suggestedName, Type type)>;
    // Puts `panel` in place of the dialog (an empty one restores the
    // system's) and returns the one it replaces.
    static SavePanel setSavePanel(SavePanel panel);

    // Throws ZeltoError::storage when the path holds no regular file that
    // can be read.
    static ZeltoReceiptFile read(const QString& path, Type type = Type::pdf);
    // Throws ZeltoError::storage ("No se pudo guardar el PDF (EACCES).",
    // "No se pudo guardar el XML (EACCES).", "... el JSON ...").
    void write(const QString& path) const;
    // Asks where to save it and saves it there; false when the user gave up.
    // Throws as write() does.
    bool save(QWidget* parent, const QString& suggestedName) const;

    bool operator==(const ZeltoReceiptFile&) const = default;
};
