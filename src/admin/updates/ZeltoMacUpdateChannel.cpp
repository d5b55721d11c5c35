/*
 * Maps each channel to its stored and sent text and back; fromRaw() searches by rawValue(), so the
 * two directions cannot drift apart.
 */
#include "admin/updates/ZeltoMacUpdateChannel.h"

std::string_view rawValue(ZeltoMacUpdateChannel channel)
{
    switch (channel) {
    case ZeltoMacUpdateChannel::stable:
        return "stable";
    case ZeltoMacUpdateChannel::preview:
        return "preview";
    }
    // Reached only by a value outside the enumerators.
    return "stable";
}

template <> std::optional<ZeltoMacUpdateChannel> fromRaw<ZeltoMacUpdateChannel>(std::string_view raw)
{
    for (const ZeltoMacUpdateChannel channel : ZeltoMacUpdateChannels::allCases)
        if (rawValue(channel) == raw)
            return channel;
    return std::nullopt;
}
