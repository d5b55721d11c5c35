#include "app/ZeltoRegisterOpener.h"

#include "local/engine/ZeltoDemoRegister.h"

ZeltoOpenedRegister zeltoOpenDemoRegister(const std::optional<QString>& databasePath)
{
    const ZeltoDemoRepository repository =
        databasePath ? ZeltoDemoRepository(*databasePath, false) : ZeltoDemoRepository::inApplicationSupport();
    return std::make_shared<ZeltoDemoRegister>(repository);
}
