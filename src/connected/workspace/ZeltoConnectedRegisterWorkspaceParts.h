#pragma once

#include <QPointer>

class ZeltoConnectedSaleModel;

// What the register workspace's files share.
namespace ZeltoConnectedRegisterWorkspaceParts {

// The panel's actions hold the model weakly: a task of the panel that
// outlives the register finds it gone and stops there.
ZeltoConnectedSaleModel& alive(const QPointer<ZeltoConnectedSaleModel>& sale);

}  // namespace ZeltoConnectedRegisterWorkspaceParts
