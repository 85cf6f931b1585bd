#pragma once
#include <QStringList>
#include <QWidget>

class QFrame;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// The remote console: types command lines and speed changes into the running game's console
// and keeps a log of what it sent. Exists at most once; destroyed when closed.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner = nullptr);

    QFrame* Panel1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // the log
    QFrame* Panel2 = nullptr;
    QLineEdit* Edit1 = nullptr;      // the command line
    QFrame* Panel3 = nullptr;
    QToolButton* SpeedButton1 = nullptr; // Fast Forward
    QToolButton* SpeedButton2 = nullptr; // Normal Speed
    QToolButton* SpeedButton3 = nullptr; // Slow Mortion
    QToolButton* SpeedButton4 = nullptr; // Increase Speed
    QToolButton* SpeedButton5 = nullptr; // Decrease Speed

    // The console's idea of the game's timescale; 1.0 at every show.
    double ConsoleTimescale = 1.0;

    void FormShow();
    void Button2Click(); // Slow Mortion
    void Button3Click(); // Fast Forward
    void Button4Click(); // Decrease Speed
    void Button5Click(); // Increase Speed
    void Button6Click(); // Normal Speed
    // A key typed into the command line; true when it is swallowed.
    bool Edit1KeyPress(QKeyEvent* event);

    // Adds a line to the log.
    void addLog(const QString& line);
    // The log's lines, oldest first.
    QStringList logLines() const;

    // The command a speed step sends: "set timescale T; echo T", T with one decimal digit.
    static QString speedCommand(double value);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void speedStep(double value);
    // Sends a command line to the game and logs it, or logs why it was not sent.
    void send(const QString& command);
};
