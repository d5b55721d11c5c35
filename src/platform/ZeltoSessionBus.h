#pragma once

// The keyring is reached over the D-Bus session bus. When the program starts
// without one announced, the D-Bus library would "autolaunch" a bus of its
// own through the X display, and that bus outlives the program. The program
// starts nothing it does not stop: it uses the session's bus only.
namespace ZeltoSessionBus {

// Call at the start of main(), before anything talks to D-Bus. When no bus
// address is set, names the session's standard bus in the runtime folder,
// so that a missing bus is a failed connection (the keyring is then
// unreachable and the screens say so), never a newly started one.
void useSessionBusOnly();

}  // namespace ZeltoSessionBus
