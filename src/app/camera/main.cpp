// The camera module (quembino-zelto-camera.so): Qt Multimedia and the
// barcode library behind one entry point, which the program opens when a
// camera is first asked for (src/entry/loader).

#include <QtGlobal>

#include "entry/ZeltoCameraSystem.h"

extern "C" Q_DECL_EXPORT const ZeltoCameraSystem* zelto_camera_system()
{
    return ZeltoCameraSystem::find();
}
