#include "support/TestChild.h"

#include <map>
#include <string>

#include <QCoreApplication>
#include <QFile>

namespace {

std::map<std::string, TestChild::Function>& registry()
{
    static std::map<std::string, TestChild::Function> functions;
    return functions;
}

}  // namespace

namespace TestChild {

bool registerFunction(const char* name, Function function)
{
    registry()[name] = std::move(function);
    return true;
}

int runRegistered(const char* name, const QStringList& arguments)
{
    const auto found = registry().find(name);
    if (found == registry().end())
        return 127;
    return found->second(arguments);
}

void start(QProcess& process, const QString& name, const QStringList& arguments)
{
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QStringList{QString::fromLatin1(kArgument), name} + arguments);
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
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void sayThenWait(const char* line)
{
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(line);
    out.write("\n");
    out.flush();
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll();
}

}  // namespace TestChild
