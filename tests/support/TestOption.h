#pragma once

#include <optional>

#include <QString>

// A value given on the test program's command line as "--name value" or
// "--name=value".
std::optional<QString> testOption(const QString& name);
