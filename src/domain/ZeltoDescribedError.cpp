#include "domain/ZeltoDescribedError.h"

QString ZeltoDescribedError::shown(const std::exception& error)
{
    if (const auto* described = dynamic_cast<const ZeltoDescribedError*>(&error))
        return described->description();
    return QString::fromUtf8(kGeneralFailure);
}
