#pragma once

#include <QString>
#include <QWidget>

#include "connected/session/ZeltoConnectedRegisterEvents.h"

class QLabel;

// The toolbar item that says whether this computer is online and, when it
// is, how the register's live events are doing.
class ZeltoConnectedRegisterStatusItem final : public QWidget {
    Q_OBJECT
public:
    enum class Tint { green, secondary };

    struct Appearance {
        // The symbol drawn, by its system name.
        QString symbol;
        Tint tint = Tint::secondary;
        // The text beside the symbol; empty when the symbol stands alone.
        QString text;
        QString accessibleLabel;
        QString help;

        bool operator==(const Appearance&) const = default;
    };

    static Appearance appearance(const ZeltoConnectedRegisterEvents::State& events);

    explicit ZeltoConnectedRegisterStatusItem(QWidget* parent = nullptr);

    const Appearance& shown() const { return m_shown; }
    void setEvents(const ZeltoConnectedRegisterEvents::State& events);

private:
    Appearance m_shown;
    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
};
