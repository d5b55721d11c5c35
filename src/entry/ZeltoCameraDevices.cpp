#include "entry/ZeltoCameraDevices.h"

#include "entry/ZeltoSystemCameraAccess.h"
#include "entry/ZeltoSystemCameraSource.h"

ZeltoCameraDevices ZeltoCameraDevices::system()
{
    return {std::make_shared<ZeltoSystemCameraAccess>(),
            [] { return std::unique_ptr<ZeltoCameraFrameSource>(std::make_unique<ZeltoSystemCameraSource>()); }};
}
