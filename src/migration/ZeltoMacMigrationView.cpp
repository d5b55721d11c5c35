/*
 * Shows the modal sheet that moves the local business into the connected account, and turns its
 * buttons into coordinator runs. The engine is made when the sheet is first shown; from then on
 * the form is not updated in place but made anew by rebuild() from the coordinator's job and the
 * account's state, as the chooser with its counts or as the job with its actions. Buttons lead
 * through start(), which turns away a second run, to runOperation(), which opens the saved session
 * if the job needs it, awaits the coordinator and leaves its failure in m_error. While isBusy()
 * holds, the form is disabled and the sheet refuses to close.
 */
#include "migration/ZeltoMacMigrationView.h"

#include <algorithm>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoError.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "local/freelocal/ZeltoFreeLocalProfile.h"
#include "migration/wire/ZeltoMacMigrationInstallation.h"
#include "migration/wire/ZeltoMacMigrationPhase.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoWindowFrame.h"

using Phase = ZeltoMacMigrationPhase;
using namespace ZeltoOperationWidgets;

namespace {

// Marks what stands in the way: the conflicts the service reports and the reason an estimate is
// refused.
const char* const kOrange = "color: #c93400;";

// A label-value row whose value is shown as plain text whatever it holds:
// names and messages come from the service or from the person.
QWidget* valueRow(const QString& identifier, const QString& title, const QString& value,
                  const QString& style = QString())
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* name = new QLabel(title);
    name->setTextFormat(Qt::PlainText);
    auto* shown = new QLabel(value);
    shown->setTextFormat(Qt::PlainText);
    // A long value wraps inside its column, so the form grows in height and not in width;
    // fitToForm() asks for that height.
    shown->setWordWrap(true);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ZeltoAccessibility::identify(shown, identifier, title);
    // With no style given, both labels keep the look of the theme.
    if (!style.isEmpty()) {
        name->setStyleSheet(style);
        shown->setStyleSheet(style);
    }
    // The title stays level with the first line of a value that wraps over several.
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(shown, 1);
    return row;
}

QPushButton* button(const QString& identifier, const QString& text)
{
    auto* result = new QPushButton(text);
    ZeltoAccessibility::identify(result, identifier, text);
    // Push buttons in a QDialog are auto-default, so Enter could press one nobody aimed at; with
    // this off, Enter does not start a run or close the sheet through them.
    result->setAutoDefault(false);
    return result;
}

QLabel* note(const QString& identifier, const QString& text)
{
    QLabel* result = secondary(text);
    result->setTextFormat(Qt::PlainText);
    result->setObjectName(identifier);
    return result;
}

QString grouped(int64_t number)
{
    return displayLocale().toString(qlonglong(number));
}

// The placeholder takes the name of the installation file. freeLocal() raises this text when two
// things hold together: that file cannot be read, and a migration of this business is under way.
const char16_t* const kWaitsForInstallation =
    u"La migración en curso se preparó con el identificador de esta instalación, y el archivo «%1» junto al negocio "
    u"local no se puede leer. Abre el negocio local en Zelto Ondravel: lo guardará aparte y tomará de nuevo el "
    u"identificador del negocio, con el que la migración sigue donde quedó.";

// Whether a migration of the business stored through `repository` was
// prepared and is neither cancelled nor completed.
bool migrationUnderWay(const ZeltoDemoRepository& repository)
{
    try {
        const std::optional<ZeltoMacMigrationJob> job = repository.loadMigration<ZeltoMacMigrationJob>();
        // No stored job gives false as well, since the phase is looked at once there is a job.
        return job && job->phase != Phase::cancelled && job->phase != Phase::completed;
    } catch (const std::exception&) {
        // A migration row that cannot be read counts as none, so freeLocal() passes on the
        // device's own error and not one about the row.
        return false;
    }
}

}  // namespace

