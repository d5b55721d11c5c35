/*
 * Reads the options of a test run from the application's arguments, so a QCoreApplication must
 * exist before a call. A malformed number throws instead of falling back, so a mistyped seed
 * cannot pass for a random one.
 */
#include "support/TestOption.h"

#include <random>
#include <stdexcept>

#include <QCoreApplication>
#include <QStringList>

std::optional<QString> testOption(const QString& name)
{
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // A name that comes last has no value and is passed over. In the other form, "--seed=42"
        // is cut after seven characters, leaving "42".
        if (arguments[i] == name && i + 1 < arguments.size())
            return arguments[i + 1];
        if (arguments[i].startsWith(name + u'='))
            return arguments[i].mid(name.size() + 1);
    }
    return std::nullopt;
}

uint64_t testSeed()
{
    if (const auto given = testOption(QStringLiteral("--seed"))) {
        bool ok = false;
        const uint64_t seed = given->toULongLong(&ok);
        if (!ok)
            throw std::invalid_argument("--seed takes a whole number");
        return seed;
    }
    std::random_device device;
    // One draw gives 32 bits, so two fill the seed.
    return (uint64_t(device()) << 32) | device();
}

int testRuns(int fallback)
{
    if (const auto given = testOption(QStringLiteral("--runs"))) {
        bool ok = false;
        const int runs = given->toInt(&ok);
        if (!ok || runs <= 0)
            throw std::invalid_argument("--runs takes a whole number above 0");
        return runs;
    }
    return fallback;
}
