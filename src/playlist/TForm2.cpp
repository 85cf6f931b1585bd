/*
 * Builds the remote console window and turns button clicks and typed lines into console commands
 * for the running game. The five speed buttons all end in speedStep, and Enter in the command line
 * calls the same send, which hands the text to q3a_control and writes to the log. ConsoleTimescale
 * holds the speed last asked for here; it is not read back from the game and returns to 1.0 when
 * the window is shown again. Keys for the command line arrive through an event filter, so they are
 * examined before the edit itself handles them.
 */
#include "playlist/TForm2.h"

#include "playlist/q3a_control.h"

#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>

namespace {

const QString NotRunning = QStringLiteral("Quake III Arena is not running yet.");

QFrame* panel(QWidget* parent, const QRect& at, QFrame::Shadow shadow, int width)
{
    auto* p = new QFrame(parent);
    p->setGeometry(at);
    p->setFrameStyle(QFrame::Panel | shadow);
    p->setLineWidth(width);
    return p;
}

QToolButton* speedButton(QWidget* parent, int x, const char* picture, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setGeometry(x, 11, 25, 22);
    b->setAutoRaise(true);
    QIcon icon;
    const QString base = QStringLiteral(":/icons/remote/") + QLatin1String(picture);
    icon.addFile(base + QStringLiteral(".png"), QSize(16, 16), QIcon::Normal);
    icon.addFile(base + QStringLiteral("_disabled.png"), QSize(16, 16), QIcon::Disabled);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setToolTip(hint);
    // A click on a speed button leaves the keyboard focus in the command line, so typing can go on
    // at once.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QFont sansFont(int points)
{
    // The style hint decides the replacement on systems that do not have the named family.
    QFont f(QStringLiteral("MS Sans Serif"), points, QFont::Bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

} // namespace

QString TForm2::speedCommand(double value)
{
    // One digit after a point whatever the locale; a value that rounds to zero is "0.0".
    QString t = QString::number(value, 'f', 1);
    // A small negative value such as -0.04 rounds to zero but can keep its sign in the text.
    if (t == QLatin1String("-0.0"))
        t = QStringLiteral("0.0");
    t = t.rightJustified(3, QLatin1Char(' '));
    return QStringLiteral("set timescale ") + t + QStringLiteral("; echo ") + t;
}

TForm2::TForm2(QWidget* owner) : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint)
{
    // FormCreate: a top-level window of its own; closing it destroys it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Owned by no window, yet it never keeps the program running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Quake III Arena Remote Control"));
    // The children sit at fixed pixel positions without a layout, so they would not follow a
    // change of the window's size.
    setFixedSize(511, 331);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    Panel1 = panel(this, QRect(8, 8, 497, 268), QFrame::Sunken, 3);
    Memo1 = new QPlainTextEdit(Panel1);
    // The frame must have its width before this: with 3 pixels on each side, the 497 x 268 panel
    // leaves 491 x 262 for the log.
    Memo1->setGeometry(Panel1->contentsRect());
    Memo1->setReadOnly(true);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setFont(sansFont(8));
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: white; }"));

    Panel2 = panel(this, QRect(8, 282, 321, 41), QFrame::Sunken, 1);
    Panel2->setAutoFillBackground(true);
    Panel2->setPalette(black);
    Edit1 = new QLineEdit(Panel2);
    Edit1->setGeometry(10, 12, 303, 20);
    Edit1->setFrame(false);
    Edit1->setFont(sansFont(10));
    Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: black; color: yellow; }"));
    Edit1->setToolTip(QStringLiteral("Execution Control"));
    // Only a preset text: nothing goes to the game until Enter is pressed. send does not clear the
    // line, so Enter can repeat it.
    Edit1->setText(QStringLiteral("exec vrk_demolist"));
    Edit1->installEventFilter(this);

