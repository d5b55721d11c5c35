/*
 * Sorts a failed write by rethrowing its stored exception and catching it by type. Both functions
 * need a non-null pointer, which std::rethrow_exception requires.
 */
#include "support/tickets/wire/ZeltoSupportWriteState.h"

#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"

namespace ZeltoSupportWriteState {

bool definiteRejection(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ZeltoConnectedError& failure) {
        if (failure.nothingSent())
            return true;
        // 404 gives true; 408, 429 and 503 give false, since the write may still have happened or
        // may yet succeed.
        return failure.kind() == ZeltoConnectedError::Case::status && failure.code() >= 400 && failure.code() <= 499
            && failure.code() != 408 && failure.code() != 429;
    } catch (const ZeltoError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString description(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ZeltoDescribedError& failure) {
        return failure.description();
    } catch (...) {
        // Status 0 is no real HTTP status; it only selects the general sentence.
        return ZeltoConnectedError::status(0).description();
    }
}

}  // namespace ZeltoSupportWriteState
