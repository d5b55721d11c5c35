#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "local/freelocal/ZeltoFreeBackup.h"
#include "local/freelocal/ZeltoFreeDepartures.h"
#include "platform/ZeltoLockFile.h"

class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QStackedLayout;
class QVBoxLayout;
class Quembino_ZeltoApp;
class ZeltoDemoRegister;
class ZeltoDemoRepository;
class ZeltoFreeBackupCopiesList;
class ZeltoWindow;

// The whole window while the free local business ("Zelto Ondravel") is the
// mode: the start-up card while the business opens, then the register
// window over it, or else its own panel: when opening failed, when the
// register window's menu or the settings window asks for the business's
// options, or before the owner gave the business a name. From the panel the
// owner opens the business, saves it to a backup file, restores one after a
// confirmation, or leaves for the demonstration or a connected account.
// Every operation runs on the main thread from start to end, but for the
// reading of a chosen file (its bytes, the stored revision, its summary; it
// may hold a Windows edition business to convert), and for the confirmed
// restore with the reopening of the business it stored: those run on a
// worker while the window keeps drawing, and the business they replace is
// let go on a worker too. The
// converted business is what the confirmed restore stores. While a restore
// runs, the panel shows how far it has come, its buttons wait, and closing
// the window or quitting waits for it to end.
class ZeltoFreeLocalView final : public QWidget {
    Q_OBJECT
public:
    // The free local business's database: a folder of this run only under
    // "--ui-testing".
    static ZeltoDemoRepository freeLocalRepository(bool uiTesting);
    using Action = std::function<void()>;
    // Where to save a backup, suggesting a file name; nothing when the user
    // gave up. The standard save dialog unless replaced.
    using ChooseSavePath = std::function<std::optional<QString>(QWidget* parent, const QString& suggestedName)>;
    // Which backup file to read; nothing when the user gave up.
    using ChooseOpenPath = std::function<std::optional<QString>(QWidget* parent)>;
    // This computer's installation identifier, which a restored business is
    // bound to; asked on the restore's worker once the safety copy is
    // written. The one kept beside the database unless replaced.
    using Authorize = std::function<QString()>;

    ZeltoFreeLocalView(Quembino_ZeltoApp& app, Action onDemo, Action onConnected,
                       ZeltoClock& clock = ZeltoClock::system(), QWidget* parent = nullptr);
    ~ZeltoFreeLocalView() override;

    void setSavePathChooser(ChooseSavePath choose) { m_chooseSave = std::move(choose); }
    void setOpenPathChooser(ChooseOpenPath choose) { m_chooseOpen = std::move(choose); }
    void setRestoreAuthorize(Authorize authorize) { m_authorize = std::move(authorize); }

    bool isStartingUp() const { return m_startup; }
    const std::shared_ptr<ZeltoDemoRegister>& openRegister() const { return m_register; }
    bool showsOptions() const { return m_showOptions; }
    const std::optional<QString>& failure() const { return m_failure; }
    const std::optional<QString>& message() const { return m_message; }
    // A confirmed restore is running on the worker.
    bool isRestoring() const { return m_restoring; }
    // The register window while it is shown.
    ZeltoWindow* registerWindow() const;
    // The restore confirmation while it is up.
    QMessageBox* confirmation() const;

    // The panel's operations, also reached by its buttons.
    void openLocalBusiness();
    void exportBackup();
    void chooseBackup();
    // Reads the backup at `path` (a file chosen, or one of the copies the
    // panel lists) and asks to confirm its restore.
    void inspectBackup(const QString& path);
    void restoreBackup();

    // "Backup" file name proposed for a save at `now`: the UTC calendar day.
    static QString suggestedFileName(const QDateTime& now);

private:
    // What the worker made of a chosen file: the file as its restore takes
    // it, the stored revision it would replace, its summary, what of the
    // stored business it leaves out, and whether its numbering needs to
    // continue after the folios already printed.
    struct Inspection {
        std::shared_ptr<ZeltoFreeBackup::ReadFile> file;
        ZeltoFreeBackup::Current current;
        ZeltoFreeBackup::Summary summary;
        ZeltoFreeDepartures::Departures departures;
        std::optional<int64_t> folioFloor;
        // The name the file's business puts on its tickets.
        QString receiptName;
        std::exception_ptr failure;
    };
    struct RestoreDraft {
        Inspection inspection;
        // When the stored business was read: the date its safety copy
        // carries, by which the confirmation and the panel name it.
        QDateTime readAt;
    };

