#pragma once

#include "ui/ZeltoFileChooser.h"

// The local screens' name for the shared file chooser.
using ZeltoLocalFileChooser = ZeltoFileChooser;
