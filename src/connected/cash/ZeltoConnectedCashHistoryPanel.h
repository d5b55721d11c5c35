#pragma once

#include <optional>

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashClosure.h"
#include "connected/cash/ZeltoConnectedCashHistory.h"
#include "connected/cash/ZeltoConnectedCashRevision.h"
#include "connected/cash/ZeltoConnectedCashRevisionPanel.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ZeltoClock;
class ZeltoConnectedCashModel;

// "Historial de cierres": the last shift of the register closed on a day
// picked by the operator, with its figures and audit trail; its report, and
// for those the cash model lets revise it, its adjustment, reopening or
// invalidation. "Today" is the branch's, in whose zone the service files a
// close. A load belongs to the search (day, reload count) it was started
// for: an answer for a search no longer shown is dropped.
class ZeltoConnectedCashHistoryPanel final : public QDialog {
    Q_OBJECT

public:
    // What the report of the shown close is opened with: its figures, and
    // the shift whose ticket it prints unless the close was imported.
    struct Report {
        ZeltoConnectedCashClosure closure;
        ZeltoConnectedCashSettlement settlement;
        std::optional<QString> sessionID;
        bool imported = false;
    };
    struct Search {
        QString day;
        int refreshID = 0;
        bool operator==(const Search&) const = default;
    };

    // `zone` is the branch's: with the register's `clock` it decides today,
    // and the day keys.
    ZeltoConnectedCashHistoryPanel(ZeltoConnectedCashModel& model, QTimeZone zone, const ZeltoClock& clock,
                                   QWidget* parent = nullptr);

    // The key of a calendar day, "yyyy-MM-dd".
    static QString dayKey(const QDate& day);

    const Search& search() const { return m_search; }
    bool loading() const { return m_loading; }
    const std::optional<ZeltoConnectedCashHistory>& record() const { return m_record; }
    const std::optional<QString>& failure() const { return m_failure; }
    // Answers that came for a search no longer on screen, and were dropped.
    int droppedAnswers() const { return m_dropped; }
    // The revision sheet on screen, if any.
    ZeltoConnectedCashRevisionPanel* revisionSheet() const { return m_revisionSheet; }

    // Looks at another day.
    void setDay(const QDate& day);
    // "Actualizar": the same day again.
    void refresh();
    // Opens the revision sheet for the shown close.
    void revise(ZeltoConnectedCashRevision revision);

Q_SIGNALS:
    // "Ver reporte" for the shown close.
    void reportRequested(const ZeltoConnectedCashHistoryPanel::Report& report);

private:
    static QCoro::Task<> load(QPointer<ZeltoConnectedCashHistoryPanel> panel, Search search);
    static QCoro::Task<> submit(QPointer<ZeltoConnectedCashHistoryPanel> panel, ZeltoConnectedCashHistory record,
                                ZeltoConnectedCashRevision revision, QString reason);
    void start();
    void requestReport();
    void modelChanged();
    void rebuild();
    QWidget* details(const ZeltoConnectedCashHistory& record);

    ZeltoConnectedCashModel& m_model;
    QTimeZone m_zone;

    Search m_search;
    bool m_loading = true;
    int m_dropped = 0;
    std::optional<ZeltoConnectedCashHistory> m_record;
    std::optional<QString> m_failure;
    QPointer<ZeltoConnectedCashRevisionPanel> m_revisionSheet;

    QDateEdit* m_date;
    QLabel* m_notice;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    QPushButton* m_actions = nullptr;
};
