#pragma once

// What the main window's first frame and the register ask of the system the
// first time (the font database, the clock's calendar data, the menu bar's
// and the sample articles' pictures), loaded on workers beside the start-up
// instead of in its path. The image format plugins are not among them: the
// pictures are read by the reader of their own format alone (ZeltoPackedPng).
namespace ZeltoStartupWarmUp {

// Starts reading the fontconfig configuration and its caches, which the
// font database's filling begins with, while the application object is
// made. Called first in main.
void startBeforeApplication();

// Starts the loading once per process; later calls do nothing. Needs the
// application object. The main thread that asks for one of these meanwhile
// waits for the worker's load rather than loading it a second time.
void start();

// Waits for the loads started. Called before the application object goes:
// a worker still reading the font database then would read a destroyed one.
void finish();

}  // namespace ZeltoStartupWarmUp
