#pragma once

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

class ZeltoClock;

// The branch's local date and time in the register's status bar, so that an
// operator whose computer runs in another zone still sees business time. The
// connected register gives the company's zone and locale; the local modes give
// the zone of all their other times (ZeltoTimeZone::local) and no locale, so
// Mexican Spanish. Without a zone it shows Mexico City time. It redraws at each
// minute boundary of the injected clock while it is on screen, and not at all
// while hidden.
class ZeltoBranchClock final : public QLabel {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "zelto-connected-clock";

    ZeltoBranchClock(ZeltoClock& clock, std::optional<QString> timeZoneID = std::nullopt,
                     std::optional<QString> localeID = std::nullopt, QWidget* parent = nullptr);

    // The window's clock, given after it was built (tests' fake clock).
    void setClock(ZeltoClock& clock);
    // The company of a connected register may change its zone or locale.
    void setZone(std::optional<QString> timeZoneID, std::optional<QString> localeID);

    // The zone named by `timeZoneID` when present and known; otherwise Mexico
    // City, or this computer's zone when even that is unknown.
    static QTimeZone resolvedZone(const std::optional<QString>& timeZoneID);
    // Abbreviated weekday, two-digit day, abbreviated month, year, two-digit
    // hour with the locale's day-period marker when it uses one, two-digit
    // minute; no seconds. Order and separators are the locale's.
    static QString formatted(const QDateTime& date, const QTimeZone& zone, const QString& localeID);
    // Loads what formatting in the default zone and locale needs, so that the
    // first clock does not; safe on any thread.
    static void prepare();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    static QCoro::Task<> tick(QPointer<ZeltoBranchClock> self, ZeltoClock& clock, uint64_t generation);

    ZeltoClock* m_clock;
    QTimeZone m_zone;
    QString m_localeID;
    // Raised whenever the clock leaves the screen: a waiting tick of an older
    // showing ends without redrawing.
    uint64_t m_generation = 0;
};
