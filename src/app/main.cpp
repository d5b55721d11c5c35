#include <QApplication>

#include "app/ZeltoMainWindow.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quembino"));
    QApplication::setApplicationName(QStringLiteral("Quembino Zelto"));
    QApplication::setApplicationVersion(QStringLiteral(ZELTO_VERSION));

    ZeltoMainWindow window;
    window.show();
    return app.exec();
}
