#include "support/guide/ZeltoGuideHost.h"

#include <QEvent>
#include <QWidget>

#include "platform/ZeltoSettings.h"
#include "support/guide/ZeltoGuideEntryButton.h"

namespace {

ZeltoGuideHost::Publisher& menuPublisher()
{
    static ZeltoGuideHost::Publisher publisher;
    return publisher;
}

// The host whose action the menu shows now: the last window that showed
// itself able to present.
QPointer<ZeltoGuideHost>& menuOwner()
{
    static QPointer<ZeltoGuideHost> owner;
    return owner;
}

}  // namespace

void ZeltoGuideHost::setMenuPublisher(Publisher publisher)
{
    menuPublisher() = std::move(publisher);
}

ZeltoGuideHost::ZeltoGuideHost(QWidget* window, ZeltoGuideMode mode, ZeltoSettingsStore& settings,
                               QStringList arguments, std::function<ZeltoSection()> section,
                               std::function<void(ZeltoSection)> openSection)
    : QObject(window),
      m_window(window),
      m_mode(mode),
      m_settings(settings),
      m_arguments(std::move(arguments)),
      m_section(std::move(section)),
      m_openSection(std::move(openSection))
{
    window->installEventFilter(this);
}

ZeltoGuideHost::~ZeltoGuideHost()
{
    if (menuOwner() == this && menuPublisher())
        menuPublisher()({});
    for (const Publisher& publisher : m_publishers)
        publisher({});
    if (m_sheet)
        delete m_sheet.data();
}

void ZeltoGuideHost::setCanPresent(bool canPresent)
{
    if (canPresent == m_canPresent)
        return;
    m_canPresent = canPresent;
    publish();
    if (m_shown)
        showIntroIfNeeded();
}

void ZeltoGuideHost::addPublisher(Publisher publisher)
{
    m_publishers.push_back(std::move(publisher));
    publish();
}

void ZeltoGuideHost::addEntryButton(ZeltoGuideEntryButton* button)
{
    addPublisher([button = QPointer<ZeltoGuideEntryButton>(button)](Action action) {
        if (button)
            button->setOpenGuide(std::move(action));
    });
}

bool ZeltoGuideHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        menuOwner() = this;
        publish();
        if (!m_shown) {
            m_shown = true;
            m_introAfterPaint = true;
        }
    } else if (watched == m_window && event->type() == QEvent::Paint && m_introAfterPaint) {
        // The introduction is built, and its flag written to disk, once the
        // window has drawn itself: a cashier sees the register at start-up
        // without waiting for them. Queued, so that this frame is flushed
        // first.
        m_introAfterPaint = false;
        QMetaObject::invokeMethod(
            this, [host = QPointer<ZeltoGuideHost>(this)] {
                if (host)
                    host->showIntroIfNeeded();
            },
            Qt::QueuedConnection);
    } else if (watched == m_window && event->type() == QEvent::Hide && menuOwner() == this) {
        if (menuPublisher())
            menuPublisher()({});
        menuOwner() = nullptr;
    }
    return QObject::eventFilter(watched, event);
}

void ZeltoGuideHost::publish()
{
    Action action;
    if (m_canPresent)
        action = [host = QPointer<ZeltoGuideHost>(this)] {
            if (host)
                host->show(ZeltoGuideScreen::library);
        };
    for (const Publisher& publisher : m_publishers)
        publisher(action);
    if (menuOwner() == this && menuPublisher())
        menuPublisher()(action);
}

void ZeltoGuideHost::show(ZeltoGuideScreen screen)
{
    if (!m_canPresent || m_sheet)
        return;
    m_pendingSection = std::nullopt;
    const bool uiTesting = ZeltoSettings::isUITesting(m_arguments);
    m_sheet = new ZeltoGuideSheet(m_mode, m_section(), screen, m_settings, uiTesting,
                                  [this](std::optional<ZeltoSection> section) { finish(section); }, m_window);
    // After the sheet has gone from the screen, never before: the window
    // switches sections only once nothing covers it.
    connect(m_sheet, &QDialog::finished, this, [this] { followDestination(); }, Qt::QueuedConnection);
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->show();
}

void ZeltoGuideHost::finish(std::optional<ZeltoSection> section)
{
    if (!m_sheet)
        return;
    m_pendingSection = section;
    ZeltoGuideSheet* sheet = m_sheet;
    m_sheet = nullptr;
    sheet->done(QDialog::Accepted);
    sheet->deleteLater();
}

void ZeltoGuideHost::followDestination()
{
    if (!m_pendingSection)
        return;
    const ZeltoSection section = *m_pendingSection;
    m_pendingSection = std::nullopt;
    if (m_canPresent && m_openSection)
        m_openSection(section);
}

void ZeltoGuideHost::showIntroIfNeeded()
{
    if (!m_canPresent || m_autoPresented || m_sheet)
        return;
    if (ZeltoSettings::isUITesting(m_arguments)) {
        // Automated runs leave the stored flag alone, read or written.
        if (!m_arguments.contains(QString::fromLatin1(kIntroArgument)))
            return;
    } else {
        const QString key = QString::fromLatin1(kIntroKey);
        // Another instance of the program may have shown the intro meanwhile.
        m_settings.sync();
        if (m_settings.boolValue(key))
            return;
        m_settings.setValue(key, true);
        // On disk before the tour shows.
        m_settings.sync();
    }
    m_autoPresented = true;
    show(ZeltoGuideScreen::tour);
}
