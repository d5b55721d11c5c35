#pragma once

#include <QMainWindow>

class ContentView;
class Quembino_ZeltoApp;
class ZeltoGuideCommands;
class ZeltoSettingsStore;

// The program's one main window, "Quembino Zelto", around the root view.
// Closing it passes through the close guard. It opens where it was last
// closed, else at its default size when the screen has room for it, and
// fills the screen's free area when it has not.
class ZeltoMainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1440;
    static constexpr int kDefaultHeight = 900;
    static constexpr int kMinimumWidth = 1024;
    static constexpr int kMinimumHeight = 700;
    // Where the window was when it last closed (QWidget::saveGeometry).
    static constexpr const char* kGeometryKey = "zelto.window.geometry";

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
    void placeOnScreen();

    ZeltoSettingsStore& m_defaults;
    QString m_geometryKey;
    ContentView* m_content = nullptr;
    ZeltoGuideCommands* m_guideCommands = nullptr;
};
