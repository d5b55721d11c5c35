// The camera table of a binary that links Qt Multimedia and the barcode
// library: the test suites, and the camera module itself.

#include "entry/ZeltoCameraSystem.h"
#include "entry/camera/ZeltoCameraScanner.h"
#include "entry/camera/ZeltoSystemCameraSource.h"
#include "entry/camera/ZeltoSystemVideoInputs.h"

namespace {

ZeltoCameraSystem linkedCamera()
{
    ZeltoCameraSystem table;
    table.scanner = [](ZeltoCameraSystem::OnScan onScan, const ZeltoCameraDevices& devices,
                       QWidget* parent) -> QDialog* { return new ZeltoCameraScanner(std::move(onScan), devices, parent); };
    table.defaultSource = [] { return std::unique_ptr<ZeltoCameraFrameSource>(std::make_unique<ZeltoSystemCameraSource>()); };
    table.hasVideoInput = ZeltoSystemVideoInputs::any;
    table.defaultVideoInput = ZeltoSystemVideoInputs::defaultInput;
    table.watchVideoInputs = ZeltoSystemVideoInputs::watch;
    return table;
}

}  // namespace

const ZeltoCameraSystem* ZeltoCameraSystem::find()
{
    static const ZeltoCameraSystem table = linkedCamera();
    return &table;
}

const ZeltoCameraSystem& ZeltoCameraSystem::get()
{
    return *find();
}
