#pragma once

#include <QMainWindow>

// The program's one main window, "Quembino Zelto".
class ZeltoMainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1440;
    static constexpr int kDefaultHeight = 900;
    static constexpr int kMinimumWidth = 1024;
    static constexpr int kMinimumHeight = 700;

    explicit ZeltoMainWindow(QWidget* parent = nullptr);
};