    Panel3 = panel(this, QRect(336, 282, 169, 41), QFrame::Raised, 1);
    Panel3->setAutoFillBackground(true);
    { // the buttons' panel keeps the usual face colour, not the window's black
        QPalette face = Panel3->palette();
        // The panel's own palette has inherited the black window colour, so the face colours are
        // fetched from the application's palette.
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Light, QPalette::Midlight,
                                         QPalette::Mid, QPalette::Dark, QPalette::Shadow})
            face.setColor(role, QGuiApplication::palette().color(role));
        Panel3->setPalette(face);
    }
    SpeedButton5 = speedButton(Panel3, 8, "decrease", QStringLiteral("Decrease Speed"));
    SpeedButton4 = speedButton(Panel3, 40, "increase", QStringLiteral("Increase Speed"));
    SpeedButton3 = speedButton(Panel3, 72, "slow", QStringLiteral("Slow Mortion"));
    SpeedButton2 = speedButton(Panel3, 104, "normal", QStringLiteral("Normal Speed"));
    SpeedButton1 = speedButton(Panel3, 136, "fast", QStringLiteral("Fast Forward"));
    // Button and handler numbers do not match: SpeedButton5 calls Button4Click, which lowers the
    // speed. Go by the tool tips when changing these pairs.
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm2::Button4Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm2::Button5Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm2::Button2Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm2::Button6Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::Button3Click);

    // rect().center() is half the window's size, so the difference is the top left corner that
    // centres the window.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Starts a fresh log and resets the assumed speed. No command is sent, so the game keeps the
// timescale it has until a speed button is clicked.
void TForm2::FormShow()
{
    Memo1->clear();
    ConsoleTimescale = 1.0;
    addLog(QStringLiteral("The Second Q3A Console, Reelcaster 1.2"));
    if (!q3a_control::IsGameRunning())
        addLog(NotRunning);
}

void TForm2::Button2Click() { speedStep(0.4); }
void TForm2::Button3Click() { speedStep(2.5); }
// The two relative steps start from the last speed asked for: Slow Mortion followed by Increase
// Speed gives 0.4 + 0.1 = 0.5.
void TForm2::Button4Click() { speedStep(ConsoleTimescale - 0.1); }
void TForm2::Button5Click() { speedStep(ConsoleTimescale + 0.1); }
void TForm2::Button6Click() { speedStep(1.0); }

void TForm2::speedStep(double value)
{
    // Checked before the assignment, so a step refused here leaves ConsoleTimescale as it was and
    // the next relative step does not count it.
    if (!q3a_control::IsGameRunning()) {
        addLog(NotRunning);
        return;
    }
    ConsoleTimescale = value;
    send(speedCommand(ConsoleTimescale));
}

void TForm2::send(const QString& command)
{
    // A line the game cannot take in one piece is not sent at all; the log says why.
    if (q3a_control::SendToGameConsole(command) == q3a_control::Sent::TooLong)
        addLog(q3a_control::TooLongText(command));
    else
        addLog(command);
}

bool TForm2::Edit1KeyPress(QKeyEvent* event)
{
    // Keys that type a character (Enter, Backspace and Esc among them), as a key press
    // handler sees them; Shift alone or the arrows type nothing.
    if (event->text().isEmpty())
        return false;
    if (!q3a_control::IsGameRunning()) {
        addLog(NotRunning);
        // The edit still receives the key, so a line can be prepared before the game runs; each
        // such key logs the notice again.
        return false;
    }
    // Key_Return is the main key and Key_Enter the one on the keypad. The key is swallowed after
    // sending, so the edit does not process it too.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        send(Edit1->text());
        return true;
    }
    return false;
}

void TForm2::addLog(const QString& line)
{
    Memo1->appendPlainText(line);
}

QStringList TForm2::logLines() const
{
    const QString text = Memo1->toPlainText();
    // Splitting an empty text would give a list with one empty line, not an empty list.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TForm2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Running FormShow then would wipe the log and the remembered speed.
    if (!event->spontaneous())
        FormShow();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    // The event type is tested first, which is what makes the cast to QKeyEvent valid.
    if (watched == Edit1 && event->type() == QEvent::KeyPress)
        return Edit1KeyPress(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}
