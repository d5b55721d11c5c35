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

// Sets aside an installation identifier beside the business of
// `repository` that cannot be read, and puts back the one the stored
// business is bound to (a new one when none is stored), so that the
// register opens: selling needs no more. Returns where it was set aside,
// nothing when the identifier could be read; `stored` then holds the
// business read to tell it. A business that cannot be read is thrown with
// its failure, and the identifier is left where it is.
std::optional<QString> mendInstallation(const ZeltoDemoRepository& repository, std::optional<ZeltoDemoState>& stored);

}  // namespace ZeltoFreeLocalViewParts
