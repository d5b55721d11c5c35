#include "app/ZeltoMainWindow.h"

#include <QLabel>

ZeltoMainWindow::ZeltoMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("zelto-main-window"));
    setWindowTitle(QStringLiteral("Quembino Zelto"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDefaultWidth, kDefaultHeight);
    auto* placeholder = new QLabel(QStringLiteral("Quembino Zelto"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
}
