#pragma once

#include <QString>

// The parts of the program that need large system libraries (printing
// through CUPS, USB, the print dialog) are built as modules, opened at their
// first use, so that the program starts without loading those libraries.
// An installed program finds them in ../lib/quembino-zelto beside its
// bin/ folder, a build beside the executable.
namespace ZeltoModule {

// The folder modules are looked for in.
QString folder();
// Looks for modules in `path` from now on (tests); empty: the usual place.
void setFolder(const QString& path);

// The entry point `symbol` of the module file `name` in folder(), opened
// once and kept open for the life of the process; nullptr, with the reason
// written to the log, when the file is missing, does not open or has no
// such entry. Safe from any thread.
void* entry(const QString& name, const char* symbol);

// The table the entry point `symbol` of `name` returns, when its first
// member, `size`, says it has this build's layout; nullptr otherwise.
template <class Table> const Table* table(const char* name, const char* symbol)
{
    using Entry = const Table* (*)();
    const auto found = reinterpret_cast<Entry>(entry(QString::fromLatin1(name), symbol));
    const Table* made = found ? found() : nullptr;
    return made && made->size == sizeof(Table) ? made : nullptr;
}

}  // namespace ZeltoModule
