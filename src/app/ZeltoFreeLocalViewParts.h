#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "domain/ZeltoDemoState.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "local/freelocal/ZeltoFreeLocalProfile.h"

class ZeltoClock;
class ZeltoDemoRegister;

// What the free local window's files share: the restore's measure, the
// sentences of a business open elsewhere and the opening of its register.
namespace ZeltoFreeLocalViewParts {

// The restore's bar counts in thousandths.
constexpr int kProgressSteps = 1'000;

// What each action says when another program has the business open: each
// its own sentence, so that pressing one answers even while the other's
// shows.
QString openElsewhere();
QString restoreElsewhere();

// The free local register of `profile`'s business stored through
// `repository`: opened on `stored` when its caller has just stored it,
// otherwise read from the file. Throws as the register does.
std::shared_ptr<ZeltoDemoRegister> openLocalRegister(const ZeltoDemoRepository& repository,
                                                     std::optional<ZeltoDemoState> stored,
                                                     const ZeltoFreeLocalProfile& profile, const ZeltoClock& clock);

}  // namespace ZeltoFreeLocalViewParts
