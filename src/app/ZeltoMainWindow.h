#pragma once

#include <QMainWindow>

class ContentView;
class Quembino_ZeltoApp;
class ZeltoGuideCommands;

// The program's one main window, "Quembino Zelto", around the root view.
// Closing it passes through the close guard.
class ZeltoMainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1440;
    static constexpr int kDefaultHeight = 900;
    static constexpr int kMinimumWidth = 1024;
    static constexpr int kMinimumHeight = 700;

    explicit ZeltoMainWindow(Quembino_ZeltoApp& app, QWidget* parent = nullptr);

    ContentView& content() const { return *m_content; }
    // Slot: the guide publishes its action here once it exists.
    ZeltoGuideCommands& guideCommands() const { return *m_guideCommands; }

Q_SIGNALS:
    // The window closed (a close the guard refused is none).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ContentView* m_content = nullptr;
    ZeltoGuideCommands* m_guideCommands = nullptr;
};
