/*
 * Builds the system's camera devices; the lambda puts off ZeltoCameraSystem::get() until a frame
 * source is wanted.
 */
#include "entry/ZeltoCameraDevices.h"

#include "entry/ZeltoCameraSystem.h"
#include "entry/ZeltoSystemCameraAccess.h"

ZeltoCameraDevices ZeltoCameraDevices::system()
{
    return {std::make_shared<ZeltoSystemCameraAccess>(), [] { return ZeltoCameraSystem::get().defaultSource(); }};
}