// Builds the lasting parts around the form: title, close button, scroll area, progress row and
// failure line. No engine exists yet, so the first form shows the chooser with its prepare button,
// if the account has a destination, disabled until startUp() has run.
ZeltoMacMigrationView::ZeltoMacMigrationView(ZeltoConnectedAccount& account, std::function<void()> openConnected,
                                             Start start, Reveal reveal, QWidget* parent)
    : QDialog(parent),
      m_account(&account),
      m_openConnected(std::move(openConnected)),
      m_start(std::move(start)),
      m_reveal(reveal ? std::move(reveal) : Reveal(&ZeltoMacMigrationView::revealInFolder))
{
    setObjectName(QStringLiteral("zelto-migration"));
    setWindowTitle(QStringLiteral("Llevar datos a Quembino"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    QLabel* title = heading(QStringLiteral("Llevar datos a Quembino"), TextSize::title2);
    title->setObjectName(QStringLiteral("zelto-migration-title"));
    top->addWidget(title);
    top->addStretch(1);
    m_close = button(QStringLiteral("zelto-migration-close"), QStringLiteral("Cerrar"));
    // Goes to the override below, which refuses while a run is on.
    connect(m_close, &QPushButton::clicked, this, &ZeltoMacMigrationView::reject);
    top->addWidget(m_close);
    column->addLayout(top);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("zelto-migration-form"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);

    auto* progressRow = new QHBoxLayout;
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("zelto-migration-progress"));
    // An empty range makes the bar move without a percentage; showProgress() gives it a real range
    // while photos are counted.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(120);
    m_progressText = secondaryLine(QString());
    m_progressText->setObjectName(QStringLiteral("zelto-migration-progress-text"));
    m_stopPreparing = button(QStringLiteral("zelto-migration-stop"), QStringLiteral("Cancelar"));
    connect(m_stopPreparing, &QPushButton::clicked, this, [this] {
        // Pressing this asks the preparation to stop and does not end it: the run is over when the
        // coordinator returns. Until then showProgress() says that it is stopping and disables the
        // button.
        if (m_preparation)
            m_preparation->cancel();
        showProgress();
    });
    for (QWidget* part : {static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_progressText),
                          static_cast<QWidget*>(m_stopPreparing)}) {
        // The row keeps its place while idle: nothing clickable moves when
        // a run starts or ends.
        QSizePolicy policy = part->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        part->setSizePolicy(policy);
        part->hide();
    }
    progressRow->addWidget(m_progress);
    progressRow->addWidget(m_progressText, 1);
    progressRow->addWidget(m_stopPreparing);
    column->addLayout(progressRow);

    m_failure = failureLabel();
    m_failure->setObjectName(QStringLiteral("zelto-migration-error"));
    m_failure->setTextFormat(Qt::PlainText);
    column->addWidget(m_failure);

    // The destination names and the prepare button depend on the account, which can change its
    // register or become busy without the coordinator taking part.
    connect(&account, &ZeltoConnectedAccount::changed, this, &ZeltoMacMigrationView::rebuild);
    // Comes last because rebuild() uses the scroll area, close button, progress row and failure
    // label made above.
    rebuild();
}

ZeltoMacMigrationView::~ZeltoMacMigrationView() = default;

// Gives the function that makes the engine for the free local business. It holds the settings by
// reference, so they must outlive it, and its own copy of the repository. Nothing is read until
// startUp() calls it, so its errors show up in the sheet and not where the sheet is made.
ZeltoMacMigrationView::Start ZeltoMacMigrationView::freeLocal(ZeltoSettingsStore& settings, bool uiTesting,
                                                              ZeltoDemoRepository repository)
{
    return [&settings, uiTesting, repository](ZeltoConnectedAccount& account) {
        const ZeltoFreeLocalProfile profile =
            ZeltoFreeLocalProfile::load(settings, uiTesting).value_or(ZeltoFreeLocalProfile{});
        // The installation file is looked for in the folder that holds the repository's own file.
        const QString folder = QFileInfo(repository.url()).absolutePath();
        Engine parts;
        try {
            parts.device = ZeltoMacMigrationInstallation::freeLocal(folder, profile);
        } catch (const ZeltoError&) {
            // A migration under way signs with the identifier its business
            // records: the sheet says it waits for it, and where it is
            // taken back.
            if (ZeltoFreeInstallation::kept(folder).unreadable && migrationUnderWay(repository))
                throw ZeltoError::storage(QString::fromUtf16(kWaitsForInstallation).arg(
                    QLatin1String(ZeltoFreeInstallation::kFileName)));
            // In any other case the device's error goes on unchanged to startUp(), which shows its
            // text.
            throw;
        }
        // The coordinator keeps a reference to the device, so the device is made first and both
        // are handed over in one Engine.
        parts.coordinator = std::make_unique<ZeltoMacMigrationCoordinator>(repository, account, *parts.device,
                                                                           ZeltoClock::system());
        return parts;
    };
}

// Shows the backup in the desktop's file manager without waiting for it. The process object has no
// parent and deletes itself in whichever of the two handlers below ends the call.
void ZeltoMacMigrationView::revealInFolder(const QString& path)
{
    const QUrl file = QUrl::fromLocalFile(path);
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    // The desktop's file manager selects the file when it offers the
    // freedesktop interface; otherwise the folder opens as it is.
    auto* call = new QProcess;
    call->setProgram(QStringLiteral("dbus-send"));
    // With --print-reply the command waits for the answer, so its exit code tells whether a file
    // manager took the call; without it the command would leave before any refusal came. The
    // interface takes URIs and not paths, so a space in the path goes as %20.
    call->setArguments({QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=org.freedesktop.FileManager1"),
                        QStringLiteral("/org/freedesktop/FileManager1"),
                        QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                        QStringLiteral("array:string:") + QString::fromUtf8(file.toEncoded()),
                        QStringLiteral("string:")});
    QObject::connect(call, &QProcess::finished, call, [call, folder](int code, QProcess::ExitStatus status) {
        // A refusal, a missing service or a crash of the command all end here and open the folder
        // instead.
        if (code != 0 || status != QProcess::NormalExit)
            QDesktopServices::openUrl(folder);
        call->deleteLater();
    });
    QObject::connect(call, &QProcess::errorOccurred, call, [call, folder](QProcess::ProcessError error) {
        // QProcess sends no finished() for a program that could not start, so the folder is opened
        // and the object deleted here. A crash does send finished(), and handling it here too
        // would open the folder twice.
        if (error == QProcess::FailedToStart) {
            QDesktopServices::openUrl(folder);
            call->deleteLater();
        }
    });
    call->start();
}

