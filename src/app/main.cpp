#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellomar"));
    vellomar::app::MainWindow window;
    window.show();
    return QApplication::exec();
}
