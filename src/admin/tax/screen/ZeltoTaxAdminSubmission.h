#pragma once

#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

// An editor's submission awaited: the sentence it was refused with, or
// nothing once it went through. An earlier refusal stays on screen while it
// runs, so the editor shows the answer only when it comes.
namespace ZeltoTaxAdminSubmission {

QCoro::Task<std::optional<QString>> refusal(QCoro::Task<> submitting);

}  // namespace ZeltoTaxAdminSubmission
