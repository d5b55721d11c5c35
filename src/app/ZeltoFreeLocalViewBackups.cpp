#include "app/ZeltoFreeLocalView.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QMessageBox>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>

#include <qcoro/qcorosignal.h>

#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoFreeBackupCopiesList.h"
#include "app/ZeltoFreeLocalViewParts.h"
#include "app/ZeltoFreeRestoreWording.h"
#include "app/ZeltoWindow.h"
#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoIssuedFolios.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "local/freelocal/ZeltoFreeLocalProfile.h"
#include "local/freelocal/ZeltoFreeRestoreJournal.h"
#include "migration/windows/ZeltoWindowsBackup.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoDeferredRelease.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoMemory.h"

using ZeltoFreeLocalViewParts::kProgressSteps;
using ZeltoFreeLocalViewParts::openLocalRegister;
using ZeltoFreeLocalViewParts::restoreElsewhere;

namespace {

// A backup put in place of the business's database, log or index would
// replace the business under its register, and one put beside them the
// files the business keeps there.
QString ownFileDestination()
{
    return QStringLiteral("No se puede guardar el respaldo sobre los archivos del negocio local ni en su carpeta. "
                          "Elige otra carpeta.");
}

// The time the stored business was read for a restore, for its worker: the
// view's clock is read on the main thread only, and the safety copy is dated
// as the confirmation named it.
class StartedClock final : public ZeltoClock {
public:
    StartedClock(QDateTime readAt, const ZeltoClock& clock) : m_now(std::move(readAt)), m_monotonic(clock.monotonic()) {}
    QDateTime now() const override { return m_now; }
    std::chrono::nanoseconds monotonic() const override { return m_monotonic; }
    // A restore never waits.
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }

private:
    QDateTime m_now;
    std::chrono::nanoseconds m_monotonic;
};

}  // namespace

void ZeltoFreeLocalView::exportBackup()
{
    if (m_restoring)
        return;
    QByteArray bytes;
    try {
        bytes = ZeltoFreeBackup::exportFrom(repository(), m_clock);
    } catch (...) {
        setFailure(ZeltoFreeRestoreWording::failureText(std::current_exception()));
        return;
    }
    const std::optional<QString> path = m_chooseSave(this, suggestedFileName(m_clock.now()));
    if (!path)
        return;
    if (repository().isOwnFile(*path)) {
        setFailure(ownFileDestination());
        return;
    }
    try {
        // Written whole under a temporary name and renamed over the chosen
        // path: a link there is replaced, never followed, and the file is
        // the owner's alone (0600).
        ZeltoFiles::replaceAtomically(*path, bytes);
    } catch (...) {
        setFailure(ZeltoFreeRestoreWording::failureText(std::current_exception()));
        return;
    }
    setMessage(QStringLiteral("Respaldo guardado."));
}

void ZeltoFreeLocalView::chooseBackup()
{
    if (m_inspecting || m_restoring || !holdBusiness(restoreElsewhere()))
        return;
    const std::optional<QString> path = m_chooseOpen(this);
    if (!path)
        return;
    inspectBackup(*path);
}