    // What the restore's worker hands back: the notice to show, the business
    // reopened (moved to the main thread), or why either failed.
    struct Restored {
        std::optional<QString> notice;
        std::shared_ptr<ZeltoDemoRegister> opened;
        bool fromWindows = false;
        std::exception_ptr failure;
        std::exception_ptr openFailure;
    };

    void inspected(Inspection inspection, const QDateTime& readAt);
    static QCoro::Task<> runRestore(QPointer<ZeltoFreeLocalView> self, RestoreDraft draft);
    void restored(const Restored& outcome);
    // After a Windows file, when its ticket name and the business's own
    // differ: asks which one the tickets keep.
    void offerOneReceiptName();
    void keepReceiptName(const QString& name, bool fromFile);
    void setRestoring(bool restoring);
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    // Shows or hides the notice of a migration holding the business.
    void showFrozenNotice();

    ZeltoDemoRepository repository() const;
    // Holds the business for this window, or says `heldElsewhere` when
    // another program has it open; false then, or when the lock cannot be
    // taken.
    bool holdBusiness(const QString& heldElsewhere);
    QString installation() const;
    void startupTask();
    // Tells what became of a restore the program stopped in the middle of,
    // or sets aside a note of one that cannot be read.
    void reportInterruptedRestore();
    // Readies the folder of the safety copies (ZeltoFreeBackupCopies::tidy()).
    void tidyBackups();
    // Tells the owner what opening the business did beside it, after what
    // this opening told already.
    void tellBeside(const QString& text);
    void refreshCopies();
    void followSettingsRequest();
    // Asks to confirm the pending restore; the reading counts as going on
    // until the confirmation is up.
    static QCoro::Task<> presentConfirmation(QPointer<ZeltoFreeLocalView> self);
    QWidget* makePanel();
    void refresh();
    void setFailure(const QString& text);
    void setMessage(const QString& text);

    Quembino_ZeltoApp& m_app;
    Action m_onDemo;
    Action m_onConnected;
    ZeltoClock& m_clock;
    ChooseSavePath m_chooseSave;
    ChooseOpenPath m_chooseOpen;
    Authorize m_authorize;

    bool m_startup = true;
    // While held, no other program of this computer opens the business.
    std::shared_ptr<const ZeltoLockFile> m_lock;
    std::shared_ptr<ZeltoDemoRegister> m_register;
    bool m_showOptions = false;
    std::optional<QString> m_failure;
    std::optional<QString> m_message;
    // What the last opening of the business told of what it did beside it.
    QStringList m_besideNotes;
    std::optional<RestoreDraft> m_restore;
    // A chosen file is being read on the worker, or its confirmation made.
    bool m_inspecting = false;
    bool m_restoring = false;
    // A close or a quit asked for while a restore ran, done once it ends.
    bool m_closeAfterRestore = false;
    bool m_quitAfterRestore = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_startupCard = nullptr;
    QWidget* m_panel = nullptr;
    QWidget* m_registerPage = nullptr;
    QVBoxLayout* m_registerColumn = nullptr;
    QLabel* m_frozenNotice = nullptr;
    QPointer<ZeltoWindow> m_window;
    QPointer<QMessageBox> m_confirmation;
    QWidget* m_profile = nullptr;
    QLineEdit* m_businessName = nullptr;
    QLineEdit* m_ownerName = nullptr;
    QLabel* m_failureLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    QWidget* m_progressBox = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    ZeltoFreeBackupCopiesList* m_copies = nullptr;
    // The panel's buttons and fields, which wait while a restore runs.
    std::vector<QWidget*> m_actions;
};
