// The baseline of the start-up timed from outside: a bare Qt Widgets window
// of the main window's default size, and nothing else. It reports its first
// frame the way the program reports its register's.

#include <QApplication>
#include <QWidget>

#include "app/ZeltoFirstFrameMark.h"
#include "app/ZeltoMainWindow.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(ZeltoMainWindow::kDefaultWidth, ZeltoMainWindow::kDefaultHeight);
    ZeltoFirstFrameMark::markFromEnvironment(window, [](const QWidget&) { return true; });
    window.show();
    return application.exec();
}