void ZeltoFreeLocalView::inspectBackup(const QString& path)
{
    if (m_inspecting || m_restoring || !holdBusiness(restoreElsewhere()))
        return;
    // The file, the stored business and a Windows edition file's conversion
    // take up to seconds on a large business: off the main thread, and once.
    m_inspecting = true;
    const QDateTime readAt = m_clock.now();
    auto* watcher = new QFutureWatcher<Inspection>(this);
    connect(watcher, &QFutureWatcher<Inspection>::finished, this, [this, watcher, readAt] {
        watcher->deleteLater();
        inspected(watcher->result(), readAt);
    });
    watcher->setFuture(QtConcurrent::run([path, stored = repository()] {
        Inspection inspection;
        try {
            // The stored business's cash records, and the highest folio
            // printed here, are what the confirmation weighs the file
            // against; its pictures are not read. What the restore needs of
            // it is kept for the restore, which does not read it again.
            ZeltoFreeDepartures::Records records;
            int64_t storedFolio = 0;
            // Let go before the file is decoded: the two businesses are never
            // in memory at once.
            inspection.current = ZeltoFreeBackup::readCurrent(stored, [&](const ZeltoDemoState& loaded) {
                records = ZeltoFreeDepartures::recordsOf(loaded);
                storedFolio = ZeltoIssuedFolios::highestSold(loaded);
            });
            // The business's own files are no backup, and are never read
            // here while its register holds them open.
            if (stored.isOwnFile(path))
                throw ZeltoFreeBackup::Error(ZeltoFreeBackup::Error::Case::invalidFormat);
            // Read first, the stored business is never in memory beside the
            // file's bytes. The memory it freed is kept for the file's
            // records, decoded on this thread next, which would otherwise
            // touch as many fresh pages.
            QByteArray data = ZeltoFreeBackup::read(path);
            const auto look = [&](const ZeltoDemoState& file) {
                inspection.departures = ZeltoFreeDepartures::leaving(records, file);
                if (file.localOperationPreferences)
                    inspection.receiptName = file.localOperationPreferences->receiptBusinessName;
                // As the restore numbers it: a record it would set aside
                // counts for nothing.
                const int64_t floor = std::max(
                    ZeltoIssuedFolios::floorFor(QFileInfo(stored.url()).absolutePath(), file).value_or(0), storedFolio);
                // Only the numbering is tried, not the whole business.
                ZeltoDemoState numbering;
                numbering.order = file.order;
                numbering.heldOrders = file.heldOrders;
                numbering.nextOrderNumber = file.nextOrderNumber;
                if (ZeltoIssuedFolios::continueAfter(numbering, floor))
                    inspection.folioFloor = floor;
            };
            // The file is decoded here once, a Windows edition file
            // converted once: the restore stores what was confirmed.
            ZeltoFreeBackup::Reading reading = ZeltoFreeBackup::inspectForRestore(
                std::move(data), [](const QByteArray& bytes) { return ZeltoWindowsBackup::convert(bytes); }, look);
            inspection.summary = reading.summary;
            inspection.file = std::move(reading.file);
        } catch (...) {
            inspection.failure = std::current_exception();
            inspection.file.reset();
        }
        // What the readings freed would stay with this thread, where the
        // restore, on another, would not reuse it.
        ZeltoMemory::handBackFreedMemory();
        return inspection;
    }));
}

void ZeltoFreeLocalView::inspected(Inspection inspection, const QDateTime& readAt)
{
    if (inspection.failure) {
        m_inspecting = false;
        setFailure(ZeltoFreeRestoreWording::failureText(inspection.failure));
        return;
    }
    m_restore = RestoreDraft{std::move(inspection), readAt};
    presentConfirmation(this);
}

QCoro::Task<> ZeltoFreeLocalView::presentConfirmation(QPointer<ZeltoFreeLocalView> self)
{
    if (self->m_confirmation)
        self->m_confirmation->deleteLater();
    const Inspection& inspection = self->m_restore->inspection;
    ZeltoFreeRestoreWording::Confirmation wording;
    wording.summary = inspection.summary;
    wording.departures = inspection.departures;
    wording.replacesBusiness = inspection.current.revision > 0;
    wording.copyMadeAt = ZeltoDate::fromDateTime(self->m_restore->readAt);
    wording.folioFloor = inspection.folioFloor;
    wording.fileReceiptName = inspection.receiptName;
    if (const std::optional<ZeltoFreeLocalProfile> profile =
            ZeltoFreeLocalProfile::load(self->m_app.defaults(), self->m_app.isUITesting()))
        wording.businessName = profile->businessName;
    const QString text = ZeltoFreeRestoreWording::confirmationText(wording);
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Restaurar este respaldo?"),
                                                QStringLiteral("¿Restaurar este respaldo?"), QMessageBox::NoButton,
                                                self);
    box->setObjectName(QStringLiteral("zelto-free-restore-confirmation"));
    box->setInformativeText(text);
    QPushButton* restore = box->addButton(QStringLiteral("Restaurar negocio local"), QMessageBox::DestructiveRole);
    restore->setObjectName(QStringLiteral("zelto-free-restore-confirm"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("zelto-free-restore-cancel"));
    box->setDefaultButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, self, [self = self.data(), restore](QAbstractButton* clicked) {
        if (clicked == restore)
            self->restoreBackup();
    });
    // Dismissed in any way, the pending restore is dropped.
    connect(box, &QMessageBox::finished, self, [self = self.data()] { self->m_restore.reset(); });
    // Made, laid out, and opened with its first paint, each in a turn of the
    // event loop of its own: in one turn they kept the window from drawing
    // for 5-10 ms. Opening lays its text out again, faster once its window
    // and its sizes are made.
    co_await ZeltoClock::system().sleep(std::chrono::milliseconds(0));
    if (box) {
        box->winId();
        box->adjustSize();
        co_await ZeltoClock::system().sleep(std::chrono::milliseconds(0));
    }
    if (!self)
        co_return;
    self->m_inspecting = false;
    if (!box)
        co_return;
    self->m_confirmation = box;
    box->open();
}

