#pragma once

#include <exception>

#include <QString>

// Whether a support write that failed certainly did not take effect, so
// that its form may be edited and sent again.
namespace ZeltoSupportWriteState {

// True for a 4xx status other than 408 and 429, for a local refusal
// (ZeltoError) and for a failure proven to have sent nothing; false for
// everything else, cancellation included.
bool definiteRejection(std::exception_ptr error);

// What the support screens show for a failure: the program's own sentence
// unchanged, or the general one of a failed request.
QString description(std::exception_ptr error);

}  // namespace ZeltoSupportWriteState
