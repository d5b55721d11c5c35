/*
 * Refuses window closes and quits while the account function reports a write in flight. Quit
 * events arrive through an event filter on the application, logouts through commitDataRequest, and
 * window closes through direct calls to mayClose, where all of them are decided. The notice opens
 * without blocking, so the refusal returns at once and m_showingNotice carries the state until the
 * notice finishes.
 */
#include "app/ZeltoNativeCloseCoordinator.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QWidget>

namespace {

// A sheet is a modal dialog that sits on the window.
bool hasSheet(QWidget* window)
{
    // The search is recursive, so a dialog opened from a nested child of the window counts too; a
    // hidden or non-modal one does not.
    const auto dialogs = window->findChildren<QDialog*>();
    for (QDialog* dialog : dialogs)
        if (dialog->isWindow() && dialog->isVisible() && dialog->windowModality() != Qt::NonModal)
            return true;
    return false;
}

}  // namespace

ZeltoNativeCloseCoordinator::ZeltoNativeCloseCoordinator(Beep beep, QObject* parent)
    : QObject(parent), m_beep(beep ? std::move(beep) : Beep(&QApplication::beep))
{
    // Quits and logouts are watched only when the application object exists before this
    // coordinator.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
#ifndef QT_NO_SESSIONMANAGER
        if (auto* gui = qobject_cast<QGuiApplication*>(application))
            connect(gui, &QGuiApplication::commitDataRequest, this, &ZeltoNativeCloseCoordinator::commitData,
                    Qt::DirectConnection);
#endif
    }
}

ZeltoNativeCloseCoordinator::~ZeltoNativeCloseCoordinator() = default;

void ZeltoNativeCloseCoordinator::setAccount(ZeltoWriteInFlight posWriting)
{
    m_account = std::move(posWriting);
}

void ZeltoNativeCloseCoordinator::addWindow(QWidget* window)
{
    // Entries of destroyed windows have turned null by themselves and are dropped before a new one
    // is added.
    m_windows.removeAll(nullptr);
    if (window && !m_windows.contains(window))
        m_windows.append(window);
}

bool ZeltoNativeCloseCoordinator::mayClose(QWidget* window)
{
    if (!m_account || !m_account())
        return true;
    // Tested before the beep, which keeps repeated attempts silent.
    if (m_showingNotice)
        return false;
    m_beep();
    if (!window || hasSheet(window))
        return false;

    m_showingNotice = true;
    auto* notice = new QMessageBox(window);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setIcon(QMessageBox::Warning);
    notice->setText(QStringLiteral("Guardando en Quembino"));
    notice->setInformativeText(QStringLiteral("Espera a que termine la operación para cerrar Zelto."));
    notice->addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    notice->setWindowModality(Qt::WindowModal);
    // The notice belongs to the window, not to the coordinator, so it may finish after the
    // coordinator is gone.
    const QPointer<ZeltoNativeCloseCoordinator> self(this);
    connect(notice, &QDialog::finished, notice, [self] {
        if (self)
            self->m_showingNotice = false;
    });
    notice->open();
    return false;
}

bool ZeltoNativeCloseCoordinator::applicationShouldTerminate()
{
    return mayClose(quitWindow());
}

QWidget* ZeltoNativeCloseCoordinator::quitWindow() const
{
    if (QWidget* active = QApplication::activeWindow()) {
        // A dialog in front stands for the window it was opened on, so that a
        // window busy with a sheet gets only the sound.
        if (active->parentWidget())
            return active->parentWidget()->window();
        return active;
    }
    for (const QPointer<QWidget>& window : m_windows)
        if (window && window->isVisible())
            return window;
    return nullptr;
}

bool ZeltoNativeCloseCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    // The question comes last in the condition because asking it can beep and open the notice.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !applicationShouldTerminate()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ZeltoNativeCloseCoordinator::commitData(QSessionManager& manager)
{
#ifndef QT_NO_SESSIONMANAGER
    if (!m_account || !m_account())
        return;
    // The notice may only be shown while the session manager lets us talk to
    // the user; without that the logout is still refused, with the sound.
    const bool interact = manager.allowsInteraction();
    // With no window, mayClose still beeps and refuses but opens nothing.
    const bool may = interact ? applicationShouldTerminate() : mayClose(nullptr);
    if (interact)
        manager.release();
    if (!may)
        manager.cancel();
#else
    Q_UNUSED(manager);
#endif
}
