/*
 * Reads a signing key from the environment and lets it through only past gates taken in order: the
 * build switch, non-empty values, and a service origin that can be read and differs from the
 * built-in one.
 */
#include "connected/session/ZeltoStagingKeys.h"

#include "connected/session/ZeltoConnectedService.h"
#include "domain/ZeltoError.h"

#ifndef ZELTO_STAGING_KEYS
#error "ZELTO_STAGING_KEYS must say whether this build trusts keys named for a staging run"
#endif

bool ZeltoStagingKeys::buildAccepts()
{
    return ZELTO_STAGING_KEYS != 0;
}

std::optional<QString> ZeltoStagingKeys::trusted(bool buildAccepts, const QString& originVariable,
                                                 const QString& authoritiesVariable, const QString& value)
{
    if (!buildAccepts || value.isEmpty() || originVariable.isEmpty())
        return std::nullopt;
    try {
        // The same reading the connection makes: a value it refuses leaves
        // the run without a service, and so without a staging one.
        const ZeltoConnectedService service = ZeltoConnectedService::fromVariables(originVariable, authoritiesVariable);
        // Naming the built-in origin explicitly still counts as a run against the real service, so
        // the key is dropped.
        if (service.origin == ZeltoConnectedService::builtIn().origin)
            return std::nullopt;
    } catch (const ZeltoError&) {
        return std::nullopt;
    }
    return value;
}

std::optional<QString> ZeltoStagingKeys::fromEnvironment(const char* variable)
{
    // Unset variables read as empty strings, which trusted() turns into nothing.
    return trusted(buildAccepts(), qEnvironmentVariable(ZeltoConnectedService::kOriginVariable),
                   qEnvironmentVariable(ZeltoConnectedService::kAuthoritiesVariable), qEnvironmentVariable(variable));
}
