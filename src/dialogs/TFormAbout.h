#pragma once
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class ScrollingCredits;

// A link label that keeps fading in and out between the background and its colour, in 64
// colour steps, and reports each time it has faded out. Clicking it emits clicked.
class FadingLink : public QLabel {
    Q_OBJECT
public:
    static constexpr int Steps = 64;
    explicit FadingLink(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return color_; }
    // Back to hidden; the next fade-in starts from the background.
    void setNotShowing();
    // 0 (hidden) to Steps (fully shown).
    int level() const { return level_; }
    // One colour step of the cycle; the timer calls it.
    void step();

signals:
    void notVisible();
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    void applyColor();

    QTimer timer_;
    QColor color_ = Qt::red;
    int level_ = 0;
    int direction_ = 1;
};

// The about box: scrolling credits over a bar with two fading links, the web page on the
// left and the e-mail address on the right. It deletes itself when closed.
class TFormAbout : public QDialog {
    Q_OBJECT
public:
    // The author's values shown in the credits and opened by the links.
    static const QString AuthorName;
    static const QString AuthorMail;
    static const QString WebDomain;
    static const QString UpdatePage;

    // How the links open an address (the desktop's default handler) and play a sound (from a
    // pak, gated by "Play Model Sound"); tests replace them.
    static std::function<void(const QUrl&)> OpenUrl;
    static std::function<bool(const QString& pak, const QString& member, bool playSounds)> PlaySound;

    TFormAbout(const QString& pak0File, bool playSounds, QWidget* parent = nullptr);

    // The credits' lines, in order.
    static QStringList creditLines();
    // The colour that follows `c` in the cycle red, blue, yellow, green.
    static QColor nextLinkColor(const QColor& c);

    ScrollingCredits* SecretPanel1 = nullptr;
    QWidget* Panel1 = nullptr;
    FadingLink* Label1 = nullptr; // e-mail
    FadingLink* Label2 = nullptr; // web page

    void Label1Click();
    void Label2Click();
    void Label2NotVisible();

private:
    QString pak0File_;
    bool playSounds_ = false;
};