bool ZeltoMacMigrationView::isBusy() const
{
    // The session is opened before the coordinator is called, so its own busy flag does not cover
    // that time; m_openingSession does, and keeps a second press or a close out.
    return m_openingSession || (m_engine.coordinator && m_engine.coordinator->state().busy);
}

void ZeltoMacMigrationView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event comes each time the sheet appears. The flag is set before the attempt, so
    // hiding and showing it does not make a second engine, nor repeat a start that failed.
    if (!m_started) {
        m_started = true;
        startUp();
    }
}

void ZeltoMacMigrationView::startUp()
{
    // The account is held weakly and may be gone by the time the sheet is shown.
    if (m_engine.coordinator || !m_account)
        return;
    try {
        Engine parts = m_start(*m_account);
        // The stored job is read before the engine is taken over. If reading fails, m_engine stays
        // empty and start(), prepare() and the prepare button stay closed, instead of working on a
        // job that was not loaded. The signal is connected after this, so the rebuild() below is
        // what shows the loaded job.
        parts.coordinator->reload();
        m_engine = std::move(parts);
        connect(m_engine.coordinator.get(), &ZeltoMacMigrationCoordinator::changed, this,
                &ZeltoMacMigrationView::coordinatorChanged);
    } catch (const std::exception& error) {
        // The sheet stays open with this text, since the constructor's caller has no other way to
        // learn of it.
        m_error = failureText(error);
    }
    rebuild();
}

// Starts one operation and returns while it runs. Without an engine, or during another run, the
// call does nothing and leaves the failure on show as it is.
void ZeltoMacMigrationView::start(Operation operation, bool reachesService)
{
    if (!m_engine.coordinator || isBusy())
        return;
    m_error.reset();
    // The returned task is dropped on purpose: a QCoro task runs at once up to its first wait and
    // goes on by itself afterwards. It must therefore catch its own failures, as nobody awaits
    // them.
    runOperation(std::move(operation), reachesService);
}

void ZeltoMacMigrationView::prepare()
{
    // Checked here as well as in start(): a call during a run would otherwise replace
    // m_preparation, and the stop button would then cancel a token that no run is looking at.
    if (!m_engine.coordinator || isBusy())
        return;
    const ZeltoCancelToken cancel;
    // Set before the run begins, because showProgress() knows a preparation by this token and the
    // run may report its first change before start() returns.
    m_preparation = cancel;
    start([cancel](ZeltoMacMigrationCoordinator& c) { return c.prepare(cancel); });
}

// Makes sure the account has a scope before a stored job goes on, restoring the saved session if
// it has none. Gives true when the run may proceed; on false either the sheet or the account is
// gone, or the form already shows what the person has to do.
QCoro::Task<bool> ZeltoMacMigrationView::openSession()
{
    QPointer<ZeltoMacMigrationView> self(this);
    // An account that already has a scope gives true at once, with no rebuild; a destroyed account
    // gives false.
    if (!m_account || m_account->scope())
        co_return bool(m_account);
    // Raised before the wait and followed by a rebuild, so the form is disabled while the session
    // opens.
    m_openingSession = true;
    rebuild();
    QPointer<ZeltoConnectedAccount> account = m_account;
    co_await account->restore();
    // The sheet can be destroyed during the wait, so no member may be touched before this check.
    if (!self)
        co_return false;
    m_openingSession = false;
    // Written after each restore, not just a failed one, so the button that jobView() adds for it
    // goes away once the session is open.
    m_accountNeeded = !m_account || !m_account->scope();
    // The text is stored here because runOperation() returns on false without setting a failure of
    // its own.
    if (m_accountNeeded)
        m_error = QStringLiteral("Para continuar la migración, abre primero la Cuenta conectada en la empresa, "
                                 "sucursal y caja de su destino.");
    rebuild();
    co_return !m_accountNeeded;
}

