/*
 * Takes the default bus from the printing table's usbBus entry.
 */
#include "printing/ZeltoThermalUSBBus.h"

#include "printing/ZeltoPrintingSystem.h"

ZeltoThermalUSBBus& ZeltoThermalUSBBus::system()
{
    return ZeltoPrintingSystem::get().usbBus();
}
