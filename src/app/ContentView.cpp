#include "app/ContentView.h"

#include <chrono>
#include <exception>

#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindow>

#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoFreeLocalView.h"
#include "app/ZeltoWindow.h"
#include "connected/workspace/ZeltoConnectedWorkspace.h"
#include "domain/ZeltoError.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "platform/ZeltoPaths.h"
#include "ui/ZeltoCenteredState.h"
#include "ui/ZeltoStartupView.h"

namespace {

// How long the opening waits for a first frame that does not come (a window
// shown minimised is never exposed).
constexpr int kFirstFrameWait = 500;

// Applies at once what the event loop would before the next frame: each
// widget's layout after its parent's, which may resize it and change it (a
// field row turning upright when narrow), the widgets' own queued work (the
// catalog sampling the colours it shows), and the requests of widgets that
// place their own parts (a scroll area showing its bar), each of which may
// ask again. A few rounds reach what the loop reaches.
void settleLayouts(QWidget& root)
{
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        QList<QPointer<QWidget>> widgets{&root};
        for (QWidget* inside : root.findChildren<QWidget*>())
            widgets.append(inside);
        for (const QPointer<QWidget>& widget : widgets)
            if (QLayout* layout = widget ? widget->layout() : nullptr)
                layout->activate();
        for (const QPointer<QWidget>& widget : widgets)
            if (widget)
                QCoreApplication::sendPostedEvents(widget, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

}  // namespace

ContentView::ContentView(Quembino_ZeltoApp& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("zelto-content"));
    setMinimumSize(1024, 700);
    setLocale(QLocale(QStringLiteral("es_MX")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_app, &Quembino_ZeltoApp::changed, this, &ContentView::refresh);
    refresh();
}

ContentView::~ContentView() = default;

ZeltoQuickNumbers& ContentView::quickNumbers()
{
    if (!m_quickNumbers)
        m_quickNumbers = std::make_unique<ZeltoQuickNumbers>(m_app.defaults(), m_app.quickNumbersKey());
    return *m_quickNumbers;
}

ContentView::Screen ContentView::chosenScreen() const
{
    const auto& state = m_app.state();
    if (state.showConnected)
        return Screen::connectedWorkspace;
    if (state.showFreeLocal)
        return Screen::freeLocal;
    if (m_register)
        return Screen::registerWindow;
    return Screen::startup;
}

void ContentView::refresh()
{
    const Screen screen = chosenScreen();
    if (!m_current || screen != m_screen || (screen == Screen::startup && m_shownFailure != m_startupError))
        showScreen(screen);
    restartStartupTaskIfKeyChanged();
}

void ContentView::showScreen(Screen screen)
{
    if (m_current) {
        // Later: the switch may come from a button of the screen going away.
        m_current->hide();
        m_current->setParent(nullptr);
        m_current->deleteLater();
    }
    m_screen = screen;
    m_shownFailure = m_startupError;
    m_current = makeScreen(screen);
    layout()->addWidget(m_current);
    // At once, not on the next turn of the event loop: the switch is complete
    // when the flags have changed.
    m_current->show();
}

QWidget* ContentView::makeScreen(Screen screen)
{
    switch (screen) {
    case Screen::connectedWorkspace: {
        auto* workspace = new ZeltoConnectedWorkspace(
            m_app.connectedAccount(), [this] { connectedOnDemo(); }, [this] { connectedOnLocal(); },
            &m_app.settingsNavigation(), m_app.defaults(), m_app.isUITesting(), m_app.clock(),
            &m_app.thermalPrinter());
        workspace->setOpenSettings([this] { m_app.openSettings(); });
        workspace->setQuickNumbers(&quickNumbers());
        return workspace;
    }
    case Screen::freeLocal:
        return new ZeltoFreeLocalView(m_app, [this] { freeLocalOnDemo(); }, [this] { freeLocalOnConnected(); });
    case Screen::registerWindow: {
        auto* window = new ZeltoWindow(
            m_register, m_app.defaults(), m_app.thermalPrinter(), m_app.isUITesting(), [this] { windowOnSwitchMode(); },
            [this] { windowOnConnected(); });
        window->setQuickNumbers(&quickNumbers());
        window->setSettingsNavigation(&m_app.settingsNavigation());
        window->setOpenSettings([this] { m_app.openSettings(); });
        return window;
    }
    case Screen::startup:
        break;
    }
    QList<QAbstractButton*> actions;
    if (m_startupError) {
        auto* retryButton = new QPushButton(QStringLiteral("Reintentar"));
        retryButton->setObjectName(QStringLiteral("zelto-startup-retry"));
        retryButton->setAccessibleName(QStringLiteral("Reintentar"));
        retryButton->setProperty(ZeltoStartupView::kProminentProperty, true);
        retryButton->setDefault(true);
        connect(retryButton, &QPushButton::clicked, this, &ContentView::retry);
        actions.append(retryButton);
    }
    auto* card = new ZeltoStartupView(ZeltoStartupStage::demonstration, m_startupError, actions);
    // The card in its progress form offers nothing to click. Left out of
    // mouse delivery, it never becomes the widget under the pointer, so
    // hiding it for the register sends no synthetic leave: that leave asks
    // the display server where the pointer is and waits until the server
    // has drawn the card's frame.
    if (!m_startupError)
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

void ContentView::connectedOnDemo()
{
    m_app.writeModeFlags(false, false);
}

void ContentView::connectedOnLocal()
{
    m_app.writeModeFlags(false, true);
}

void ContentView::freeLocalOnDemo()
{
    m_app.writeModeFlags(std::nullopt, false);
}

void ContentView::freeLocalOnConnected()
{
    m_app.writeModeFlags(true, std::nullopt);
}

void ContentView::windowOnSwitchMode()
{
    m_app.writeModeFlags(std::nullopt, true);
}

void ContentView::windowOnConnected()
{
    m_app.writeModeFlags(true, std::nullopt);
}

void ContentView::retry()
{
    m_startupError.reset();
    ++m_startupAttempt;
    refresh();
}

void ContentView::restartStartupTaskIfKeyChanged()
{
    const auto& state = m_app.state();
    const std::optional<int> key =
        state.showConnected || state.showFreeLocal ? std::nullopt : std::optional<int>(m_startupAttempt);
    if (m_taskStarted && key == m_taskKey)
        return;
    m_taskStarted = true;
    m_taskKey = key;
    const uint64_t generation = ++m_taskGeneration;

    if (state.showFreeLocal || state.showConnected || m_register)
        return;
    // Yield once: a mode change before this runs cancels the opening, so the
    // demonstration is never opened behind the new mode's back.
    QMetaObject::invokeMethod(this, [this, generation] { openAfterFirstFrame(generation); }, Qt::QueuedConnection);
}

void ContentView::openAfterFirstFrame(uint64_t generation)
{
    if (generation != m_taskGeneration)
        return;
    // Opening reads the whole business and builds the register, which holds
    // the thread: a window that has just been shown first draws its start-up
    // card, and the opening follows its first frame.
    QWindow* handle = window()->windowHandle();
    if (!isVisible() || !handle || handle->isExposed()) {
        openRegister();
        return;
    }
    if (m_awaitedWindow != handle) {
        if (m_awaitedWindow)
            m_awaitedWindow->removeEventFilter(this);
        m_awaitedWindow = handle;
        handle->installEventFilter(this);
    }
    m_awaitedGeneration = generation;
    QTimer::singleShot(kFirstFrameWait, this, [this, generation] { openIfCurrent(generation); });
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_awaitedWindow && event->type() == QEvent::Expose && m_awaitedWindow->isExposed()) {
        m_awaitedWindow->removeEventFilter(this);
        m_awaitedWindow = nullptr;
        // A demonstration that opened on its worker while the card was made
        // takes the card's place before this frame: drawing the card would
        // only hold back the register. Laid out whole now, as the frame
        // follows before any posted layout request.
        if (m_awaitedGeneration == m_taskGeneration && !m_register && !m_startupError &&
            zeltoDemoRegisterPrepared(std::nullopt, std::chrono::milliseconds(0))) {
            openRegister();
            settleLayouts(*this);
            return QWidget::eventFilter(watched, event);
        }
        // Queued: the expose draws the frame before the opening runs.
        QMetaObject::invokeMethod(
            this, [this, generation = m_awaitedGeneration] { openIfCurrent(generation); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::openIfCurrent(uint64_t generation)
{
    // Whichever of the frame and the wait comes first opens; the other finds
    // the register open (or the task replaced) and does nothing.
    if (generation != m_taskGeneration || m_register || m_startupError)
        return;
    openRegister();
}

void ContentView::openRegister()
{
    std::optional<QString> databasePath;
    if (m_app.isUITesting()) {
        // Every opening under test starts from an empty database of its own.
        const QString folder = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        databasePath = QDir(ZeltoPaths::temporary()).filePath(folder + QStringLiteral("/demo.sqlite3"));
    }
    try {
        ZeltoOpenedRegister opened = m_app.registerOpener()(databasePath);
        if (!opened)
            throw ZeltoError::storage(QStringLiteral("No se pudo abrir la caja de demostración."));
        m_register = std::move(opened);
        m_startupError.reset();
    } catch (const std::exception& error) {
        // A library's own text (SQLite's, the system's) is not for the card.
        m_startupError = ZeltoDescribedError::shown(error);
    }
    refresh();
}
