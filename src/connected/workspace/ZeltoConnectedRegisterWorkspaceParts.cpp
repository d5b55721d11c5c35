/*
 * Turns a weak pointer to the sale model into a plain reference, throwing ZeltoCancelled once the
 * model has been destroyed.
 */
#include "connected/workspace/ZeltoConnectedRegisterWorkspaceParts.h"

#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/session/ZeltoCancelled.h"

namespace ZeltoConnectedRegisterWorkspaceParts {

ZeltoConnectedSaleModel& alive(const QPointer<ZeltoConnectedSaleModel>& sale)
{
    if (!sale)
        throw ZeltoCancelled();
    return *sale;
}

}  // namespace ZeltoConnectedRegisterWorkspaceParts
