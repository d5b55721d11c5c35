#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "domain/ZeltoError.h"

class ZeltoSqliteError;

// The local register's file failing, in the words of its screens: what went
// wrong (the disk full, read-only or failing, another program on the file, a
// damaged file) and what to do about it, never SQLite's or the system's own
// English.
//
// As an error: a change whose commit failed, told once the file was asked
// whether it holds it. It does not (nothing was stored), or the file could
// not tell yet. Its message is a change's; a sale and a restore have
// sentences of their own.
class ZeltoStorageFailure : public ZeltoError {
public:
    struct Cause {
        // A clause: "el disco no tiene espacio libre".
        QString what;
        // An instruction: "libera espacio en el disco".
        QString remedy;

        bool operator==(const Cause&) const = default;
    };
    // From SQLite's result code and the system's error number behind it.
    static Cause causeOf(const ZeltoSqliteError& error);
    // Every cause causeOf() tells.
    static const std::vector<Cause>& causes();
    // "No se pudo leer o guardar " + `business` + ". " + the cause as a
    // sentence: the failure of any other reading or writing of the file.
    static QString readOrWrite(const QString& business, const Cause& cause);

    enum class Outcome {
        // The file holds the document as it was before the change.
        notStored,
        // The file could not be read (or made durable) to tell.
        unknown,
    };
    ZeltoStorageFailure(Outcome outcome, Cause cause);

    Outcome outcome() const { return m_outcome; }
    const Cause& cause() const { return m_cause; }
    // The same for the sale of the order `folio` ("#00213").
    QString forSale(const QString& folio) const;
    // Every sentence forSale() may tell of `folio`, whatever the outcome and
    // the cause: for a screen that keeps room for the longest.
    static QStringList saleSentences(const QString& folio);
    // The same for a restore of a backup over the business.
    QString forRestore() const;

private:
    Outcome m_outcome;
    Cause m_cause;
};
