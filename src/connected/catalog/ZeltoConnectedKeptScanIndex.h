#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedScanIndex.h"
#include "connected/session/ZeltoConnectedScope.h"

// The codes of the branch's articles as the register's last full read of its
// catalog found them, kept in a file beside the register's journals: the
// next time the register opens, its first scans are answered from them (each
// confirmed by the article's own read, as any scan is) while the new full
// read runs, instead of waiting for its hundreds of pages. Only codes and
// document ids are kept, no price or name: whatever the scan shows comes
// from the service.
//
// A file that cannot be read back whole is set aside beside it (never
// deleted), and the register goes on as if none was kept. Reading and
// writing may run on any thread.
class ZeltoConnectedKeptScanIndex {
public:
    // The most articles one full read holds, and a file that could hold them.
    static constexpr size_t kLargestCount =
        size_t(ZeltoConnectedCatalogClient::kLargestPageSize * ZeltoConnectedCatalogClient::kLargestPageCount);
    static constexpr int64_t kLargestFileBytes = 64 * 1024 * 1024;
    static constexpr const char* kSetAsideMark = ".ilegible-";

    ZeltoConnectedKeptScanIndex(QString path, ZeltoConnectedScope scope);
    // The file of the scope's branch among the connected register's files
    // ("Quembino Zelto/Conectado"), the interface tests' apart from the
    // register's own. Throws ZeltoFileError when that folder cannot be made.
    static ZeltoConnectedKeptScanIndex inApplicationSupport(const ZeltoConnectedScope& scope, bool uiTesting);

    const QString& path() const { return m_path; }

    // The codes kept for the scope's branch, or none when no file is there
    // or it could not be read (a damaged one set aside first).
    std::optional<std::vector<ZeltoConnectedScanIndex::Keys>> read() const;
    // Replaces the file, durably, with `index`'s codes. Throws ZeltoFileError.
    void write(const ZeltoConnectedScanIndex& index) const;

    // The file's bytes; decode() reads only what encode() writes for the
    // same scope and throws JsonError for anything else.
    static QByteArray encode(const ZeltoConnectedScope& scope, const std::vector<ZeltoConnectedScanIndex::Keys>& keys);
    static std::vector<ZeltoConnectedScanIndex::Keys> decode(const QByteArray& bytes, const ZeltoConnectedScope& scope);

private:
    QString m_path;
    ZeltoConnectedScope m_scope;
};
