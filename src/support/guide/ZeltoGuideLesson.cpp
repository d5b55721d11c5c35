/*
 * Decides by a linear search whether a lesson lists a mode.
 */
#include "support/guide/ZeltoGuideLesson.h"

#include <algorithm>

bool ZeltoGuideLesson::isAvailable(ZeltoGuideMode mode) const
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}
