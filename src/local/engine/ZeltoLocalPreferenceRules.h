#pragma once

#include <vector>

#include "domain/ZeltoLocalOperationPreferences.h"
#include "domain/ZeltoTender.h"

// What the local sales preferences allow, and the form in which they may be
// stored.
namespace ZeltoLocalPreferenceRules {

// The flag of that tender.
bool allows(const ZeltoLocalOperationPreferences& preferences, ZeltoTender tender);
// The enabled tenders, always in the order cash, card, transfer.
std::vector<ZeltoTender> tenders(const ZeltoLocalOperationPreferences& preferences);

// The preferences with their three texts trimmed, or ZeltoError::invalid
// with the first rule broken (text limits, discount policy, quote validity).
ZeltoLocalOperationPreferences validated(const ZeltoLocalOperationPreferences& preferences);

}  // namespace ZeltoLocalPreferenceRules
