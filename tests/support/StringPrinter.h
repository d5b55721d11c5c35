#pragma once

#include <ostream>

#include <QString>

// Readable texts in failure messages, for every suite.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
