#pragma once

#include <QString>

// The paths of one shift.
namespace ZeltoConnectedCashPath {

// "/api/mobile/pos/sessions/" + id + "/" + last; throws invalidScope unless
// the id is a service id.
QString session(const QString& sessionID, const QString& last);

}  // namespace ZeltoConnectedCashPath
