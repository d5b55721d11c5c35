#include "app/ZeltoFreeLocalView.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QStackedLayout>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoFreeBackupCopiesList.h"
#include "app/ZeltoFreeRestoreWording.h"
#include "app/ZeltoWindow.h"
#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoIssuedFolios.h"
#include "local/engine/ZeltoMigrationHold.h"
#include "local/freelocal/ZeltoFreeBackupCopies.h"
#include "local/freelocal/ZeltoFreeBusinessLock.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "local/freelocal/ZeltoFreeLocalProfile.h"
#include "local/freelocal/ZeltoFreeRestoreJournal.h"
#include "migration/windows/ZeltoWindowsBackup.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoDeferredRelease.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoMemory.h"
#include "platform/ZeltoPaths.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoSettingsNavigation.h"
#include "ui/ZeltoStartupView.h"
#include "ui/ZeltoTypography.h"

namespace {

const QString kJsonFilter = QStringLiteral("JSON (*.json)");

std::optional<QString> chooseSaveWithDialog(QWidget* parent, const QString& suggestedName)
{
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Guardar respaldo"),
                                                      QDir(ZeltoOperationWidgets::documentsFolder()).filePath(suggestedName),
                                                      kJsonFilter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> chooseOpenWithDialog(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Restaurar respaldo"),
                                                      ZeltoOperationWidgets::documentsFolder(), kJsonFilter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setAccessibleName(text);
    return made;
}

// The restore's bar counts in thousandths.
constexpr int kProgressSteps = 1'000;

// What each action says when another program has the business open: each
// its own sentence, so that pressing one answers even while the other's
// shows.
QString openElsewhere()
{
    return QStringLiteral("Zelto Ondravel ya está abierto en otra ventana de este equipo. Sigue en esa ventana, o "
                          "ciérrala y pulsa Abrir negocio local.");
}

QString restoreElsewhere()
{
    return QStringLiteral("No se puede restaurar aquí: Zelto Ondravel está abierto en otra ventana de este equipo. "
                          "Restaura desde esa ventana, o ciérrala y vuelve a intentarlo.");
}

// A backup put in place of the business's database, log or index would
// replace the business under its register, and one put beside them the
// files the business keeps there.
QString ownFileDestination()
{
    return QStringLiteral("No se puede guardar el respaldo sobre los archivos del negocio local ni en su carpeta. "
                          "Elige otra carpeta.");
}

QString restoringStatus()
{
    return QStringLiteral("Restaurando respaldo…");
}

QString closingStatus()
{
    return QStringLiteral("Restaurando respaldo… Zelto se cerrará cuando termine la restauración.");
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

// Under "--ui-testing" the business lives in a folder of this run only.
QString uiTestingDatabase()
{
    static const QString folder = QDir(ZeltoPaths::temporary())
                                      .filePath(QStringLiteral("Quembino Zelto UI ")
                                                + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    return folder + QStringLiteral("/Gratis Local/register.sqlite3");
}

// The free local register of `profile`'s business stored through
// `repository`: opened on `stored` when its caller has just stored it,
// otherwise read from the file. Throws as the register does.
std::shared_ptr<ZeltoDemoRegister> openLocalRegister(const ZeltoDemoRepository& repository,
                                                     std::optional<ZeltoDemoState> stored,
                                                     const ZeltoFreeLocalProfile& profile, const ZeltoClock& clock)
{
    const QString folder = QFileInfo(repository.url()).absolutePath();
    const auto installation = [folder] { return ZeltoFreeInstallation::identifier(folder); };
    const std::optional<QString> owner =
        profile.ownerName.isEmpty() ? std::nullopt : std::optional<QString>(profile.ownerName);
    if (stored)
        return std::make_shared<ZeltoDemoRegister>(repository, std::move(*stored), profile.businessName, owner,
                                                   installation, clock);
    return std::make_shared<ZeltoDemoRegister>(repository, profile.businessName, owner, installation, clock);
}

}  // namespace

ZeltoFreeLocalView::ZeltoFreeLocalView(Quembino_ZeltoApp& app, Action onDemo, Action onConnected,
                                       ZeltoClock& clock, QWidget* parent)
    : QWidget(parent),
      m_app(app),
      m_onDemo(std::move(onDemo)),
      m_onConnected(std::move(onConnected)),
      m_clock(clock),
      m_chooseSave(chooseSaveWithDialog),
      m_chooseOpen(chooseOpenWithDialog)
{
    setObjectName(QStringLiteral("zelto-free-local"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_startupCard = new ZeltoStartupView(ZeltoStartupStage::localWorkspace, std::nullopt);
    m_startupCard->setObjectName(QStringLiteral("zelto-free-startup"));
    m_stack->addWidget(m_startupCard);
    m_panel = makePanel();
    m_stack->addWidget(m_panel);
    // The register window sits under a notice of a migration that holds
    // the business read-only, shown for as long as it does.
    m_registerPage = new QWidget;
    m_registerPage->setObjectName(QStringLiteral("zelto-free-register-page"));
    m_registerColumn = new QVBoxLayout(m_registerPage);
    m_registerColumn->setContentsMargins(0, 0, 0, 0);
    m_registerColumn->setSpacing(0);
    m_frozenNotice = new QLabel(QStringLiteral("Este negocio está en consulta por su migración a Quembino: puedes verlo "
                                               "y respaldarlo, pero no vender ni cambiarlo aquí. Revisa Datos y "
                                               "respaldo en Ajustes."),
                                m_registerPage);
    m_frozenNotice->setObjectName(QStringLiteral("zelto-free-migration-notice"));
    m_frozenNotice->setAccessibleName(m_frozenNotice->text());
    m_frozenNotice->setWordWrap(true);
    m_frozenNotice->setStyleSheet(
        QStringLiteral("QLabel { color: #5c3200; background: #fff1d6; border-bottom: 1px solid #e8c27a; padding: 8px 16px; }"));
    m_frozenNotice->hide();
    m_registerColumn->addWidget(m_frozenNotice);
    m_stack->addWidget(m_registerPage);

    // A migration prepared or given back in this program (the settings
    // window's migration sheet) is told at once.
    connect(&ZeltoMigrationHold::notifier(), &ZeltoMigrationHold::changed, this, &ZeltoFreeLocalView::showFrozenNotice);
    connect(&m_app.settingsNavigation(), &ZeltoSettingsNavigation::requestChanged, this,
            &ZeltoFreeLocalView::followSettingsRequest);
    followSettingsRequest();
    // Yield once so the start-up card is drawn; a view gone before then
    // opens nothing.
    QMetaObject::invokeMethod(this, &ZeltoFreeLocalView::startupTask, Qt::QueuedConnection);
    refresh();
}

ZeltoFreeLocalView::~ZeltoFreeLocalView() = default;

ZeltoWindow* ZeltoFreeLocalView::registerWindow() const
{
    return m_window;
}

QMessageBox* ZeltoFreeLocalView::confirmation() const
{
    return m_confirmation;
}

QString ZeltoFreeLocalView::suggestedFileName(const QDateTime& now)
{
    return QStringLiteral("Quembino-Zelto-Ondravel-") + now.toUTC().date().toString(Qt::ISODate)
           + QStringLiteral(".json");
}

ZeltoDemoRepository ZeltoFreeLocalView::repository() const
{
    return freeLocalRepository(m_app.isUITesting());
}

ZeltoDemoRepository ZeltoFreeLocalView::freeLocalRepository(bool uiTesting)
{
    if (uiTesting)
        return ZeltoDemoRepository(uiTestingDatabase(), true);
    return ZeltoDemoRepository::freeLocalInApplicationSupport();
}

bool ZeltoFreeLocalView::holdBusiness(const QString& heldElsewhere)
{
    if (m_lock)
        return true;
    try {
        m_lock = ZeltoFreeBusinessLock::tryHold(QFileInfo(repository().url()).absolutePath());
    } catch (...) {
        setFailure(ZeltoFreeRestoreWording::failureText(std::current_exception()));
        return false;
    }
    if (!m_lock)
        setFailure(heldElsewhere);
    return m_lock != nullptr;
}

QString ZeltoFreeLocalView::installation() const
{
    return ZeltoFreeInstallation::identifier(QFileInfo(repository().url()).absolutePath());
}

QWidget* ZeltoFreeLocalView::makePanel()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("zelto-free-panel"));
    auto* outer = new QVBoxLayout(page);
    outer->setAlignment(Qt::AlignCenter);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("zelto-free-card"));
    card->setFixedWidth(490);
    card->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(16);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Zelto Ondravel"), card);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::largeTitle, QFont::DemiBold));
    title->setAccessibleName(title->text());
    titleRow->addWidget(title);
    auto* badge = new QLabel(QStringLiteral("Gratis"), card);
    badge->setObjectName(QStringLiteral("zelto-free-badge"));
    badge->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 6px; padding: 2px 6px; }")
                             .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::primaryAction())));
    titleRow->addWidget(badge);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    // Asked once: the business name heads every receipt.
    m_profile = new QWidget(card);
    auto* profile = new QVBoxLayout(m_profile);
    profile->setContentsMargins(0, 0, 0, 0);
    profile->addWidget(new QLabel(QStringLiteral("Escribe los datos de tu negocio para empezar."), m_profile));
    m_businessName = new QLineEdit(m_profile);
    m_businessName->setObjectName(QStringLiteral("zelto-free-business-name"));
    m_businessName->setAccessibleName(QStringLiteral("Nombre del negocio"));
    m_businessName->setPlaceholderText(QStringLiteral("Nombre del negocio"));
    m_actions.push_back(m_businessName);
    // No length cap: a pasted name that is too long stays whole, and opening
    // says what the limit is instead of cutting it unseen.
    profile->addWidget(m_businessName);
    m_ownerName = new QLineEdit(m_profile);
    m_ownerName->setObjectName(QStringLiteral("zelto-free-owner-name"));
    m_ownerName->setAccessibleName(QStringLiteral("Nombre del propietario"));
    m_ownerName->setPlaceholderText(QStringLiteral("Nombre del propietario (opcional)"));
    m_actions.push_back(m_ownerName);
    profile->addWidget(m_ownerName);
    column->addWidget(m_profile);

    QPushButton* open = button(QStringLiteral("Abrir negocio local"), "zelto-free-open", card);
    ZeltoRegisterStyle::makeProminent(open);
    open->setDefault(true);
    connect(open, &QPushButton::clicked, this, [this] {
        if (!ZeltoFreeLocalProfile::load(m_app.defaults(), m_app.isUITesting())) {
            try {
                ZeltoFreeLocalProfile{m_businessName->text(), m_ownerName->text()}.save(m_app.defaults(),
                                                                                        m_app.isUITesting());
            } catch (...) {
                setFailure(ZeltoFreeRestoreWording::failureText(std::current_exception()));
                return;
            }
        }
        // Before the opening, which brings the panel back to tell what it
        // did beside the business.
        m_showOptions = false;
        openLocalBusiness();
        refresh();
    });
    // Return in either name opens, as the panel's default button.
    for (QLineEdit* field : {m_businessName, m_ownerName})
        connect(field, &QLineEdit::returnPressed, open, &QPushButton::click);
    column->addWidget(open, 0, Qt::AlignLeft);
    m_actions.push_back(open);

    QPushButton* restore = button(QStringLiteral("Restaurar respaldo…"), "zelto-free-restore-backup", card);
    connect(restore, &QPushButton::clicked, this, &ZeltoFreeLocalView::chooseBackup);
    column->addWidget(restore, 0, Qt::AlignLeft);
    m_actions.push_back(restore);

    // The error and the notice share one place, four lines high whether or
    // not one shows, so the card keeps its size and its buttons their place.
    auto* notices = new QWidget(card);
    auto* noticeColumn = new QVBoxLayout(notices);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    m_failureLabel = new QLabel(notices);
    m_failureLabel->setObjectName(QStringLiteral("zelto-free-error"));
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setStyleSheet(QStringLiteral("color: #d70015;"));
    noticeColumn->addWidget(m_failureLabel);
    m_messageLabel = new QLabel(notices);
    m_messageLabel->setObjectName(QStringLiteral("zelto-free-message"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setForegroundRole(QPalette::PlaceholderText);
    noticeColumn->addWidget(m_messageLabel);
    // A running restore shows its bar in the same place.
    m_progressBox = new QWidget(notices);
    auto* progress = new QVBoxLayout(m_progressBox);
    progress->setContentsMargins(0, 0, 0, 0);
    m_progressLabel = new QLabel(m_progressBox);
    m_progressLabel->setObjectName(QStringLiteral("zelto-free-restore-status"));
    m_progressLabel->setWordWrap(true);
    progress->addWidget(m_progressLabel);
    // The bar sits at the foot of the place, wherever the status text ends
    // (a deferred close adds a sentence).
    progress->addStretch(1);
    m_progressBar = new QProgressBar(m_progressBox);
    m_progressBar->setObjectName(QStringLiteral("zelto-free-restore-progress"));
    m_progressBar->setAccessibleName(QStringLiteral("Avance de la restauración"));
    m_progressBar->setRange(0, kProgressSteps);
    progress->addWidget(m_progressBar);
    m_progressBox->hide();
    noticeColumn->addWidget(m_progressBox);
    noticeColumn->addStretch(1);
    // Four lines of text, and the bar below them while a restore runs.
    const int noticesHeight =
        4 * m_failureLabel->fontMetrics().lineSpacing() + progress->spacing() + m_progressBar->sizeHint().height();
    notices->setMinimumHeight(noticesHeight);
    m_progressBox->setMinimumHeight(noticesHeight);
    column->addWidget(notices);

    auto* actions = new QHBoxLayout;
    QPushButton* save = button(QStringLiteral("Guardar respaldo…"), "zelto-free-save-backup", card);
    connect(save, &QPushButton::clicked, this, &ZeltoFreeLocalView::exportBackup);
    actions->addWidget(save);
    m_actions.push_back(save);
    actions->addStretch(1);
    QPushButton* connected = button(QStringLiteral("Cuenta conectada"), "zelto-free-connected", card);
    connect(connected, &QPushButton::clicked, this, [this] {
        if (m_onConnected)
            m_onConnected();
    });
    actions->addWidget(connected);
    m_actions.push_back(connected);
    QPushButton* demo = button(QStringLiteral("Abrir demostración"), "zelto-free-demo", card);
    connect(demo, &QPushButton::clicked, this, [this] {
        if (m_onDemo)
            m_onDemo();
    });
    actions->addWidget(demo);
    m_actions.push_back(demo);
    column->addLayout(actions);

    m_copies = new ZeltoFreeBackupCopiesList(card);
    connect(m_copies, &ZeltoFreeBackupCopiesList::restoreRequested, this, &ZeltoFreeLocalView::inspectBackup);
    column->addWidget(m_copies);

    outer->addWidget(card, 0, Qt::AlignCenter);
    return page;
}

void ZeltoFreeLocalView::startupTask()
{
    if (!m_register && ZeltoFreeLocalProfile::load(m_app.defaults(), m_app.isUITesting()))
        openLocalBusiness();
    // Only the program that holds the business looks at what lies beside
    // it: another one's restore may be writing there.
    if (m_lock) {
        reportInterruptedRestore();
        tidyBackups();
    }
    m_startup = false;
    refresh();
}

void ZeltoFreeLocalView::reportInterruptedRestore()
{
    const QString folder = QFileInfo(repository().url()).absolutePath();
    const ZeltoFreeRestoreJournal::Found found = ZeltoFreeRestoreJournal::pending(folder);
    if (found.unreadable) {
        // It can tell nothing, and would stand in the next restore's way.
        try {
            tellBeside(ZeltoFreeRestoreWording::setAsideText(ZeltoFreeRestoreWording::SideFile::restoreNote,
                                                             ZeltoFreeRestoreJournal::setAside(folder)));
        } catch (...) {
        }
        return;
    }
    if (!found.entry)
        return;
    const ZeltoFreeRestoreJournal::Entry& entry = *found.entry;
    const ZeltoFreeRestoreJournal::Outcome outcome =
        ZeltoFreeRestoreJournal::outcome(entry, m_register.get(), repository().storedRevision());
    std::optional<ZeltoFreeBackupCopies::Copy> copy;
    if (entry.previousBackupPath && outcome == ZeltoFreeRestoreJournal::Outcome::applied)
        copy = ZeltoFreeBackupCopies::describe(*entry.previousBackupPath);
    const QString text = ZeltoFreeRestoreWording::interruptedText(outcome, copy);
    if (outcome == ZeltoFreeRestoreJournal::Outcome::unknown) {
        // Kept, so that a start that can read the business tells the end;
        // shown on the panel before anything is sold.
        m_showOptions = true;
        m_failure = text;
        refresh();
        return;
    }
    tellBeside(text);
    try {
        ZeltoFreeRestoreJournal::clear(folder);
    } catch (...) {
    }
}

void ZeltoFreeLocalView::tidyBackups()
{
    try {
        if (const std::optional<QString> aside =
                ZeltoFreeBackupCopies::tidy(ZeltoFreeBackup::backupsFolder(repository())))
            tellBeside(ZeltoFreeRestoreWording::setAsideText(ZeltoFreeRestoreWording::SideFile::backupsFolder, *aside));
    } catch (...) {
        // What cannot be tidied now is left to the next start; a restore
        // that meets it says what stops it.
    }
}

void ZeltoFreeLocalView::tellBeside(const QString& text)
{
    // Shown on the panel, over the business, before anything is sold; a
    // failure of an earlier action gives way to it.
    if (m_besideNotes.isEmpty())
        m_failure.reset();
    m_besideNotes.append(text);
    m_showOptions = true;
    m_message = m_besideNotes.join(u' ');
    refresh();
}

void ZeltoFreeLocalView::refreshCopies()
{
    m_copies->setCopies(ZeltoFreeBackupCopies::list(ZeltoFreeBackup::backupsFolder(repository())));
}

void ZeltoFreeLocalView::openLocalBusiness()
{
    // The business being replaced is opened once the restore has stored it.
    if (m_restoring)
        return;
    m_besideNotes.clear();
    // Another window's business would be stale here, and its first change
    // refused.
    if (!holdBusiness(openElsewhere())) {
        m_register.reset();
        refresh();
        return;
    }
    try {
        const std::optional<ZeltoFreeLocalProfile> profile =
            ZeltoFreeLocalProfile::load(m_app.defaults(), m_app.isUITesting());
        if (!profile)
            throw ZeltoError::invalid(QStringLiteral("Escribe el nombre del negocio, de 1 a 80 caracteres."));
        const ZeltoDemoRepository opened = repository();
        // Read on a thread of its own, waited for here: the business's
        // memory then lies in that thread's heap rather than the one the
        // window allocates from. A restore frees it and hands it back to the
        // system, which holds the heap it lies in for tens of milliseconds
        // on a large business; in the window's heap, the window would stop
        // for as long.
        QThread* const mainThread = QThread::currentThread();
        std::exception_ptr failure;
        std::thread reader([&] {
            try {
                m_register = openLocalRegister(opened, std::nullopt, *profile, m_clock);
                m_register->moveToThread(mainThread);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        reader.join();
        if (failure)
            std::rethrow_exception(failure);
    } catch (...) {
        m_register.reset();
        setFailure(ZeltoFreeRestoreWording::failureText(std::current_exception()));
    }
    if (m_register && m_register->setAsideFolioRecord())
        tellBeside(ZeltoFreeRestoreWording::setAsideText(ZeltoFreeRestoreWording::SideFile::issuedFolios,
                                                         *m_register->setAsideFolioRecord()));
    refresh();
}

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

void ZeltoFreeLocalView::setRestoring(bool restoring)
{
    m_restoring = restoring;
    if (restoring) {
        m_progressBar->setValue(0);
        m_progressLabel->setText(restoringStatus());
    }
    // The whole application is watched, so that a quit, or a close of any
    // window this view sits in, waits for the restore.
    if (restoring)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
    refresh();
}

bool ZeltoFreeLocalView::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_restoring)
        return QWidget::eventFilter(watched, event);
    const bool quit = event->type() == QEvent::Quit && watched == QCoreApplication::instance();
    const bool close = event->type() == QEvent::Close && watched->isWidgetType()
                       && static_cast<QWidget*>(watched)->isWindow()
                       && static_cast<QWidget*>(watched)->isAncestorOf(this);
    if (!quit && !close)
        return QWidget::eventFilter(watched, event);
    // Stopping now would leave the business half restored in nobody's
    // hands: the program closes once the restore has ended.
    (quit ? m_quitAfterRestore : m_closeAfterRestore) = true;
    m_progressLabel->setText(closingStatus());
    event->ignore();
    return true;
}

void ZeltoFreeLocalView::showFrozenNotice()
{
    m_frozenNotice->setVisible(m_register && m_register->repository().frozenByMigration().value_or(false));
}

bool ZeltoFreeLocalView::event(QEvent* event)
{
    // A migration prepared or given back by another program is told as soon
    // as the owner comes back to this window, whose activation reaches the
    // widgets inside it as this event.
    if (event->type() == QEvent::WindowActivate && m_window)
        showFrozenNotice();
    return QWidget::event(event);
}

void ZeltoFreeLocalView::followSettingsRequest()
{
    const std::optional<ZeltoSettingsNavigation::Request>& request = m_app.settingsNavigation().request();
    if (!request || request->destination.kind != ZeltoSettingsNavigation::Destination::Kind::localOptions)
        return;
    const QUuid id = request->id;
    m_showOptions = true;
    m_app.settingsNavigation().handled(id);
    refresh();
}

// The error and the notice answer the last action: a newer one of either
// kind takes the older one's place, so no success stands beside an error it
// has made stale, nor the other way round.
void ZeltoFreeLocalView::setFailure(const QString& text)
{
    m_failure = text;
    m_message.reset();
    refresh();
}

void ZeltoFreeLocalView::setMessage(const QString& text)
{
    m_message = text;
    m_failure.reset();
    refresh();
}

void ZeltoFreeLocalView::refresh()
{
    // The register window belongs to one opened store: a new store gets a
    // new window.
    if (m_window && (!m_register || &m_window->store() != m_register.get())) {
        m_registerColumn->removeWidget(m_window);
        m_window->hide();
        m_window->deleteLater();
        m_window = nullptr;
    }
    const bool hasProfile = ZeltoFreeLocalProfile::load(m_app.defaults(), m_app.isUITesting()).has_value();
    m_profile->setVisible(!hasProfile);
    for (QWidget* action : m_actions)
        action->setEnabled(!m_restoring);
    m_copies->setActionsEnabled(!m_restoring);
    m_failureLabel->setVisible(m_failure.has_value() && !m_restoring);
    m_failureLabel->setText(m_failure.value_or(QString()));
    m_messageLabel->setVisible(m_message.has_value() && !m_restoring);
    m_messageLabel->setText(m_message.value_or(QString()));
    m_progressBox->setVisible(m_restoring);

    if (m_startup) {
        m_stack->setCurrentWidget(m_startupCard);
        return;
    }
    if (m_register && !m_showOptions) {
        if (!m_window) {
            m_window = new ZeltoWindow(m_register, m_app.defaults(), m_app.thermalPrinter(), m_app.isUITesting(),
                                       m_onDemo, m_onConnected);
            m_window->setClock(m_clock);
            m_window->setSettingsNavigation(&m_app.settingsNavigation());
            m_window->setOpenSettings([app = &m_app] { app->openSettings(); });
            m_window->setManageLocal([this] {
                m_showOptions = true;
                refresh();
            });
            m_registerColumn->addWidget(m_window, 1);
        }
        showFrozenNotice();
        m_stack->setCurrentWidget(m_registerPage);
        return;
    }
    // The copies are read again each time the panel comes up.
    if (m_stack->currentWidget() != m_panel)
        refreshCopies();
    m_stack->setCurrentWidget(m_panel);
}
