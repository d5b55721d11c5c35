#pragma once

#include <optional>

#include <QWidget>

class ZeltoBranchClock;
class ZeltoClock;

// The trailing status group of every register's toolbar, in a fixed order:
// the printer route symbol (when the program has a printer), the caller's
// status content, then the branch clock.
class ZeltoRegisterStatusToolbar final : public QWidget {
    Q_OBJECT
public:
    // `printer` and `status` may be null; the group takes ownership of both.
    ZeltoRegisterStatusToolbar(QWidget* printer, QWidget* status, ZeltoClock& clock,
                               std::optional<QString> timeZoneID, std::optional<QString> localeID,
                               QWidget* parent = nullptr);

    ZeltoBranchClock& clock() const { return *m_clock; }

private:
    ZeltoBranchClock* m_clock = nullptr;
};
