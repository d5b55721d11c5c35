#pragma once

// The bare save that the restore's benchmarks hold a restore against: one
// SQLite update storing the stored business document, its bytes changed in
// every page from one update to the next so that each one writes them all
// (an update with the same bytes is a compare that writes nothing, and a
// repository save of an unchanged document writes only its revision).

#include <QByteArray>
#include <QFile>
#include <QString>

#include "local/engine/ZeltoBareBlob.h"
#include "local/engine/ZeltoDemoRepository.h"

struct BareSave {
    QByteArray document;
    QByteArray other;
    QString file;
    int64_t revision = 1;

    // A file of its own at `path` holding the document stored in `repository`.
    BareSave(const ZeltoDemoRepository& repository, const QString& path) : file(path)
    {
        repository.readPayload(*repository.storedRevision(), [&](std::string_view piece) {
            document.append(piece.data(), qsizetype(piece.size()));
        });
        other = document;
        for (qsizetype at = 0; at < other.size(); at += 1'024)
            other[at] = other[at] == ' ' ? '\t' : ' ';
        QFile::remove(file);
        ZeltoBareBlob::create(file, document);
    }
    void save() { ZeltoBareBlob::update(file, revision % 2 ? other : document, revision); }
};
