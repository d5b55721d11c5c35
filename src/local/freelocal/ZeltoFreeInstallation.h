#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// The identifier of this computer's free local installation, to which the
// free local business is bound: a UUID kept in a file beside the database.
namespace ZeltoFreeInstallation {

constexpr const char* kFileName = "installation-id";
constexpr int64_t kFileLimit = 4'096;
// What the name of an identifier set aside carries after kFileName.
constexpr const char* kSetAsideMark = ".ilegible-";

// What an identifier that cannot be read is refused with: the file, and
// the way out (opening the business sets it aside, see setAside()).
QString unreadableText();

// The identifier kept in `folder`. The first call writes a new one, whole
// and synced, so that two programs starting together keep the same (the
// one that came second reads the first one's). An existing file is never
// rewritten here: one that holds no identifier is refused with
// unreadableText() as ZeltoError::storage.
QString identifier(const QString& folder);

// What lies in `folder`: nothing, an identifier, or something that cannot
// be read as one (anything but a regular file of at most kFileLimit bytes
// holding a UUID). Reads only.
struct Found {
    std::optional<QString> identifier;
    bool unreadable = false;

    bool operator==(const Found&) const = default;
};
Found kept(const QString& folder);

// Moves what cannot be read as an identifier aside, under a name of its own
// beside it (kFileName, kSetAsideMark and a few letters), where it is
// kept, and puts in its place `recorded`, the identifier the business
// beside it is bound to, or a new one when there is none or it is no
// UUID. Returns where it was set aside. Throws its ZeltoFileError.
QString setAside(const QString& folder, const std::optional<QString>& recorded);

}  // namespace ZeltoFreeInstallation
