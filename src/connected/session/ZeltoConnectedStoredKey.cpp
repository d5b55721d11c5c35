/*
 * Refuses a stored value that is not an object or holds a key outside the allowed list. Missing
 * keys pass; the record's own reader has to notice them.
 */
#include "connected/session/ZeltoConnectedStoredKey.h"

#include <algorithm>

#include "connected/session/ZeltoConnectedSessionError.h"

namespace ZeltoConnectedStoredKey {

void check(const JsonValue& object, std::initializer_list<std::string_view> allowed)
{
    if (!object.isObject())
        throw ZeltoConnectedSessionError::corruptSession();
    for (const auto& [key, value] : object.object())
        if (std::find(allowed.begin(), allowed.end(), std::string_view(key)) == allowed.end())
            throw ZeltoConnectedSessionError::corruptSession();
}

}  // namespace ZeltoConnectedStoredKey
