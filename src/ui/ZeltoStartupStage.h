#pragma once

#include <QString>

// What the start-up card says is being opened.
enum class ZeltoStartupStage {
    demonstration,
    localWorkspace,
    connectedSession,
    connectedWorkspace,
    connectedRegisters,
    connectedCatalog,
};

namespace ZeltoStartupStages {

QString title(ZeltoStartupStage stage);
QString detail(ZeltoStartupStage stage);

}  // namespace ZeltoStartupStages
