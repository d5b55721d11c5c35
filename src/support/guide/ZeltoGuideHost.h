#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "support/guide/ZeltoGuideSheet.h"

class QWidget;
class ZeltoGuideEntryButton;
class ZeltoSettingsStore;

// What a register window attaches once at its root to host the guide: it
// publishes the open action while the window can present, shows the
// introductory tour once per computer by itself, presents the guide sheet
// and, once the sheet has closed, takes the window to the section the
// library asked for.
class ZeltoGuideHost final : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    // Receives the open action, or an empty one while the window cannot
    // present.
    using Publisher = std::function<void(Action)>;

    static constexpr const char* kIntroKey = "zelto.guide.intro.v1";
    static constexpr const char* kIntroArgument = "--ui-testing-guide-intro";

    // The program's menu command follows the window on screen: the program
    // sets where the published action goes, once.
    static void setMenuPublisher(Publisher publisher);

    // `window` is the host's root; `section` reads the section it shows now;
    // `openSection` switches it. The host starts unable to present.
    ZeltoGuideHost(QWidget* window, ZeltoGuideMode mode, ZeltoSettingsStore& settings, QStringList arguments,
                   std::function<ZeltoSection()> section, std::function<void(ZeltoSection)> openSection);
    ~ZeltoGuideHost() override;

    bool canPresent() const { return m_canPresent; }
    // Every change runs the intro check again and republishes the action.
    void setCanPresent(bool canPresent);
    // Another target of the open action. The publisher is called until the
    // host goes, so it must outlive the host or guard what it reaches.
    void addPublisher(Publisher publisher);
    // A help screen's entry button, shown only while the window can present;
    // the button may go before the host.
    void addEntryButton(ZeltoGuideEntryButton* button);

    // The sheet on screen, if any.
    ZeltoGuideSheet* sheet() const { return m_sheet; }
    // Opens the guide on `screen` unless the window cannot present or a
    // guide sheet is already open.
    void show(ZeltoGuideScreen screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showIntroIfNeeded();
    void publish();
    void finish(std::optional<ZeltoSection> section);
    void followDestination();

    QWidget* m_window;
    ZeltoGuideMode m_mode;
    ZeltoSettingsStore& m_settings;
    QStringList m_arguments;
    std::function<ZeltoSection()> m_section;
    std::function<void(ZeltoSection)> m_openSection;
    std::vector<Publisher> m_publishers;

    bool m_canPresent = false;
    bool m_shown = false;
    // Shown, and the introduction waits for the window's first paint.
    bool m_introAfterPaint = false;
    bool m_autoPresented = false;
    QPointer<ZeltoGuideSheet> m_sheet;
    std::optional<ZeltoSection> m_pendingSection;
};
