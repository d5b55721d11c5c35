#pragma once

// Who this program is, as peers and stored data know it.
namespace ZeltoAppInfo {

// The identifier the keyring item, the data folder of the saved session and
// update manifests are named after.
constexpr const char* kBundleIdentifier = "com.mavelt.quembino.zelto";
constexpr const char* kShortVersion = ZELTO_VERSION;
constexpr const char* kDisplayName = "Quembino Zelto";

}  // namespace ZeltoAppInfo
