#pragma once

// The scope is a plain value shared below the feature areas: the settings
// navigation between the windows keeps the locked one.
#include "domain/ZeltoConnectedScope.h"
