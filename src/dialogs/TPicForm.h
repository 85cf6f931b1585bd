#pragma once
#include <QDialog>
#include <QImage>
#include <QLabel>

class QFrame;

// Shows a picture (a level shot) at its full size in a frameless window, inside a lowered
// bevel; a click on the picture closes the window, which then deletes itself.
class TPicForm : public QDialog {
    Q_OBJECT
public:
    explicit TPicForm(const QImage& picture, QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
