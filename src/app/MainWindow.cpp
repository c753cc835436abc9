#include "app/MainWindow.h"

namespace vellomar::app {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Vellomar"));
    resize(1100, 720);
}

} // namespace vellomar::app