// Runs one operation from start to end: session if needed, coordinator call, then the outcome on
// the form. The operation is taken by value, so it lives in the coroutine's frame across the waits
// even after the button that gave it has been replaced.
QCoro::Task<> ZeltoMacMigrationView::runOperation(Operation operation, bool reachesService)
{
    QPointer<ZeltoMacMigrationView> self(this);
    // A program started in another mode has not opened the saved session:
    // the job is taken up from where it was stored once it is.
    const std::optional<ZeltoMacMigrationJob>& job = m_engine.coordinator->state().job;
    // A first preparation has no job, and one after a cancelled job starts afresh, so neither
    // restores a session here: the chooser offers preparing only when the account already names a
    // register.
    if (reachesService && job && job->phase != Phase::cancelled) {
        const bool open = co_await openSession();
        if (!self || !open)
            co_return;
    }
    // Kept in a local variable, not in m_error, until it is known that the sheet still exists.
    std::optional<QString> failure;
    // A cancelled run is what the person asked for, so it is caught without a text and the form
    // comes back with no failure.
    try {
        co_await operation(*m_engine.coordinator);
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // The run may have outlived the sheet; its outcome is then dropped here, while the job remains
    // as the coordinator stored it.
    if (!self)
        co_return;
    m_error = failure;
    // Dropped before the rebuild, so the next run, an upload for example, does not show the stop
    // button of a preparation that is over.
    m_preparation.reset();
    // The rebuilds that the coordinator's signals caused came before the failure was stored, so
    // one more is needed to show it.
    rebuild();
}

void ZeltoMacMigrationView::handOver()
{
    // The sheet goes first, so the register window comes forward over the
    // settings window and not under a closing sheet.
    done(QDialog::Accepted);
    // Optional: a sheet made without this function simply closes.
    if (m_openConnected)
        m_openConnected();
}

// Asks before anything leaves the computer. The box is opened without a nested event loop, so this
// returns at once, and the upload begins when the accepting button is pressed; closing the box in
// another way starts nothing.
void ZeltoMacMigrationView::confirmUpload()
{
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("¿Cargar el respaldo al destino seleccionado?"),
                                QStringLiteral("Quembino verificará la copia y mostrará los conflictos antes de importar."),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("zelto-migration-confirm-upload"));
    // The box belongs to the sheet but goes as soon as it is closed, so repeated questions do not
    // pile up under one parent.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* go = box->addButton(QStringLiteral("Cargar respaldo"), QMessageBox::AcceptRole);
    go->setObjectName(QStringLiteral("zelto-migration-confirm-upload-accept"));
    box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("zelto-migration-confirm-upload-cancel"));
    // No cancel token is passed, and m_preparation is empty, so the stop button is not offered
    // during an upload. start() checks for a run again at this moment, not when the question was
    // asked.
    connect(go, &QPushButton::clicked, this,
            [this] { start([](ZeltoMacMigrationCoordinator& c) { return c.upload(); }); });
    box->open();
}

// Works like confirmUpload(). Both the first import and the continuing of one already begun come
// through here, so going on with an import is asked again.
void ZeltoMacMigrationView::confirmImport()
{
    auto* box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("¿Importar los datos al destino seleccionado?"),
        QStringLiteral("Se trasladarán el catálogo, clientes e historial verificados. Los pedidos históricos conservan "
                       "sus pagos y existencias originales."),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("zelto-migration-confirm-import"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* go = box->addButton(QStringLiteral("Confirmar importación"), QMessageBox::AcceptRole);
    go->setObjectName(QStringLiteral("zelto-migration-confirm-import-accept"));
    box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("zelto-migration-confirm-import-cancel"));
    // Acts on the accepting button itself, so Escape or the other button leaves the job untouched.
    connect(go, &QPushButton::clicked, this,
            [this] { start([](ZeltoMacMigrationCoordinator& c) { return c.confirmImport(); }); });
    box->open();
}

// Grows the sheet to the height its new form needs, up to what the screen leaves free. rebuild()
// calls it from the event queue, once the new form sits in the scroll area.
void ZeltoMacMigrationView::fitToForm()
{
    // The sheet opens over its parent's window, so that window's screen sets the limit; a sheet
    // without a parent goes by its own.
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : this;
    const QScreen* screen = anchor->screen();
    QWidget* form = m_scroll->widget();
    if (!screen || !form)
        return;
    // Its own title bar and borders included.
    const QMargins frame = ZeltoWindowFrame::margins(*this);
    const QRect free = screen->availableGeometry();
    // Layout changes still pending are applied first, since the viewport's width and height are
    // read next.
    layout()->activate();
    // Wrapped labels get taller as the room gets narrower, so the form is asked for its height at
    // this very width.
    const int room = m_scroll->viewport()->width();
    const int needed = form->hasHeightForWidth() ? form->heightForWidth(room) : form->sizeHint().height();
    // Everything outside the viewport keeps its height. A sheet 600 high with a viewport of 400
    // and a form needing 550 wants 600 - 400 + 550 = 750; on a screen with 700 free and 30 of
    // title bar and borders it gets 670, and the form scrolls.
    const int wanted = std::min(height() - m_scroll->viewport()->height() + needed, (free - frame).height());
    // The sheet is never made smaller here, so a shorter form leaves its size, including one the
    // person chose, as it is.
    if (wanted > height())
        resize(width(), wanted);
    // Moved up as little as it takes to stay on the screen.
    if (isVisible())
        ZeltoWindowFrame::keepInside(*this, free);
}

