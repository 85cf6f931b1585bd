#pragma once
#include <QMainWindow>

// The main window: the Virtual Folders, the Demo List and the Play List.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
};
