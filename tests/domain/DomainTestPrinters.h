#pragma once

#include <ostream>

#include <QString>

// Readable failure output for texts compared in the domain tests.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
