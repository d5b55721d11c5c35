/*
 * Rethrows the captured exception so that catch clauses can sort it by type, trying described
 * errors ahead of the general std::exception.
 */
#include "connected/orders/serve/screen/ZeltoServeFailure.h"

#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoDescribedError.h"

QString ZeltoServeFailure::text(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ZeltoDescribedError& described) {
        return described.description();
    } catch (const std::exception&) {
        return ZeltoConnectedError::invalidResponse().description();
    }
}
