#pragma once

#include <ctime>

#include <QByteArray>

// Sets this process's time zone (TZ) for the life of the object, so that
// dates printed "in this computer's zone" come out the same on every machine.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone = "America/Mexico_City")
        : m_had(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_had;
    QByteArray m_previous;
};
