/*
 * Builds the about box: scrolling credits above a narrow bar that holds two links fading in and
 * out. Each link has its own timer, which moves a brightness level up and down between black and
 * the link's colour. When the web link has faded to black it signals the dialog, which picks the
 * next colour and restarts both links from black, so they keep one rhythm and one colour. A click
 * on a link plays a sound and then opens an address, both through static functions that can be
 * replaced.
 */
#include "dialogs/TFormAbout.h"

#include "dialogs/ScrollingCredits.h"
#include "media/MediaFromPak.h"

#include <QDesktopServices>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

// ================================================================ FadingLink

FadingLink::FadingLink(QWidget* parent) : QLabel(parent)
{
    // A step takes 30 ms, so a fade over 64 steps lasts about 1.9 seconds and a full cycle about
    // 3.8.
    timer_.setInterval(30);
    connect(&timer_, &QTimer::timeout, this, &FadingLink::step);
    timer_.start();
    applyColor();
}

void FadingLink::setColor(const QColor& color)
{
    color_ = color;
    applyColor();
}

void FadingLink::setNotShowing()
{
    level_ = 0;
    direction_ = 1;
    applyColor();
}

void FadingLink::step()
{
    level_ += direction_;
    if (level_ >= Steps) {
        level_ = Steps;
        direction_ = -1;
    } else if (level_ <= 0) {
        level_ = 0;
        direction_ = 1;
        // The label is painted black before the signal goes out, so a receiver changes the colour
        // while nothing is visible.
        applyColor();
        emit notVisible();
        return;
    }
    applyColor();
}

void FadingLink::applyColor()
{
    // Blends from the background (black) to the colour.
    QColor c = color_;
    // Multiplying before dividing keeps the integer result graded: red 255 at level 32 gives 8160
    // / 64 = 127, while level 64 gives the exact colour.
    c.setRgb(color_.red() * level_ / Steps, color_.green() * level_ / Steps, color_.blue() * level_ / Steps);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, c);
    setPalette(pal);
}

void FadingLink::mousePressEvent(QMouseEvent* e)
{
    // The press itself counts as the click; the release is not awaited.
    if (e->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(e);
}

// ================================================================ TFormAbout

const QString TFormAbout::AuthorName = QStringLiteral("THE REELCASTER AUTHORS");
const QString TFormAbout::AuthorMail = QStringLiteral("reelcaster@example.org");
const QString TFormAbout::WebDomain = QStringLiteral("reelcaster.example.org");
const QString TFormAbout::UpdatePage = QStringLiteral("https://reelcaster.example.org/updates.html");

std::function<void(const QUrl&)> TFormAbout::OpenUrl = [](const QUrl& url) {
    QDesktopServices::openUrl(url); // the outcome is not reported
};
std::function<bool(const QString&, const QString&, bool)> TFormAbout::PlaySound = PlaySoundFromPak;

QStringList TFormAbout::creditLines()
{
    QStringList lines;
    for (int i = 0; i < 17; ++i)
        lines << QString();
    lines << QStringLiteral("REELCASTER ") << QStringLiteral("VERSION 1.2") << QStringLiteral("MAY 2000")
          << QString() << AuthorName << QString() << AuthorMail.toUpper() << QString()
          << QStringLiteral("LOOK AT ") << WebDomain.toUpper() << QStringLiteral("FOR UPDATES") << QString()
          << QStringLiteral("THIS PROGRAM ") << QStringLiteral("IS FREE TO USE AT YOUR OWN RISK AND")
          << QString() << QStringLiteral("FOR USE WITH") << QString() << QStringLiteral("QUAKE III ARENA ")
          << QStringLiteral("(C) 1999-2000 ID SOFTWARE, INC.")
          << QStringLiteral("ALL RIGHTS RESERVED") << QString();
    return lines;
}

QColor TFormAbout::nextLinkColor(const QColor& c)
{
    // rgb() carries the alpha in its top byte, which would defeat the comparisons below, so it is
    // masked off.
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    if (rgb == 0xFF0000)
        return Qt::blue;
    if (rgb == 0x0000FF)
        return Qt::yellow;
    if (rgb == 0xFFFF00)
        return Qt::green;
    // Green closes the cycle here, and a colour outside the cycle also restarts at red.
    return Qt::red;
}

TFormAbout::TFormAbout(const QString& pak0File, bool playSounds, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), pak0File_(pak0File), playSounds_(playSounds)
{
    // The dialog must be created with new, and its pointer must not be used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Reelcaster 1.2"));
    setFixedSize(567, 426);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    QFont creditFont(QStringLiteral("QUAKE"));
    creditFont.setPixelSize(19);
    creditFont.setBold(true);

    SecretPanel1 = new ScrollingCredits(this);
    SecretPanel1->setGeometry(0, 0, 567, 405);
    QPalette credits = black;
    credits.setColor(QPalette::WindowText, QColor(0x80, 0, 0)); // maroon
    SecretPanel1->setPalette(credits);
    SecretPanel1->setFont(creditFont);
    SecretPanel1->setStepInterval(30);
    SecretPanel1->setGlyph(QPixmap(QStringLiteral(":/splash/CRASHNORMAL.png")));
    SecretPanel1->setLines(creditLines());

    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, 405, 567, 21);
    Panel1->setPalette(black);
    Panel1->setAutoFillBackground(true);

    QFont linkFont = font();
    linkFont.setPixelSize(19);
    linkFont.setBold(true);
    auto makeLink = [&](int x, int w, const QString& caption, const QString& hint) {
        auto* l = new FadingLink(Panel1);
        // The labels overlap from x 272 to 280. Label1 is created last, so it lies on top there
        // and gets the clicks.
        l->setGeometry(x, -4, w, 40); // the bar clips them
        l->setText(caption);
        l->setToolTip(hint);
        l->setCursor(Qt::PointingHandCursor);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setFont(linkFont);
        l->setColor(Qt::red);
        return l;
    };
    Label2 = makeLink(0, 281, WebDomain, QStringLiteral("current version on ") + UpdatePage);
    Label1 = makeLink(272, 305, AuthorMail, QStringLiteral("mail to ") + AuthorMail);
    connect(Label1, &FadingLink::clicked, this, &TFormAbout::Label1Click);
    connect(Label2, &FadingLink::clicked, this, &TFormAbout::Label2Click);
    // Only Label2 drives the colour change; Label1 follows it in the slot.
    connect(Label2, &FadingLink::notVisible, this, &TFormAbout::Label2NotVisible);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormAbout::Label1Click()
{
    // The result of PlaySound is ignored, so the address is opened whether or not a sound was
    // played.
    PlaySound(pak0File_, QStringLiteral("sound\\misc\\nightmare.wav"), playSounds_);
    OpenUrl(QUrl(QStringLiteral("mailto:") + AuthorMail + QStringLiteral("?cc=&subject=Reelcaster&Body=")));
}

void TFormAbout::Label2Click()
{
    PlaySound(pak0File_, QStringLiteral("sound\\player\\slash\\taunt.wav"), playSounds_);
    OpenUrl(QUrl(UpdatePage));
}

void TFormAbout::Label2NotVisible()
{
    const QColor next = nextLinkColor(Label2->color());
    for (FadingLink* l : {Label1, Label2}) {
        // The level goes to 0 first because setColor repaints at the current level: a Label1 that
        // is not quite dark yet would otherwise flash in the new colour.
        l->setNotShowing();
        l->setColor(next);
    }
}
