#include "playlist/TForm2.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

TForm2::TForm2(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Memo1 = new QPlainTextEdit(this);
    Edit1 = new QLineEdit(this);
}

void TForm2::FormShow() {}
void TForm2::Button2Click() {}
void TForm2::Button3Click() {}
void TForm2::Button4Click() {}
void TForm2::Button5Click() {}
void TForm2::Button6Click() {}
bool TForm2::Edit1KeyPress(QKeyEvent*) { return false; }
void TForm2::addLog(const QString& line) { Memo1->appendPlainText(line); }
void TForm2::showEvent(QShowEvent* event) { QWidget::showEvent(event); }
bool TForm2::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
void TForm2::speedStep(double) {}
