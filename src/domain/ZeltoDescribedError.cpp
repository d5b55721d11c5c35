/*
 * Chooses the sentence a screen shows for a failure.
 */
#include "domain/ZeltoDescribedError.h"

QString ZeltoDescribedError::shown(const std::exception& error)
{
    if (const auto* described = dynamic_cast<const ZeltoDescribedError*>(&error))
        return described->description();
    return QString::fromUtf8(kGeneralFailure);
}

QString ZeltoDescribedError::shown(const std::exception_ptr& error)
{
    try {
        // `error` must hold an exception: rethrowing a null pointer is undefined. Rethrowing
        // recovers the type, which the other overload needs.
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return shown(caught);
    } catch (...) {
        return QString::fromUtf8(kGeneralFailure);
    }
}
