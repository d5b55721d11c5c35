/*
 * Hands every caller the same notifier, built on the first call.
 */
#include "local/engine/ZeltoMigrationHold.h"

ZeltoMigrationHold& ZeltoMigrationHold::notifier()
{
    static ZeltoMigrationHold hold;
    return hold;
}
