#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/ZeltoSettingsRequest.h"
#include "connected/data/ZeltoImportedRecordsWire.h"
#include "connected/orders/ZeltoImportedDraftAdoption.h"
#include "connected/orders/ZeltoImportedDraftRecord.h"
#include "connected/session/ZeltoConnectedRequest.h"
#include "connected/session/ZeltoConnectedScope.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The sheet "Registros importados": the records the migration of a local
// register left in the account, page by page and by type. A held order, or
// the order in progress at the migration, is recovered into the working
// orders; a record's JSON copy and, for administrators, the migration
// archive are saved as files. It keeps nothing after it closes, and cannot
// be closed while a recovery or an archive download runs.
class ZeltoImportedRecordsView final : public QDialog {
    Q_OBJECT
public:
    using Outcome = ZeltoImportedDraftAdoption::Outcome;
    // One request through the settings allow-list; the reply as received.
    using Transport = std::function<QCoro::Task<ZeltoConnectedResponse>(ZeltoSettingsRequest request)>;
    using Recover = std::function<QCoro::Task<Outcome>(ZeltoImportedDraftRecord record)>;

    using Record = ZeltoImportedRecordsWire::Record;

    struct Inputs {
        ZeltoConnectedScope scope;
        Transport transport;
        Recover recover;
        std::function<void()> onRecovered;
        std::function<void()> onOpenRegister;
        bool canExportArchive = false;
    };

    struct State {
        QString type;
        int64_t page = 1;
        int64_t pageCount = 0;
        // Every new value starts a load and makes the earlier ones stale.
        int64_t refreshID = 0;
        std::vector<Record> records;
        bool busy = true;
        std::optional<QString> notice;
        bool recovering = false;
        std::optional<QString> recoveryError;
        std::optional<Outcome> recoveryOutcome;
    };

    static constexpr const char* kCopyName = "Zelto-registro-importado.json";
    static constexpr const char* kArchiveName = "Zelto-respaldo-original.json";

    explicit ZeltoImportedRecordsView(Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoImportedRecordsView() override;

    const State& state() const { return m_state; }

    // "Actividad", "Caja", …; the key itself for a type not in the table.
    static QString typeTitle(const QString& key);
    // "Disponible", "Recuperado", "Archivado"; "Estado sin confirmar" for
    // any other.
    static QString stateTitle(const QString& key);
    static QString recoveryTitle(Outcome outcome);

    // The filter: back to page 1 of that type ("" for all).
    void setType(const QString& type);
    void reload();
    void previousPage();
    void nextPage();
    // The row's order into the working orders.
    void adopt(int row);
    void saveCopy(int row);
    void exportArchive(int row);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static QCoro::Task<> load(QPointer<ZeltoImportedRecordsView> self);
    static QCoro::Task<> adopting(QPointer<ZeltoImportedRecordsView> self, ZeltoImportedDraftRecord record);
    static QCoro::Task<> archiving(QPointer<ZeltoImportedRecordsView> self, Record row);
    void restart();
    void render();
    QWidget* rowView(int index);

    Inputs m_inputs;
    State m_state;
    bool m_started = false;

    QPushButton* m_close = nullptr;
    QWidget* m_filters = nullptr;
    QComboBox* m_type = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_outcome = nullptr;
    QLabel* m_outcomeText = nullptr;
    QStackedWidget* m_content = nullptr;
    QLabel* m_notice = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_paging = nullptr;
    QPushButton* m_previous = nullptr;
    QLabel* m_pageText = nullptr;
    QPushButton* m_next = nullptr;
};
