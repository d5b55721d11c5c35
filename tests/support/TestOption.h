#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// A value given on the test program's command line as "--name value" or
// "--name=value".
std::optional<QString> testOption(const QString& name);
// "--seed N", or a new seed from the system's generator; throws
// std::invalid_argument when N is no whole number.
uint64_t testSeed();
// "--runs N", or `fallback`; throws std::invalid_argument unless N is a
// whole number above 0.
int testRuns(int fallback);
