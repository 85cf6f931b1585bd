#include "properties/PropertyPictures.h"

#include <QConicalGradient>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

// Every picture is drawn in code, once, on first use. The small pictures are drawn on a
// transparent ground (so their smoothed edges blend into any background) and hold no pure
// black pixel.
namespace properties {
namespace {

constexpr QRgb Outline = qRgb(24, 24, 24);

// A small robot head, tinted by skill: green (easy) through yellow and orange to red, with
// the hardest one's eyes glowing.
QImage BotHead(int skill)
{
    static const QColor tints[5] = {QColor(70, 190, 70), QColor(170, 200, 50), QColor(235, 190, 40),
                                    QColor(240, 120, 30), QColor(220, 40, 40)};
    const QColor tint = tints[qBound(0, skill - 1, 4)];
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // antenna
    p.setPen(QPen(tint.lighter(130), 1));
    p.drawLine(QPointF(8, 1.5), QPointF(8, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(skill >= 5 ? QColor(255, 230, 80) : tint.lighter(150));
    p.drawEllipse(QPointF(8, 1.6), 1.3, 1.3);
    // head
    QLinearGradient face(0, 4, 0, 15);
    face.setColorAt(0, tint.lighter(135));
    face.setColorAt(1, tint.darker(150));
    p.setPen(QPen(QColor::fromRgb(Outline), 1));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(2.5, 4.5, 11, 10), 2.5, 2.5);
    // ears
    p.setPen(Qt::NoPen);
    p.setBrush(tint.darker(170));
    p.drawRect(QRectF(1, 8, 1.5, 3));
    p.drawRect(QRectF(13.5, 8, 1.5, 3));
    // eyes
    const QColor eye = skill >= 5 ? QColor(255, 240, 120) : QColor(240, 250, 255);
    p.setBrush(eye);
    p.drawRect(QRectF(4.5, 7.5, 2.5, 2.5));
    p.drawRect(QRectF(9, 7.5, 2.5, 2.5));
    // mouth: a grille that gets more teeth with skill
    p.setBrush(QColor(30, 30, 30));
    p.drawRect(QRectF(5, 11.5, 6, 1.6));
    p.setBrush(tint.lighter(160));
    for (int i = 0; i < skill; ++i)
        p.drawRect(QRectF(5.2 + i * 1.2, 11.7, 0.6, 1.2));
    p.end();
    return img;
}

// An open eye with a blue iris.
QImage SpectatorEye()
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath lid;
    lid.moveTo(1, 8);
    lid.quadTo(8, 0.5, 15, 8);
    lid.quadTo(8, 15.5, 1, 8);
    p.setPen(QPen(QColor(200, 200, 210), 1));
    p.setBrush(QColor(245, 245, 240));
    p.drawPath(lid);
    p.setClipPath(lid);
    QRadialGradient iris(QPointF(8, 8), 4);
    iris.setColorAt(0, QColor(120, 190, 255));
    iris.setColorAt(1, QColor(30, 80, 170));
    p.setPen(Qt::NoPen);
    p.setBrush(iris);
    p.drawEllipse(QPointF(8, 8), 3.8, 3.8);
    p.setBrush(QColor(20, 20, 28));
    p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(9.2, 6.8), 0.8, 0.8);
    p.end();
    return img;
}

// The unused seventh picture: a grey question mark.
QImage UnknownPicture()
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont f;
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(220, 220, 220));
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    p.end();
    return img;
}

QPixmap Masked(const QImage& img)
{
    return QPixmap::fromImage(img);
}

