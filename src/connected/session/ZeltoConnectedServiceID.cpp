#include "connected/session/ZeltoConnectedServiceID.h"

#include <algorithm>

#include <QByteArray>

namespace ZeltoConnectedServiceID {

bool validID(const QString& text, qsizetype maximumBytes)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || bytes.size() > maximumBytes)
        return false;
    return std::all_of(bytes.begin(), bytes.end(), [](char b) {
        return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_';
    });
}

}  // namespace ZeltoConnectedServiceID
