#pragma once

#include <functional>

#include <QByteArray>

class QObject;

// The computer's video inputs as Qt Multimedia lists them, behind
// ZeltoCameraSystem.
namespace ZeltoSystemVideoInputs {

bool any();
// The default input's device id; empty when there is none.
QByteArray defaultInput();
// Calls `changed` while `owner` lives whenever the inputs change.
void watch(QObject* owner, std::function<void()> changed);

}  // namespace ZeltoSystemVideoInputs
