#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "domain/ZeltoJsonRecord.h"

// The release channel a computer follows, stored and sent by its raw value
// ("stable", "preview"), which is also the feed's path segment and the
// manifest's `channel`.
enum class ZeltoMacUpdateChannel { stable, preview };

std::string_view rawValue(ZeltoMacUpdateChannel channel);
template <> std::optional<ZeltoMacUpdateChannel> fromRaw<ZeltoMacUpdateChannel>(std::string_view raw);

namespace ZeltoMacUpdateChannels {

constexpr std::array<ZeltoMacUpdateChannel, 2> allCases{ZeltoMacUpdateChannel::stable, ZeltoMacUpdateChannel::preview};

// Where the choice is kept; the same key under "--ui-testing".
constexpr const char* kSettingKey = "zelto.macos.update.channel";

}  // namespace ZeltoMacUpdateChannels
