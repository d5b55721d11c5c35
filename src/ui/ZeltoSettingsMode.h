#pragma once

// The mode as the settings window sees it.
enum class ZeltoSettingsMode { demonstration, local, connected };
