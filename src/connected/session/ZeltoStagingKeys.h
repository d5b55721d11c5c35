#pragma once

#include <optional>

#include <QString>

// Signing keys a tester names for one run against a staging service (the
// project's fake service, say), whose signer holds keys of its own: the
// update feed's and the migration receipts'. They are taken only from a
// build that accepts them (the CMake option ZELTO_STAGING_KEYS, off in
// every package tools/package makes) and only in a run aimed at another
// service than the built-in one (ZELTO_SERVICE_ORIGIN set and usable); a
// run against the real service never trusts a key from its environment.
namespace ZeltoStagingKeys {

// Strict Base64 of the feed's 32-byte Ed25519 public key.
constexpr const char* kUpdateKeyVariable = "ZELTO_STAGING_UPDATE_KEY";
// "<kid>:<unpadded base64url public key>" of the receipts' key.
constexpr const char* kReceiptKeyVariable = "ZELTO_STAGING_RECEIPT_KEY";

// Whether this build may trust keys named for a staging run.
bool buildAccepts();

// The value of `variable` as this run may trust it: nothing unless the
// build accepts such keys, the service variables name a staging service
// (`originVariable`, `authoritiesVariable`: their values) and the value is
// not empty.
std::optional<QString> trusted(bool buildAccepts, const QString& originVariable, const QString& authoritiesVariable,
                               const QString& value);
// trusted() over this build and this process's environment.
std::optional<QString> fromEnvironment(const char* variable);

}  // namespace ZeltoStagingKeys
