/*
 * Blanks the picture strings of a JSON buffer in place, in one forward pass that moves no other
 * byte.
 */
#include "local/engine/ZeltoDemoPictures.h"

#include <cstring>
#include <string_view>

namespace ZeltoDemoPictures {

void leaveOut(char* data, size_t size)
{
    constexpr std::string_view kKey = "\"image\":\"";
    const std::string_view text(data, size);
    for (size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
        if (at == 0 || (data[at - 1] != '{' && data[at - 1] != ','))
            continue;
        // The opening quote, which ends the key: for "abcd" the six bytes from here become null
        // and two spaces.
        const size_t value = at + kKey.size() - 1;
        size_t end = value + 1;
        // An escaped quote does not end the string; the double step may pass the end.
        while (end < size && data[end] != '"')
            end += data[end] == '\\' ? 2 : 1;
        if (end >= size)
            return;
        // A string shorter than "null" is kept: there is no room, and nothing
        // to save.
        if (end + 1 - value < 4) {
            at = end;
            continue;
        }
        std::memcpy(data + value, "null", 4);
        std::memset(data + value + 4, ' ', end + 1 - (value + 4));
        at = end;
    }
}

}  // namespace ZeltoDemoPictures
