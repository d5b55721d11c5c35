#pragma once

#include "printing/ZeltoThermalUSBBus.h"

// The machine's USB bus through libusb, behind ZeltoThermalUSBBus::system().
namespace ZeltoSystemUSBBus {

ZeltoThermalUSBBus& bus();

}  // namespace ZeltoSystemUSBBus
