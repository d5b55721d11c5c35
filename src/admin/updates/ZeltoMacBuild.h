#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>

#include <QString>

// A build of the program as releases are compared: the marketing version's
// three numbers, then the build number.
struct ZeltoMacBuild {
    std::array<int64_t, 3> version{};
    int64_t build = 0;

    static constexpr int64_t kLargestBuild = 1'000'000'000;

    // Each part 1 to 6 ASCII digits without a leading zero ("0" itself
    // allowed), parts split at every "." (so "1..0" fails), exactly three of
    // them unless `allowsShortVersion`, which also takes two ("1.4" reads as
    // 1.4.0); `build` 1 to 1,000,000,000. Nothing when any of it fails.
    static std::optional<ZeltoMacBuild> make(const QString& version, int64_t build, bool allowsShortVersion);

    bool operator==(const ZeltoMacBuild&) const = default;
    // Version numbers first, component by component, then the build.
    auto operator<=>(const ZeltoMacBuild&) const = default;
};