// The short way needs m_formBusy, which says that the form on show was made during a run and is
// therefore disabled. If a photo count arrives while an idle form is still on show, a full rebuild
// must come first.
void ZeltoMacMigrationView::coordinatorChanged()
{
    // A photo made ready changes the progress row alone: the form made for
    // the run stays as it is.
    if (m_formBusy && isBusy() && m_engine.coordinator->state().photos) {
        showProgress();
        return;
    }
    rebuild();
}

// Replaces the whole form with one made from the current state, then brings the close button,
// progress row and failure line into step with it. It may be called at any time after the
// constructor's widgets exist, with or without an engine.
void ZeltoMacMigrationView::rebuild()
{
    const bool busy = isBusy();
    // Remembers how this form was made, for coordinatorChanged() to compare with later.
    m_formBusy = busy;
    QWidget* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    const std::optional<ZeltoMacMigrationJob>& job =
        m_engine.coordinator ? m_engine.coordinator->state().job : std::optional<ZeltoMacMigrationJob>();
    // A cancelled job counts as no job, which brings the chooser back for another attempt.
    if (job && job->phase != Phase::cancelled) {
        layout->addWidget(jobView(*job));
    } else {
        layout->addWidget(chooser());
        if (QWidget* counts = carried())
            layout->addWidget(counts);
        // Counted once, when the chooser is first shown: the business is
        // read on a worker, and the form is made again when it is counted.
        if (m_engine.coordinator && !m_estimateAsked) {
            // Set before the call goes out: counting changes the coordinator's state, which leads
            // back here, and without the flag each rebuild would ask for another count.
            m_estimateAsked = true;
            // Queued, because estimate() can report a change straight away, and that would start a
            // second rebuild in the middle of this one.
            QMetaObject::invokeMethod(this, [this] {
                if (m_engine.coordinator)
                    m_engine.coordinator->estimate();
            }, Qt::QueuedConnection);
        }
    }
    layout->addStretch(1);
    // One switch for every button in the form, so the views made above need not look at isBusy()
    // themselves.
    form->setEnabled(!busy);
    // The old form may be the one whose button is being pressed: it goes
    // once the event that pressed it is over.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // takeWidget() hands the old form over to the caller, so it has to be deleted by hand. The
    // scroll position is read before this, as it does not survive the change of widget.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_form = form;
    m_scroll->setWidget(form);
    // The new form of the next step stays where the person was reading, and
    // the sheet grows to show as much of it as the screen holds.
    QMetaObject::invokeMethod(this, [this, scrolled, form = QPointer<QWidget>(form)] {
        // Several rebuilds can happen before this call is served; those whose form has already
        // been replaced do nothing.
        if (!form || m_scroll->widget() != form)
            return;
        fitToForm();
        // Comes after the resize, since the bar's range follows the sizes of form and viewport. A
        // position beyond the new range is brought down to its end.
        m_scroll->verticalScrollBar()->setValue(scrolled);
    }, Qt::QueuedConnection);

    // The visible counterpart of reject(), closeEvent() and keyPressEvent(), which refuse the
    // other ways out during a run.
    m_close->setEnabled(!busy);
    showProgress();
    showFailure(m_failure, m_error.value_or(QString()));
}

// Brings the progress row into step with the run without touching the form. The texts have an
// order: stopping comes before the photo count, the count before the opening of the session, and
// the general text covers the rest.
void ZeltoMacMigrationView::showProgress()
{
    const bool busy = isBusy();
    // m_preparation is set by prepare() alone, so uploads, imports and status reads show the row
    // without a stop button.
    const bool preparing = busy && m_preparation;
    const bool stopping = preparing && m_preparation->isCancelled();
    const std::optional<ZeltoMacMigrationCoordinator::Photos>* shown =
        busy && m_engine.coordinator ? &m_engine.coordinator->state().photos : nullptr;
    // Points into the coordinator's own state and is null when there is no run, no engine or no
    // photo count; it is not kept beyond this call.
    const ZeltoMacMigrationCoordinator::Photos* photos = shown && *shown ? &**shown : nullptr;
    QString text;
    if (stopping) {
        text = QStringLiteral("Cancelando la preparación…");
    } else if (photos) {
        text = QStringLiteral("Preparando fotos de productos: %1 de %2…").arg(grouped(photos->done), grouped(photos->total));
    } else if (m_openingSession) {
        text = QStringLiteral("Abriendo la cuenta conectada…");
    } else {
        text = QStringLiteral("Consultando o transfiriendo…");
    }
    if (photos && !stopping) {
        // With 3 of 12 photos ready the bar runs from 0 to 12 and stands at 3. A total of 0 gives
        // the range 0 to 0, which is the moving bar again.
        m_progress->setRange(0, int(photos->total));
        m_progress->setValue(int(photos->done));
    } else {
        // Also undoes the range of an earlier photo count, so the next step does not start with a
        // bar that is part full.
        m_progress->setRange(0, 0);
    }
    m_progressText->setText(text);
    // The last character, the ellipsis, is left out of the name given to assistive technology.
    ZeltoAccessibility::label(m_progress, text.chopped(1));
    m_progress->setVisible(busy);
    m_progressText->setVisible(busy);
    m_stopPreparing->setVisible(preparing);
    // One press is enough: the button stays in view but disabled until the run has ended.
    m_stopPreparing->setEnabled(preparing && !stopping);
}

