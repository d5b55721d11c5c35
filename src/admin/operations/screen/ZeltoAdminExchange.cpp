/*
 * Runs the optional re-read after a save and turns its outcome, exceptions included, into a bool.
 */
#include "admin/operations/screen/ZeltoAdminExchange.h"

namespace ZeltoAdminExchange {

QCoro::Task<bool> refresh(ZeltoOperationSettingsDidSave didSave)
{
    if (!didSave)
        co_return true;
    try {
        auto reading = didSave();
        co_await reading;
        co_return true;
    } catch (...) {
        co_return false;
    }
}

}  // namespace ZeltoAdminExchange
