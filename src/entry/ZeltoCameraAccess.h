#pragma once

#include <qcoro/qcorotask.h>

// Whether this program may use the camera. The system's answer in the
// program; scripted answers in the tests.
class ZeltoCameraAccess {
public:
    enum class Status { notDetermined, authorized, denied, restricted };

    virtual ~ZeltoCameraAccess() = default;

    virtual Status status() = 0;
    // Asks the person, for a status of notDetermined; true when allowed.
    virtual QCoro::Task<bool> request() = 0;
};
