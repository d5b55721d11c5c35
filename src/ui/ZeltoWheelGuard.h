#pragma once

class QWidget;

// A picker that changes money (a payment method, a share, a tax
// treatment) must not change under a wheel turned to scroll the form it
// sits in: it takes the wheel only once it has the focus, by a click or
// the keyboard. Until then the wheel goes on to what holds it, so the form
// scrolls as the person meant.
namespace ZeltoWheelGuard {

void protect(QWidget* picker);

}  // namespace ZeltoWheelGuard