void ZeltoFreeLocalView::restoreBackup()
{
    if (!m_restore || m_restoring)
        return;
    RestoreDraft draft = std::move(*m_restore);
    m_restore.reset();
    runRestore(this, std::move(draft));
}

QCoro::Task<> ZeltoFreeLocalView::runRestore(QPointer<ZeltoFreeLocalView> self, RestoreDraft draft)
{
    // What the worker uses is taken here, on the main thread: the view may
    // be gone by the time it ends, and then its outcome is dropped.
    const ZeltoDemoRepository target = self->repository();
    const QString folder = QFileInfo(target.url()).absolutePath();
    const Authorize authorize =
        self->m_authorize ? self->m_authorize : Authorize([folder] { return ZeltoFreeInstallation::identifier(folder); });
    const std::optional<ZeltoFreeLocalProfile> profile =
        ZeltoFreeLocalProfile::load(self->m_app.defaults(), self->m_app.isUITesting());
    const auto started = std::make_shared<const StartedClock>(draft.readAt, self->m_clock);
    const ZeltoClock* registerClock = &self->m_clock;
    QThread* const mainThread = QThread::currentThread();
    // The business being replaced, and its window, are let go now rather
    // than once the restore is done, so that it is not in memory beside the
    // file's; the worker opens the stored business again whatever comes of
    // the restore.
    // The view lets go of them at once and shows the restore; they are
    // deleted before the restore's worker starts, so that the business is
    // handed to the release worker before that worker waits for it, but
    // each in a turn of the event loop of its own: in one turn, the three
    // kept the window from drawing for up to 10 ms on a large business.
    QPointer<ZeltoWindow> replacedWindow = std::exchange(self->m_window, nullptr);
    if (replacedWindow) {
        self->m_registerColumn->removeWidget(replacedWindow);
        replacedWindow->hide();
    }
    std::shared_ptr<ZeltoDemoRegister> replaced = std::move(self->m_register);
    self->setRestoring(true);
    co_await ZeltoClock::system().sleep(std::chrono::milliseconds(0));
    delete replacedWindow.data();
    co_await ZeltoClock::system().sleep(std::chrono::milliseconds(0));
    replaced.reset();

    // The worker posts each step of the bar to the watcher, which lives on
    // this thread until the worker is done; a future's own progress signal
    // would drop steps that come close together, the last ones included.
    QFutureWatcher<Restored> watcher;
    const std::function<void(int)> show = [self](int value) {
        if (self)
            self->m_progressBar->setValue(value);
    };
    auto finished = qCoro(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(QtConcurrent::run([target, authorize, profile, started, registerClock, mainThread,
                                         relay = &watcher, show = &show,
                                         draft = std::move(draft)](QPromise<Restored>& promise) mutable {
        int shown = 0;
        const auto advance = [&](double done) {
            const int value = int(done * kProgressSteps);
            if (value > shown) {
                shown = value;
                QMetaObject::invokeMethod(relay, [show, value] { (*show)(value); }, Qt::QueuedConnection);
            }
        };
        // Once the replaced business is freed, its memory is handed back:
        // the restore's own allocations come from this thread.
        ZeltoDeferredRelease::settle();
        ZeltoMemory::handBackFreedMemory();
        Restored outcome;
        std::optional<ZeltoDemoState> stored;
        try {
            Inspection& inspection = draft.inspection;
            ZeltoFreeBackup::RestoreResult result = ZeltoFreeBackup::restore(
                std::move(inspection.file), inspection.current, target, authorize, *started, advance);
            outcome.fromWindows = result.sourceBackupPath.has_value();
            if (result.sourceBackupPath)
                outcome.notice = QStringLiteral("Respaldo de Windows restaurado. Zelto conservó una copia del archivo "
                                                "original en los respaldos de este equipo.");
            else if (result.previousBackupPath)
                outcome.notice = QStringLiteral("Respaldo restaurado. Zelto conservó una copia del negocio anterior.");
            else
                outcome.notice = QStringLiteral("Respaldo restaurado.");
            if (result.setAsideFolioRecord)
                *outcome.notice += u' ' + ZeltoFreeRestoreWording::setAsideText(
                                              ZeltoFreeRestoreWording::SideFile::issuedFolios,
                                              *result.setAsideFolioRecord);
            stored = std::move(result.state);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        // What is left of the file is let go before the register is opened.
        draft = RestoreDraft();
        // The register is opened here too, on the business just stored
        // rather than read back, which would take as long as the restore's
        // decoding and hold a second copy of it. A refused restore left the
        // business as it was, and it is opened as it is.
        if (profile) {
            try {
                auto opened = openLocalRegister(target, std::exchange(stored, std::nullopt), *profile, *registerClock);
                opened->moveToThread(mainThread);
                outcome.opened = std::move(opened);
            } catch (...) {
                outcome.openFailure = std::current_exception();
            }
        }
        // The restored business is in the log, whose copy into the database
        // the register does not wait for.
        QThreadPool::globalInstance()->start([target] { target.copyLogIntoFile(); });
        promise.addResult(std::move(outcome));
    }));
    co_await finished;
    Restored outcome;
    try {
        outcome = watcher.future().result();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    if (self)
        self->restored(outcome);
}

void ZeltoFreeLocalView::restored(const Restored& outcome)
{
    setRestoring(false);
    // The outcome is on screen: a later start has nothing to tell of it.
    // The note's removal waits on the disk, so a worker does it.
    QThreadPool::globalInstance()->start([folder = QFileInfo(repository().url()).absolutePath()] {
        try {
            ZeltoFreeRestoreJournal::clear(folder);
        } catch (...) {
        }
    });
    refreshCopies();
    m_register = outcome.opened;
    if (outcome.failure) {
        setFailure(ZeltoFreeRestoreWording::failureText(outcome.failure));
    } else {
        setMessage(outcome.notice.value_or(QString()));
        if (outcome.openFailure)
            setFailure(ZeltoFreeRestoreWording::failureText(outcome.openFailure));
        refresh();
        if (outcome.fromWindows && m_register)
            offerOneReceiptName();
    }
    if (std::exchange(m_closeAfterRestore, false))
        QMetaObject::invokeMethod(window(), &QWidget::close, Qt::QueuedConnection);
    if (std::exchange(m_quitAfterRestore, false))
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void ZeltoFreeLocalView::offerOneReceiptName()
{
    const std::optional<ZeltoFreeLocalProfile> profile =
        ZeltoFreeLocalProfile::load(m_app.defaults(), m_app.isUITesting());
    if (!profile)
        return;
    const QString fileName = m_register->localSettings().receiptBusinessName;
    const QString ownName = profile->businessName;
    if (!ZeltoFreeRestoreWording::twoReceiptNames(fileName, ownName))
        return;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("¿Qué nombre llevarán los tickets?"),
                                QStringLiteral("¿Qué nombre llevarán los tickets?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("zelto-free-receipt-name"));
    box->setInformativeText(QStringLiteral("El archivo de Windows pone «%1» en sus tickets y este negocio se llama «%2»; "
                                           "hoy los tickets llevan los dos. Los tickets nuevos llevarán el que conserves.")
                                .arg(fileName, ownName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* own = box->addButton(QStringLiteral("Conservar «%1»").arg(ownName), QMessageBox::AcceptRole);
    own->setObjectName(QStringLiteral("zelto-free-receipt-name-own"));
    connect(own, &QPushButton::clicked, this, [this, ownName] { keepReceiptName(ownName, false); });
    // The file's name becomes the business's only when it can be one.
    bool fileNameFits = true;
    try {
        ZeltoFreeLocalProfile{fileName, profile->ownerName}.validated();
    } catch (const ZeltoError&) {
        fileNameFits = false;
    }
    if (fileNameFits) {
        QPushButton* file = box->addButton(QStringLiteral("Conservar «%1»").arg(fileName), QMessageBox::AcceptRole);
        file->setObjectName(QStringLiteral("zelto-free-receipt-name-file"));
        connect(file, &QPushButton::clicked, this, [this, fileName] { keepReceiptName(fileName, true); });
    }
    // Dismissed, the tickets keep the name the owner gave this business.
    box->setDefaultButton(own);
    box->setEscapeButton(own);
    box->open();
}

void ZeltoFreeLocalView::keepReceiptName(const QString& name, bool fromFile)
{
    if (!m_register)
        return;
    try {
        ZeltoLocalOperationPreferences preferences = m_register->localSettings();
        preferences.receiptBusinessName.clear();
        m_register->saveLocalSettings(preferences);
        if (fromFile) {
            const std::optional<ZeltoFreeLocalProfile> profile =
                ZeltoFreeLocalProfile::load(m_app.defaults(), m_app.isUITesting());
            ZeltoFreeLocalProfile{name, profile ? profile->ownerName : QString()}.save(m_app.defaults(),
                                                                                       m_app.isUITesting());
            // The register names its sales after the business it opened with.
            openLocalBusiness();
        }
    } catch (...) {
        setFailure(ZeltoFreeRestoreWording::failureText(std::current_exception()));
        return;
    }
    const QString kept = QStringLiteral("Los tickets nuevos llevarán el nombre «%1».").arg(name);
    setMessage(m_message ? *m_message + u' ' + kept : kept);
}
