#include "connected/session/ZeltoConnectedServiceID.h"

#include <algorithm>

#include <QByteArray>

namespace ZeltoConnectedServiceID {

bool validID(const QString& text, qsizetype maximumBytes)
{
    // Every allowed character is one byte in UTF-8, so the count of
    // characters is the count of bytes of any text that passes.
    if (text.isEmpty() || text.size() > maximumBytes)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t b = c.unicode();
        return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_';
    });
}

}  // namespace ZeltoConnectedServiceID
