#pragma once

// The mode is shared with the settings panes of the feature areas.
#include "ui/ZeltoSettingsMode.h"
