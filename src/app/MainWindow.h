#pragma once

#include <QMainWindow>

namespace vellomar::app {

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace vellomar::app
