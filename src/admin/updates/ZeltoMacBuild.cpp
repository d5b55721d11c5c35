/*
 * Turns a version text and a build number into a value releases can be compared by, or nothing
 * when either breaks the rules. make() checks the number of parts and the build first, then passes
 * each part to versionNumber().
 */
#include "admin/updates/ZeltoMacBuild.h"

#include <QStringList>

namespace {

std::optional<int64_t> versionNumber(const QString& text)
{
    // Six digits at most also keep toLongLong() below from overflowing.
    if (text.isEmpty() || text.size() > 6)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    if (text.size() > 1 && text.front() == QLatin1Char('0'))
        return std::nullopt;
    return text.toLongLong();
}

}  // namespace

std::optional<ZeltoMacBuild> ZeltoMacBuild::make(const QString& version, int64_t build, bool allowsShortVersion)
{
    // KeepEmptyParts keeps the gap in "1..0" as an empty part, which versionNumber() then refuses.
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 3 && !(allowsShortVersion && parts.size() == 2))
        return std::nullopt;
    if (build < 1 || build > kLargestBuild)
        return std::nullopt;
    ZeltoMacBuild made;
    made.build = build;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::optional<int64_t> number = versionNumber(parts.at(i));
        if (!number)
            return std::nullopt;
        made.version[size_t(i)] = *number;
    }
    return made;
}
