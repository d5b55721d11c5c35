#pragma once

#include <functional>
#include <memory>

#include "entry/ZeltoCameraAccess.h"
#include "entry/ZeltoCameraFrameSource.h"

// What a camera scanner sheet is made with: the access check and a frame
// source for each sheet. The hosts use the system's; tests give fakes.
struct ZeltoCameraDevices {
    std::shared_ptr<ZeltoCameraAccess> access;
    std::function<std::unique_ptr<ZeltoCameraFrameSource>()> source;

    // The default video input through Qt Multimedia, and the access that the
    // device nodes allow.
    static ZeltoCameraDevices system();
};