// Makes the group that names the destination and offers to prepare, or, when the destination is
// not complete, sends the person to the connected account. It reads the account afresh on each
// rebuild and keeps nothing.
QWidget* ZeltoMacMigrationView::chooser()
{
    QGroupBox* group = section(QStringLiteral("Destino de la migración"));
    group->setObjectName(QStringLiteral("zelto-migration-destination"));
    auto* rows = new QVBoxLayout(group);

    std::optional<QString> registerName;
    std::optional<ZeltoConnectedContext> context;
    bool accountBusy = false;
    if (m_account) {
        context = m_account->state().context;
        accountBusy = m_account->isBusy();
        const std::optional<ZeltoConnectedScope> scope = m_account->scope();
        // The scope gives just the register's id; its name is looked up in the account's list. An
        // id that is not in the list leaves registerName empty, so it is treated like a register
        // not yet chosen.
        if (context && scope && scope->registerID) {
            const auto& registers = m_account->state().registers;
            const auto found = std::find_if(registers.begin(), registers.end(), [&](const ZeltoConnectedRegister& r) {
                return r.documentId == *scope->registerID;
            });
            if (found != registers.end())
                registerName = found->name;
        }
    }
    // Both are required: a company and branch without a known register end in the other branch,
    // with no button to prepare.
    if (context && registerName) {
        rows->addWidget(valueRow(QStringLiteral("zelto-migration-destination-business"), QStringLiteral("Empresa"),
                                 context->tenant.name));
        rows->addWidget(valueRow(QStringLiteral("zelto-migration-destination-branch"), QStringLiteral("Sucursal"),
                                 context->branch.name));
        rows->addWidget(
            valueRow(QStringLiteral("zelto-migration-destination-register"), QStringLiteral("Caja"), *registerName));
        rows->addWidget(note(QStringLiteral("zelto-migration-destination-note"),
                             QStringLiteral("Cierra el turno local. Zelto guardará un respaldo y dejará el negocio "
                                            "local en consulta mientras dure la migración.")));
        QPushButton* prepare =
            button(QStringLiteral("zelto-migration-prepare"), QStringLiteral("Preparar respaldo para este destino"));
        // A business sure to be refused is not prepared: the sheet says why
        // below, and a preparation would only say it later.
        const std::optional<ZeltoMacMigrationEstimate>& estimate =
            m_engine.coordinator ? m_engine.coordinator->state().estimate : std::optional<ZeltoMacMigrationEstimate>();
        // An estimate that is still being counted, or that could not be made, does not hold the
        // button back; only a refusal does, besides a missing engine or a busy account.
        prepare->setEnabled(m_engine.coordinator && !accountBusy && !(estimate && estimate->refusal()));
        connect(prepare, &QPushButton::clicked, this, &ZeltoMacMigrationView::prepare);
        rows->addWidget(prepare, 0, Qt::AlignLeft);
    } else {
        rows->addWidget(note(QStringLiteral("zelto-migration-destination-note"),
                             QStringLiteral("Conecta la cuenta administradora y elige la empresa, sucursal y caja de "
                                            "destino.")));
        QPushButton* open = button(QStringLiteral("zelto-migration-open-connected"), QStringLiteral("Abrir Cuenta conectada"));
        connect(open, &QPushButton::clicked, this, &ZeltoMacMigrationView::handOver);
        rows->addWidget(open, 0, Qt::AlignLeft);
    }
    return group;
}

