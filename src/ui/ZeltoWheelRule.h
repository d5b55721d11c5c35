#pragma once

// A control that holds a value (a choice, a number, a date, a slider) takes
// the mouse wheel only once it has the focus, by a click or the keyboard.
// The focus a window gives a control as it opens, or that the program moves
// to it, is neither: a sheet that opens on a choice lets the wheel turn it
// only once the person clicked it, tabbed to it or typed in it. Until then
// the wheel goes on to what holds it, so a page or a sheet turned over its
// controls scrolls as the person meant and no saved setting, amount or date
// changes under it. One rule for the whole program: installed once on the
// application, before its first window.
namespace ZeltoWheelRule {

void install();

}  // namespace ZeltoWheelRule
