#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/data/ZeltoImportedRecordsView.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "ui/ZeltoSection.h"

class QLabel;
class QPushButton;
class ZeltoClock;
class ZeltoConnectedAccount;
class ZeltoOfflinePreparationSection;
class ZeltoSettingsNavigation;

// The first part of the settings window's data section with a connected
// session: whether this computer still holds, for this register and
// operator, a write of the cash, sale or quote journal that never
// resolved, each with the way to the section that resolves it, the offline
// preparations of this register and operator, and the records imported
// from a local register. It reads the journals and never
// writes them; a journal whose lock another holder keeps is given up after
// its own patience, without freezing the window.
class ZeltoConnectedDataSettings final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ZeltoConnectedScope scope;
        // Whose entries are looked up.
        ZeltoConnectedOwner owner;
        ZeltoConnectedAccount* account = nullptr;
        // Opens the register window at a section.
        std::function<void(ZeltoSection)> onNavigate;
        // None: nothing counts as locked and no register hears of a recovery.
        ZeltoSettingsNavigation* navigation = nullptr;
        // What the quote journal's patience runs on.
        ZeltoClock* clock = nullptr;
        bool uiTesting = false;
    };

    struct State {
        bool cash = false;
        bool sale = false;
        bool quote = false;
        std::optional<QString> journalError;
        // A pass is under way.
        bool refreshing = false;
        bool operator==(const State&) const = default;
    };

    explicit ZeltoConnectedDataSettings(Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoConnectedDataSettings() override;

    const State& state() const { return m_state; }
    // One pass over the three journals; a pass still running is left to
    // end without effect.
    void refresh();
    // "Consultar registros importados".
    ZeltoImportedRecordsView* openImportedRecords();
    ZeltoImportedRecordsView* importedRecords() const { return m_browser; }
    // "Preparaciones sin conexión", between the pending operations and the
    // imported records.
    ZeltoOfflinePreparationSection* offlinePreparations() const { return m_offline; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> pass(QPointer<ZeltoConnectedDataSettings> self, int64_t generation);
    bool canExportArchive() const;
    ZeltoOfflinePreparationSection* makeOfflinePreparations();
    void render();

    Inputs m_inputs;
    State m_state;
    int64_t m_generation = 0;
    QPointer<ZeltoImportedRecordsView> m_browser;
    ZeltoOfflinePreparationSection* m_offline = nullptr;

    QLabel* m_error = nullptr;
    QWidget* m_rows[3] = {};
    QLabel* m_empty = nullptr;
};