// Makes the group with the counts of what would be moved, or returns null when there is nothing to
// say; rebuild() then adds no group.
QWidget* ZeltoMacMigrationView::carried()
{
    if (!m_engine.coordinator)
        return nullptr;
    const ZeltoMacMigrationCoordinator::State& state = m_engine.coordinator->state();
    // This is the state before the count is asked for, and also after a count that left no
    // estimate.
    if (!state.estimate && !state.estimating)
        return nullptr;
    QGroupBox* group = section(QStringLiteral("Lo que se llevará"));
    group->setObjectName(QStringLiteral("zelto-migration-carried"));
    auto* rows = new QVBoxLayout(group);
    if (!state.estimate) {
        rows->addWidget(note(QStringLiteral("zelto-migration-carried-counting"),
                             QStringLiteral("Contando lo que se llevará…")));
        return group;
    }
    const ZeltoMacMigrationEstimate& estimate = *state.estimate;
    rows->addWidget(valueRow(QStringLiteral("zelto-migration-carried-products"), QStringLiteral("Productos y servicios"),
                             grouped(estimate.productCount)));
    rows->addWidget(valueRow(QStringLiteral("zelto-migration-carried-customers"), QStringLiteral("Clientes"),
                             grouped(estimate.customerCount)));
    rows->addWidget(
        valueRow(QStringLiteral("zelto-migration-carried-sales"), QStringLiteral("Ventas"), grouped(estimate.saleCount)));
    rows->addWidget(valueRow(QStringLiteral("zelto-migration-carried-closures"), QStringLiteral("Cierres de caja"),
                             grouped(estimate.closedShiftCount)));
    rows->addWidget(valueRow(QStringLiteral("zelto-migration-carried-photos"), QStringLiteral("Fotos de productos"),
                             grouped(estimate.photoCount)));
    // The same refusal disables the prepare button in chooser(), so this line is the explanation
    // for it.
    if (const std::optional<QString> refusal = estimate.refusal()) {
        auto* line = new QLabel(*refusal);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setStyleSheet(QString::fromLatin1(kOrange));
        ZeltoAccessibility::identify(line, QStringLiteral("zelto-migration-carried-refusal"), *refusal);
        rows->addWidget(line);
    }
    return group;
}