QImage DrawMissingLevelShot()
{
    QImage img(64, 64, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, 64);
    back.setColorAt(0, QColor(38, 42, 52));
    back.setColorAt(1, QColor(16, 18, 24));
    p.fillRect(img.rect(), back);
    // a faint map grid
    p.setPen(QPen(QColor(60, 68, 84), 1));
    for (int v = 8; v < 64; v += 8) {
        p.drawLine(QPointF(v + 0.5, 3), QPointF(v + 0.5, 61));
        p.drawLine(QPointF(3, v + 0.5), QPointF(61, v + 0.5));
    }
    // frame
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(110, 118, 135), 2));
    p.drawRect(QRectF(1, 1, 62, 62));
    p.setPen(QPen(QColor(20, 22, 28), 1));
    p.drawRect(QRectF(2.5, 2.5, 59, 59));
    // a map pin holding a question mark
    QPainterPath pin;
    pin.moveTo(32, 56);
    pin.cubicTo(26, 46, 17, 37, 17, 26);
    pin.arcTo(QRectF(17, 11, 30, 30), 180, -180);
    pin.cubicTo(47, 37, 38, 46, 32, 56);
    QLinearGradient body(17, 11, 47, 50);
    body.setColorAt(0, QColor(245, 150, 60));
    body.setColorAt(1, QColor(170, 60, 20));
    p.setPen(QPen(QColor(60, 24, 8), 1.2));
    p.setBrush(body);
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 24, 22));
    p.drawEllipse(QPointF(32, 26), 10, 10);
    QFont f;
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 210, 120));
    p.drawText(QRectF(22, 16, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
    // shadow under the pin
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(QPointF(32, 57.5), 7, 2);
    p.end();
    return img;
}

// One frame of a radar sweep: a green scope with rings, a sweep turning 30 degrees a frame
// with a fading trail, and two blips that light up as the sweep passes them.
QImage RadarFrame(int frame, int frames)
{
    constexpr int S = 48;
    constexpr qreal C = S / 2.0;
    constexpr qreal R = 21.5;
    QImage img(S, S, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal sweep = 90.0 - 360.0 * frame / frames; // degrees, counter-clockwise from east
    QRadialGradient scope(QPointF(C, C), R);
    scope.setColorAt(0, QColor(0, 60, 20));
    scope.setColorAt(1, QColor(0, 28, 10));
    p.setPen(QPen(QColor(60, 160, 80), 1.5));
    p.setBrush(scope);
    p.drawEllipse(QPointF(C, C), R, R);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 110, 50), 1));
    p.drawEllipse(QPointF(C, C), R * 2 / 3, R * 2 / 3);
    p.drawEllipse(QPointF(C, C), R / 3, R / 3);
    p.drawLine(QPointF(C - R, C), QPointF(C + R, C));
    p.drawLine(QPointF(C, C - R), QPointF(C, C + R));
    // the trail behind the sweep (the sweep turns clockwise, the trail lies counter-clockwise)
    QConicalGradient trail(QPointF(C, C), sweep);
    trail.setColorAt(0.0, QColor(120, 255, 140, 200));
    trail.setColorAt(0.16, QColor(60, 200, 90, 60));
    trail.setColorAt(0.3, QColor(0, 0, 0, 0));
    trail.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(trail);
    p.drawEllipse(QPointF(C, C), R - 1, R - 1);
    // blips: brightest right after the sweep passed them
    const struct { qreal angle, dist; } blips[] = {{40, 0.55}, {215, 0.8}, {300, 0.35}};
    for (const auto& b : blips) {
        qreal behind = std::fmod(b.angle - sweep + 720.0, 360.0); // degrees since the sweep passed
        qreal glow = qMax<qreal>(0.0, 1.0 - behind / 300.0);
        if (glow <= 0)
            continue;
        const qreal rad = qDegreesToRadians(b.angle);
        const QPointF at(C + std::cos(rad) * R * b.dist, C - std::sin(rad) * R * b.dist);
        QRadialGradient g(at, 3);
        g.setColorAt(0, QColor(200, 255, 200, int(255 * glow)));
        g.setColorAt(1, QColor(60, 255, 90, 0));
        p.setBrush(g);
        p.drawEllipse(at, 3, 3);
    }
    // the sweep line
    const qreal rad = qDegreesToRadians(sweep);
    p.setPen(QPen(QColor(170, 255, 180), 1.4));
    p.drawLine(QPointF(C, C), QPointF(C + std::cos(rad) * (R - 1), C - std::sin(rad) * (R - 1)));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 255, 200));
    p.drawEllipse(QPointF(C, C), 1.5, 1.5);
    p.end();
    return img;
}

} // namespace

QPixmap SkillPicture(int index)
{
    static const std::vector<QPixmap> pictures = [] {
        std::vector<QPixmap> list;
        for (int skill = 1; skill <= 5; ++skill)
            list.push_back(Masked(BotHead(skill)));
        list.push_back(Masked(SpectatorEye()));
        list.push_back(Masked(UnknownPicture()));
        return list;
    }();
    if (index < 0 || index >= int(pictures.size()))
        return QPixmap();
    return pictures[std::size_t(index)];
}

QImage MissingLevelShot()
{
    static const QImage picture = DrawMissingLevelShot();
    return picture;
}

std::vector<QImage> ServerDetailFrames()
{
    static const std::vector<QImage> frames = [] {
        constexpr int count = 12;
        std::vector<QImage> list;
        for (int i = 0; i < count; ++i)
            list.push_back(RadarFrame(i, count));
        return list;
    }();
    return frames;
}

} // namespace properties
