#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/reports/ZeltoConnectedReportFilters.h"
#include "connected/reports/ZeltoConnectedSalesOverview.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "ui/ZeltoFileChooser.h"

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ZeltoClock;

// "Resumen y reportes": the branch's sales overview for a range of days
// picked in the branch's zone, and the export of every matching order as a
// CSV file. The service is reached only through the operations it is given.
class ZeltoConnectedSalesReportsView final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ZeltoConnectedScope scope;
        std::optional<QString> timeZone;
        // Who operates the register now; throws when that cannot be told.
        std::function<ZeltoConnectedOwner()> currentOwner;
        std::function<QCoro::Task<QByteArray>(ZeltoConnectedReportRange, ZeltoCancelToken)> loadOverview;
        std::function<QCoro::Task<QByteArray>(ZeltoConnectedReportFilters, int64_t page, std::optional<QString> asOf,
                                              ZeltoCancelToken)>
            loadPage;
        // Where the file goes; nothing when the person dismissed the panel.
        ZeltoFileChooser::ChooseExportPath chooseExportPath;
    };

    // The key of the overview load.
    struct Request {
        std::optional<ZeltoConnectedReportRange> range;
        QUuid refreshID;
        bool operator==(const Request&) const = default;
    };

    struct State {
        QDateTime from;
        QDateTime to;
        QUuid refreshID;
        QString query;
        ZeltoConnectedReportStatus status = ZeltoConnectedReportStatus::all;
        ZeltoConnectedReportTender paymentMethod = ZeltoConnectedReportTender::all;
        std::optional<ZeltoConnectedSalesOverview> overview;
        bool loading = true;
        std::optional<QString> failure;
        std::optional<QString> exportProgress;
        std::optional<QString> exportMessage;
        bool exporting = false;
        bool operator==(const State&) const = default;
    };

    ZeltoConnectedSalesReportsView(Inputs inputs, const ZeltoClock& clock, QWidget* parent = nullptr);
    ~ZeltoConnectedSalesReportsView() override;

    const State& state() const { return m_state; }
    // The zone days are picked and written in: the branch's, else Mexico City.
    const QTimeZone& reportZone() const { return m_zone; }
    Request request() const;

    void setDays(QDate from, QDate to);
    void refresh();
    void startExport();
    void cancelExport();

Q_SIGNALS:
    void changed();

private:
    template <typename Change>
    void update(Change&& change);
    void reload();
    void render();
    void showOverview();
    QString money(int64_t cents) const;
    static QCoro::Task<> fetch(QPointer<ZeltoConnectedSalesReportsView> view, Request request, ZeltoCancelToken cancel);
    static QCoro::Task<> exporting(QPointer<ZeltoConnectedSalesReportsView> view, ZeltoConnectedReportRange range,
                                   ZeltoCancelToken cancel);

    Inputs m_inputs;
    const ZeltoClock& m_clock;
    QTimeZone m_zone;
    State m_state;
    Request m_loaded;
    ZeltoCancelToken m_overviewLoad;
    ZeltoCancelToken m_export;
    bool m_rendering = false;
    std::optional<ZeltoConnectedSalesOverview> m_shownOverview;

    QPushButton* m_refresh = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QStackedWidget* m_section = nullptr;
    QWidget* m_rangePane = nullptr;
    QWidget* m_loadingPane = nullptr;
    QLabel* m_failure = nullptr;
    QWidget* m_nothing = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_locked = nullptr;
    QVBoxLayout* m_figures = nullptr;
    QWidget* m_figuresShown = nullptr;
    QWidget* m_exportRow = nullptr;
    QLineEdit* m_query = nullptr;
    QComboBox* m_statusPicker = nullptr;
    QComboBox* m_paymentPicker = nullptr;
    QPushButton* m_exportButton = nullptr;
    QProgressBar* m_progressIndicator = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_cancelExport = nullptr;
    QLabel* m_message = nullptr;
};
