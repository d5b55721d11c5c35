/*
 * Lets the test binary start itself again to run one function by name in a separate process.
 * Functions are entered in a registry during static initialisation, so the child, being the same
 * program, finds the same names. Parent and child talk over pipes: a line on stdout says the child
 * is ready, and the end of its stdin lets it go on.
 */
#include "support/TestChild.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <QCoreApplication>
#include <QFile>

namespace {

std::map<std::string, TestChild::Function>& registry()
{
    // Built on first use, because registrations run from static initialisers of other source
    // files, whose order is not fixed.
    static std::map<std::string, TestChild::Function> functions;
    return functions;
}

std::set<std::string>& withoutApplication()
{
    static std::set<std::string> names;
    return names;
}

}  // namespace

namespace TestChild {

bool registerFunction(const char* name, Function function)
{
    registry()[name] = std::move(function);
    return true;
}

bool registerFunctionWithoutApplication(const char* name, Function function)
{
    withoutApplication().insert(name);
    return registerFunction(name, std::move(function));
}

bool runsWithoutApplication(const char* name)
{
    return withoutApplication().count(name) != 0;
}

int runRegistered(const char* name, const QStringList& arguments)
{
    const auto found = registry().find(name);
    // An unknown name gives 127, the code shells use for a command not found.
    if (found == registry().end())
        return 127;
    return found->second(arguments);
}

void start(QProcess& process, const QString& name, const QStringList& arguments)
{
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QStringList{QString::fromLatin1(kArgument), name} + arguments);
    // The child's stderr shows up in the parent's; stdout stays a pipe, so the ready line can be
    // read.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    process.waitForStarted();
}

int run(const QString& name, const QStringList& arguments, int timeoutMilliseconds)
{
    QProcess process;
    start(process, name, arguments);
    if (!process.waitForFinished(timeoutMilliseconds)) {
        process.kill();
        // Waits for the killed child to be gone before its QProcess is destroyed.
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QList<int> race(const QString& name, const QStringList& first, const QStringList& second)
{
    QProcess one, two;
    start(one, name, first);
    start(two, name, second);
    // Neither child is released until both have spoken; if one stays silent, both are killed and
    // count as -1.
    const bool ready = one.waitForReadyRead(30000) && two.waitForReadyRead(30000);
    QList<int> codes;
    for (QProcess* child : {&one, &two}) {
        if (ready)
            child->closeWriteChannel();
        else
            child->kill();
        const bool finished = child->waitForFinished(30000);
        codes.append(finished && child->exitStatus() == QProcess::NormalExit ? child->exitCode() : -1);
    }
    // Sorted, so the result does not depend on which child won: codes 1 and 0 give 0, 1.
    std::sort(codes.begin(), codes.end());
    return codes;
}

void sayThenWait(const char* line)
{
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(line);
    out.write("\n");
    // Without the flush the line could stay in the buffer while both sides wait for each other.
    out.flush();
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll();
}

}  // namespace TestChild