// Makes two groups for a job that is not cancelled: a summary of what it holds, then the actions
// its phase and the service's last stored answer allow. The job is read during this call alone;
// what the buttons need later is copied into their handlers.
QWidget* ZeltoMacMigrationView::jobView(const ZeltoMacMigrationJob& job)
{
    auto* both = new QWidget;
    auto* column = new QVBoxLayout(both);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    QGroupBox* summary = section(title(job.phase));
    summary->setObjectName(QStringLiteral("zelto-migration-job"));
    auto* rows = new QVBoxLayout(summary);
    // These were counted for the archive. A customerCount of 13 is shown as 12 below, and a count
    // of 0 stays 0 instead of turning into -1.
    const auto& counts = job.counts;
    rows->addWidget(valueRow(QStringLiteral("zelto-migration-business"), QStringLiteral("Empresa"), job.labels.business));
    rows->addWidget(valueRow(QStringLiteral("zelto-migration-branch-register"), QStringLiteral("Sucursal y caja"),
                             job.labels.branch + QStringLiteral(" · ") + job.labels.registerName));
    rows->addWidget(valueRow(QStringLiteral("zelto-migration-products"), QStringLiteral("Productos y servicios"),
                             grouped(counts.productCount)));
    // The walk-in customer, which every business has, is not imported: the
    // job counts it, as the service is told.
    rows->addWidget(valueRow(QStringLiteral("zelto-migration-customers-sales"), QStringLiteral("Clientes y ventas"),
                             grouped(std::max<int64_t>(0, counts.customerCount - 1)) + QStringLiteral(" · ")
                                 + grouped(counts.saleCount)));
    rows->addWidget(valueRow(QStringLiteral("zelto-migration-shifts-held"), QStringLiteral("Cierres y órdenes en espera"),
                             grouped(counts.closedShiftCount) + QStringLiteral(" · ") + grouped(counts.heldOrderCount)));
    // Without a stored answer from the service there are no parts, conflicts, proposals or receipt
    // to show, and the summary ends with the local counts.
    if (const auto& remote = job.remote) {
        rows->addWidget(valueRow(QStringLiteral("zelto-migration-chunks"), QStringLiteral("Partes guardadas"),
                                 QString::number(remote->uploadedChunks.size()) + QStringLiteral(" / ")
                                     + QString::number(remote->chunkCount)));
        // Left out while the total is 0, where the row would read "0 / 0".
        if (remote->totalItems >= 1)
            rows->addWidget(valueRow(QStringLiteral("zelto-migration-processed"), QStringLiteral("Registros procesados"),
                                     QString::number(remote->processedItems) + QStringLiteral(" / ")
                                         + QString::number(remote->totalItems)));
        // Numbers the lines so that each has its own identifier, starting at 0 in the service's
        // order.
        int index = 0;
        for (const auto& conflict : remote->conflicts) {
            auto* line = new QLabel(QStringLiteral("⚠ ") + conflict.message);
            line->setTextFormat(Qt::PlainText);
            line->setWordWrap(true);
            line->setStyleSheet(QString::fromLatin1(kOrange));
            ZeltoAccessibility::identify(line, QStringLiteral("zelto-migration-conflict-%1").arg(index++),
                                         conflict.message);
            rows->addWidget(line);
        }
        if (remote->proposals) {
            // Proposals count from 0 again, as their identifiers have a prefix of their own.
            index = 0;
            for (const auto& proposal : *remote->proposals)
                rows->addWidget(valueRow(QStringLiteral("zelto-migration-proposal-%1").arg(index++),
                                         QStringLiteral("SKU propuesto"), proposal.sku));
        }
        if (remote->receiptId)
            rows->addWidget(valueRow(QStringLiteral("zelto-migration-receipt"),
                                     QStringLiteral("Comprobante de migración"), *remote->receiptId));
    }
    QPushButton* reveal =
        button(QStringLiteral("zelto-migration-reveal"), QStringLiteral("Mostrar respaldo local en la carpeta"));
    // Copied for the handler, which runs after this call, when the job passed in may no longer
    // exist.
    const QString backupPath = job.backupPath;
    connect(reveal, &QPushButton::clicked, this, [this, backupPath] { m_reveal(backupPath); });
    rows->addWidget(reveal, 0, Qt::AlignLeft);
    column->addWidget(summary);

    QGroupBox* actions = section(QStringLiteral("Acciones"));
    actions->setObjectName(QStringLiteral("zelto-migration-actions"));
    auto* buttons = new QVBoxLayout(actions);
    const Phase phase = job.phase;
    const auto& remote = job.remote;
    // Offered beyond the first phase so that an upload which broke off or was blocked can be
    // repeated; the coordinator goes on from what it stored.
    if (phase == Phase::prepared || phase == Phase::uploading || phase == Phase::blocked) {
        QPushButton* load = button(QStringLiteral("zelto-migration-upload"), QStringLiteral("Cargar y validar respaldo"));
        connect(load, &QPushButton::clicked, this, &ZeltoMacMigrationView::confirmUpload);
        buttons->addWidget(load, 0, Qt::AlignLeft);
    }
    // Asking makes sense once the service has answered for this job, and has nothing more to tell
    // after completion.
    if (remote && phase != Phase::completed) {
        QPushButton* status = button(QStringLiteral("zelto-migration-status"), QStringLiteral("Consultar estado"));
        connect(status, &QPushButton::clicked, this,
                [this] { start([](ZeltoMacMigrationCoordinator& c) { return c.status(); }); });
        buttons->addWidget(status, 0, Qt::AlignLeft);
    }
    // The phase alone is not enough: the service's last answer must allow the import too. In the
    // importing phase the same button continues what was begun.
    if ((phase == Phase::ready || phase == Phase::importing) && remote && remote->canImport) {
        QPushButton* import = prominentButton(phase == Phase::ready ? QStringLiteral("Importar al destino")
                                                                    : QStringLiteral("Continuar importación"));
        ZeltoAccessibility::identify(import, QStringLiteral("zelto-migration-import"), import->text());
        connect(import, &QPushButton::clicked, this, &ZeltoMacMigrationView::confirmImport);
        buttons->addWidget(import, 0, Qt::AlignLeft);
    }
    // Allowed by the service's answer, or when no create was attempted and the job is just
    // prepared. If a create was attempted but no answer is stored, neither holds: such a job shows
    // the upload button, and no status or cancel button, until an answer has come in.
    if ((remote && remote->canCancel) || (!job.createAttempted && phase == Phase::prepared)) {
        QPushButton* cancel = button(QStringLiteral("zelto-migration-cancel"), QStringLiteral("Cancelar preparación"));
        // The flag becomes reachesService: a job whose create was never attempted is cancelled
        // without opening the session, so that works without a connected account.
        connect(cancel, &QPushButton::clicked, this, [this, created = job.createAttempted] {
            start([](ZeltoMacMigrationCoordinator& c) { return c.cancel(); }, created);
        });
        buttons->addWidget(cancel, 0, Qt::AlignLeft);
    }
    // Shown after openSession() found no usable scope. A completed job is left out because it gets
    // the same button, with the same identifier, just below.
    if (m_accountNeeded && phase != Phase::completed) {
        QPushButton* open = button(QStringLiteral("zelto-migration-open-connected"), QStringLiteral("Abrir Cuenta conectada"));
        connect(open, &QPushButton::clicked, this, &ZeltoMacMigrationView::handOver);
        buttons->addWidget(open, 0, Qt::AlignLeft);
    }
    if (phase == Phase::completed) {
        buttons->addWidget(note(QStringLiteral("zelto-migration-completed-note"),
                                QStringLiteral("El original queda disponible para consulta y respaldo. Selecciona el "
                                               "destino confirmado para operar en la cuenta.")));
        QPushButton* open = button(QStringLiteral("zelto-migration-open-connected"), QStringLiteral("Abrir Cuenta conectada"));
        connect(open, &QPushButton::clicked, this, &ZeltoMacMigrationView::handOver);
        buttons->addWidget(open, 0, Qt::AlignLeft);
    }
    column->addWidget(actions);
    return both;
}

// The close button arrives here, and so does the Escape key when no run is on.
void ZeltoMacMigrationView::reject()
{
    // Closing during a run could take the sheet away while the coordinator it holds is still
    // working.
    if (isBusy())
        return;
    QDialog::reject();
}

void ZeltoMacMigrationView::closeEvent(QCloseEvent* event)
{
    // Covers the window's own close control, which sends a close event and does not press the
    // sheet's button.
    if (isBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ZeltoMacMigrationView::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken here during a run, before QDialog would turn it into a reject(); other keys
    // go on as usual.
    if (event->key() == Qt::Key_Escape && isBusy()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
