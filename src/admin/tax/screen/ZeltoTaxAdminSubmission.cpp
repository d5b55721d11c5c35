/*
 * Turns the outcome of an awaited submission into a value: a std::exception becomes its shown
 * sentence, and normal completion becomes nullopt.
 */
#include "admin/tax/screen/ZeltoTaxAdminSubmission.h"

#include <exception>

#include "domain/ZeltoDescribedError.h"

namespace ZeltoTaxAdminSubmission {

QCoro::Task<std::optional<QString>> refusal(QCoro::Task<> submitting)
{
    try {
        co_await submitting;
    } catch (const std::exception& error) {
        co_return ZeltoDescribedError::shown(error);
    }
    co_return std::nullopt;
}

}  // namespace ZeltoTaxAdminSubmission
