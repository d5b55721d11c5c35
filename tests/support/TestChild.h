#pragma once

#include <functional>

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// Cross-process tests run a second copy of the test binary as a child that
// executes one registered function and exits with its result.
//
//   ZELTO_TEST_CHILD(holdLock) { ...; return 0; }   // at namespace scope
//   QProcess child = ...; TestChild::start(process, "holdLock", {path});
namespace TestChild {

constexpr const char* kArgument = "--zelto-test-child";
using Function = std::function<int(const QStringList& arguments)>;

bool registerFunction(const char* name, Function function);
// A child that makes the application object itself, for what a program does
// before it has one.
bool registerFunctionWithoutApplication(const char* name, Function function);
bool runsWithoutApplication(const char* name);
int runRegistered(const char* name, const QStringList& arguments);

// Starts the child with stdin/stdout as pipes; waits until it has started.
void start(QProcess& process, const QString& name, const QStringList& arguments);
// Runs the child to the end and returns its exit code (-1 when it crashed).
int run(const QString& name, const QStringList& arguments, int timeoutMilliseconds = 60000);

// Starts two children of `name`, each with its arguments, lets them go at
// the same moment once both said they are ready (with sayThenWait) and
// returns their exit codes, lowest first (-1 for one that did not finish).
QList<int> race(const QString& name, const QStringList& first, const QStringList& second);

// Inside a child: writes `line` and a line break to the parent, then waits
// until the parent closes its stdin or kills it.
void sayThenWait(const char* line);

}  // namespace TestChild

#define ZELTO_TEST_CHILD(name)                                                               \
    static int zeltoTestChild_##name(const QStringList& arguments);                          \
    [[maybe_unused]] static const bool zeltoTestChildRegistered_##name =                      \
        TestChild::registerFunction(#name, zeltoTestChild_##name);                           \
    static int zeltoTestChild_##name([[maybe_unused]] const QStringList& arguments)

#define ZELTO_TEST_CHILD_WITHOUT_APPLICATION(name)                                           \
    static int zeltoTestChild_##name(const QStringList& arguments);                          \
    [[maybe_unused]] static const bool zeltoTestChildRegistered_##name =                      \
        TestChild::registerFunctionWithoutApplication(#name, zeltoTestChild_##name);          \
    static int zeltoTestChild_##name([[maybe_unused]] const QStringList& arguments)
