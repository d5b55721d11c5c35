#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include "platform/ZeltoMemory.h"

// The main of a benchmark that draws widgets: off screen unless a platform
// is chosen, freed memory kept as the program keeps it at start-up.
inline int runWidgetBenchmarks(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ZeltoMemory::keepFreedMemoryForReuse();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
