#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "migration/ZeltoMacMigrationCoordinator.h"
#include "migration/wire/ZeltoMacMigrationDevice.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ZeltoConnectedAccount;
class ZeltoSettingsStore;

// "Llevar datos a Quembino": the sheet through which an administrator moves
// the free local business into the connected account's company, branch and
// register. It shows the destination, prepares the local copy, asks before
// uploading and before importing, shows progress, conflicts and proposals,
// and hands over to the connected account when done. Every step is the
// coordinator's; the sheet decides only what is offered and when it runs,
// and it cannot be closed while one runs.
class ZeltoMacMigrationView final : public QDialog {
    Q_OBJECT
public:
    // What the sheet works with: the installation that signs, and the
    // coordinator over the free local database made for it. Throws when
    // the database cannot be opened.
    struct Engine {
        std::unique_ptr<ZeltoMacMigrationDevice> device;
        std::unique_ptr<ZeltoMacMigrationCoordinator> coordinator;
    };
    using Start = std::function<Engine(ZeltoConnectedAccount& account)>;
    // Shows the file at a path to the person: its folder, the file selected
    // where the desktop can do it.
    using Reveal = std::function<void(const QString& path)>;

    static constexpr int kMinimumWidth = 590;
    static constexpr int kMinimumHeight = 415;

    ZeltoMacMigrationView(ZeltoConnectedAccount& account, std::function<void()> openConnected, Start start,
                          Reveal reveal = {}, QWidget* parent = nullptr);
    ~ZeltoMacMigrationView() override;

    // The program's parts: the free local database (kept apart under
    // "--ui-testing"), this installation's key in the keyring, the system
    // clock.
    static Start freeLocal(ZeltoSettingsStore& settings, bool uiTesting, ZeltoDemoRepository repository);
    // The desktop's file manager with the file selected, else its folder.
    static void revealInFolder(const QString& path);

    ZeltoMacMigrationCoordinator* coordinator() const { return m_engine.coordinator.get(); }
    const std::optional<QString>& error() const { return m_error; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    using Operation = std::function<QCoro::Task<>(ZeltoMacMigrationCoordinator&)>;

    void startUp();
    // `reachesService`: the operation talks to the service as the job's
    // destination, so it needs the connected account's session open on it.
    void start(Operation operation, bool reachesService = true);
    void prepare();
    QCoro::Task<> runOperation(Operation operation, bool reachesService);
    // Opens the saved session of the connected account when none is open
    // (a program started in another mode has none); false, with the way to
    // the connected account offered, when it cannot be.
    QCoro::Task<bool> openSession();
    void handOver();
    void confirmUpload();
    void confirmImport();
    void coordinatorChanged();
    void rebuild();
    // The row under the form: what runs, the photos a preparation has made
    // ready, and the way to stop it.
    void showProgress();
    // As tall as the form asks, within the screen.
    void fitToForm();
    QWidget* chooser();
    // What the business would carry, before a preparation, and the refusal
    // it is sure to meet; nothing while it was not counted.
    QWidget* carried();
    QWidget* jobView(const ZeltoMacMigrationJob& job);
    bool isBusy() const;

    QPointer<ZeltoConnectedAccount> m_account;
    std::function<void()> m_openConnected;
    Start m_start;
    Reveal m_reveal;
    Engine m_engine;
    std::optional<QString> m_error;
    bool m_started = false;
    // The saved session is being opened before an operation.
    bool m_openingSession = false;
    // It could not be: the sheet offers the way to the connected account.
    bool m_accountNeeded = false;
    // What stops the preparation under way.
    std::optional<ZeltoCancelToken> m_preparation;
    // Whether the form shown was made for a run.
    bool m_formBusy = false;
    // The business was asked to be counted for the destination chooser.
    bool m_estimateAsked = false;

    QPushButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_form = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_stopPreparing = nullptr;
    QLabel* m_failure = nullptr;
};
