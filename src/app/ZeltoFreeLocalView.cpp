#include "app/ZeltoFreeLocalView.h"

#include <exception>
#include <thread>
#include <utility>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QThread>
#include <QUuid>
#include <QVBoxLayout>


#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoFreeBackupCopiesList.h"
#include "app/ZeltoFreeLocalViewParts.h"
#include "app/ZeltoFreeRestoreWording.h"
#include "app/ZeltoWindow.h"
#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoMigrationHold.h"
#include "local/freelocal/ZeltoFreeBackupCopies.h"
#include "local/freelocal/ZeltoFreeBusinessLock.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "local/freelocal/ZeltoFreeLocalProfile.h"
#include "local/freelocal/ZeltoFreeRestoreJournal.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoPaths.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoSettingsNavigation.h"
#include "ui/ZeltoStartupView.h"
#include "ui/ZeltoTypography.h"

using ZeltoFreeLocalViewParts::kProgressSteps;
using ZeltoFreeLocalViewParts::openElsewhere;
using ZeltoFreeLocalViewParts::openLocalRegister;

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

QString restoringStatus()
{
    return QStringLiteral("Restaurando respaldo…");
}

QString closingStatus()
{
    return QStringLiteral("Restaurando respaldo… Zelto se cerrará cuando termine la restauración.");
}

// Under "--ui-testing" the business lives in a folder of this run only.
QString uiTestingDatabase()
{
    static const QString folder = QDir(ZeltoPaths::temporary())
                                      .filePath(QStringLiteral("Quembino Zelto UI ")
                                                + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    return folder + QStringLiteral("/Gratis Local/register.sqlite3");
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
    // The card from top to bottom, its copies taking what the rest leaves.
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);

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
    column->addWidget(m_copies, 1);

    outer->addWidget(card, 1, Qt::AlignHCenter);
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
    // The restore stopped in its commit: the revision it replaced is told
    // only once nothing that commit left in the log can be taken for stored,
    // a later one once it is on disk.
    const ZeltoFreeRestoreJournal::Outcome outcome = ZeltoFreeRestoreJournal::outcome(
        entry, m_register.get(), repository().settledRevision(entry.expectedRevision));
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
        const ZeltoFreeBackupCopies::Tidied tidied =
            ZeltoFreeBackupCopies::tidy(ZeltoFreeBackup::backupsFolder(repository()));
        if (tidied.folder)
            tellBeside(ZeltoFreeRestoreWording::setAsideText(ZeltoFreeRestoreWording::SideFile::backupsFolder,
                                                             *tidied.folder));
        if (!tidied.copies.empty())
            tellBeside(ZeltoFreeRestoreWording::copiesSetAsideText(tidied.copies.size()));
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
    // Where an installation identifier that could not be read went, and
    // whether the business's own took its place.
    std::optional<QString> asideInstallation;
    bool recovered = false;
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
                std::optional<ZeltoDemoState> stored;
                asideInstallation = ZeltoFreeLocalViewParts::mendInstallation(opened, stored);
                recovered = stored.has_value();
                m_register = openLocalRegister(opened, std::move(stored), *profile, m_clock);
                m_register->moveToThread(mainThread);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        reader.join();
        // Told before a failure to open, which it does not hide.
        if (asideInstallation)
            tellBeside(ZeltoFreeRestoreWording::setAsideText(recovered
                                                                 ? ZeltoFreeRestoreWording::SideFile::installation
                                                                 : ZeltoFreeRestoreWording::SideFile::newInstallation,
                                                             *asideInstallation));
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
