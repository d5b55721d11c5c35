#pragma once

#include <QObject>

// Whether this computer has a camera and whether this user may open it, as
// the device pane shows them. The system's answer in the program; a script
// in the tests.
class ZeltoCameraStatusSource : public QObject {
    Q_OBJECT
public:
    // What opening the default camera answered: it opened (allowed), the
    // device file's permissions refuse this user (denied), a rule above
    // them refuses everyone it covers (restricted), or anything else
    // (unconfirmed). Linux asks the person nothing before a program opens
    // the camera, so no source of this system answers notDetermined.
    enum class Permission { allowed, denied, restricted, notDetermined, unconfirmed };

    using QObject::QObject;
    ~ZeltoCameraStatusSource() override = default;

    // A video input is listed.
    virtual bool available() = 0;
    virtual Permission permission() = 0;

Q_SIGNALS:
    // A camera was plugged in or out.
    void changed();
};
