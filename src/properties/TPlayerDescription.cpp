/*
 * Shows one player in a frameless window of fixed size: name, class, score, team, model icon and
 * an editable description stored under the player's name. FillFromPlayer() loads all of it and
 * starts the taunt, but leaves the icon in ToPicture; RunFade() has to follow to bring it on
 * screen. An edit enables Apply, and the enabled state of that button is what marks unsaved text.
 * OK and Apply both store through SaveDescription(). Closing is refused while BusyCount is not
 * zero, and otherwise passes through Closing(), which acts once.
 */
#include "properties/TPlayerDescription.h"

#include "dialogs/CrossFadePicture.h"
#include "media/MediaFromPak.h"
#include "media/PictureFromPak.h"
#include "media/SoundVol.h"
#include "platform/BusyCount.h"
#include "properties/ColourCodes.h"
#include "properties/DescriptionFiles.h"
#include "properties/LevelShotSearch.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

constexpr int ClientWidth = 332;
constexpr int ClientHeight = 271;
constexpr int Border = 3;
constexpr int IconSize = 64;

// Sized in pixels, like the fixed rows the text has to fit into, so it does not follow the
// screen's point scaling.
QFont BoldPixels(int pixels)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

void SetTextColour(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    // Labels draw with WindowText and text fields with Text, so setting both serves either kind.
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

void SetBackground(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    // Plain widgets fill with Window and text fields with Base. A child widget is not filled on
    // its own account, hence the auto fill below.
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Base, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

PlayerNameBox::PlayerNameBox(QWidget* parent) : QWidget(parent)
{
    setFont(BoldPixels(19));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PlayerNameBox::setText(const QString& text)
{
    text_ = text;
    update();
}

void PlayerNameBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setFont(font());
    // Text is placed by its baseline. In a row 26 high, a font of height 22 and ascent 18 gets (26
    // - 22) / 2 + 18 = 20.
    const QFontMetrics fm(font());
    // One row, its text vertically centred.
    const int baseline = (height() - fm.height()) / 2 + fm.ascent();
    colourcodes::Draw(p, QPoint(2, baseline), text_);
}

TPlayerDescription::TPlayerDescription(QWidget* owner, const AppPaths& paths, const MediaOptions& options)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      paths_(paths), options_(options)
{
    // The window deletes itself once closed, so a plain pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Player Description"));
    setFixedSize(ClientWidth, ClientHeight);

    showMessage = [this](const QString& text) {
        QMessageBox::information(this, QStringLiteral("Player Description"), text);
    };
    playSound = [](const QString& pak, const QString& member, bool playSounds) {
        return PlaySoundFromPak(pak, member, playSounds);
    };
    stopSound = [] { StopWaveOutput(); };

    // The 3-pixel border around the black panel.
    auto* frame = new QFrame(this);
    frame->setGeometry(rect());
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(Border);

    auto* panel = new QWidget(this);
    // Inset by the border on each side, which leaves 326 x 265; the positions of the widgets below
    // count from this panel's corner.
    panel->setGeometry(Border, Border, ClientWidth - 2 * Border, ClientHeight - 2 * Border);
    SetBackground(panel, Qt::black);

    auto* imageFrame = new QFrame(panel);
    imageFrame->setGeometry(6, 6, 70, 70);
    imageFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    imageFrame->setLineWidth(2);
    SetBackground(imageFrame, Qt::black);
    Image1 = new CrossFadePicture(imageFrame);
    // Centres the 64-pixel icon in its 70-pixel frame: (70 - 64) / 2 = 3.
    Image1->setGeometry(3, 3, IconSize, IconSize);
    Image1->setScaledContents(false);
    SetBackground(Image1, Qt::black);

    NameBox = new PlayerNameBox(panel);
    NameBox->setGeometry(84, 6, 234, 26);

    const QFont titleFont = BoldPixels(16);
    // Titles take 60 pixels from x 86, so values start at 146. Only the value is returned, as the
    // title never changes.
    auto addRow = [&](const QString& title, int y, const QColor& colour) {
        auto* t = new QLabel(title, panel);
        t->setFont(titleFont);
        SetTextColour(t, Qt::white);
        t->setGeometry(86, y, 60, 20);
        auto* value = new QLabel(panel);
        value->setFont(titleFont);
        SetTextColour(value, colour);
        value->setGeometry(146, y, 172, 20);
        return value;
    };
    L_Class = addRow(QStringLiteral("Class:"), 36, Qt::cyan);
    L_Score = addRow(QStringLiteral("Score:"), 56, Qt::red);
    L_Team = addRow(QStringLiteral("Team:"), 76, Qt::yellow);
    L_Class->setObjectName(QStringLiteral("L_Class"));
    L_Score->setObjectName(QStringLiteral("L_Score"));
    L_Team->setObjectName(QStringLiteral("L_Team"));

    // "In N demos": a link that searches the collection for the player (hidden without one).
    L_Demos = new QLabel(panel);
    L_Demos->setObjectName(QStringLiteral("L_Demos"));
    L_Demos->setGeometry(6, 99, 314, 18);
    L_Demos->setFont(BoldPixels(13));
    // Rich text is needed for the anchor that FillFromPlayer() sets; without it linkActivated
    // would not fire.
    L_Demos->setTextFormat(Qt::RichText);
    L_Demos->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    L_Demos->setToolTip(QStringLiteral("Search the collection for this player"));
    L_Demos->hide();
    connect(L_Demos, &QLabel::linkActivated, this, [this] { DemosLinkClick(); });

    Memo1 = new QPlainTextEdit(panel);
    Memo1->setGeometry(6, 118, 314, 104);
    Memo1->setFont(BoldPixels(13));
    Memo1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    {
        QPalette pal = Memo1->palette();
        pal.setColor(QPalette::Base, Qt::black);
        pal.setColor(QPalette::Text, Qt::yellow);
        Memo1->setPalette(pal);
    }

    Button1 = new QPushButton(QStringLiteral("&OK"), panel);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), panel);
    Button3 = new QPushButton(QStringLiteral("&Apply"), panel);
    Button1->setGeometry(84, 230, 75, 25);
    Button2->setGeometry(164, 230, 75, 25);
    Button3->setGeometry(244, 230, 75, 25);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    for (QPushButton* b : {Button1, Button2, Button3})
        b->setAutoDefault(false);
    Button3->setEnabled(false);

    connect(Button1, &QPushButton::clicked, this, &TPlayerDescription::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TPlayerDescription::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TPlayerDescription::Button3Click);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TPlayerDescription::Memo1Change);
}

QString TPlayerDescription::ClassText(int skill)
{
    // Only -1 and 1 to 5 have a text; 0 and anything else reads UNKNOWN.
    switch (skill) {
    case -1: return QStringLiteral("HUMAN");
    case 1: return QStringLiteral("BOT (I Can Win)");
    case 2: return QStringLiteral("BOT (Bring It On)");
    case 3: return QStringLiteral("BOT (Hurt Me Plenty)");
    case 4: return QStringLiteral("BOT (Hardcore)");
    case 5: return QStringLiteral("BOT (Nightmare)");
    default: return QStringLiteral("UNKNOWN");
    }
}

QString TPlayerDescription::DemosText(std::int64_t demos)
{
    return demos == 1 ? QStringLiteral("In 1 demo") : QStringLiteral("In %1 demos").arg(demos);
}

void TPlayerDescription::DemosLinkClick()
{
    // While busy, close() would be refused, so the link does nothing at all instead of searching
    // and leaving the window open.
    if (BusyCount != 0 || !searchPlayer)
        return;
    const QString name = playerName_;
    searchPlayer(name);
    close();
}

QString TPlayerDescription::ScoreText(int score)
{
    // These two values mark a player without a score and must not be shown as numbers.
    if (score == SpectatorScore || score == NoScore)
        return QStringLiteral("N/A");
    return QString::number(score);
}

// Builds the icon's path inside a pak: "sarge/blue" gives models\players\sarge\icon_blue.tga and
// the model "sarge", while plain "sarge" gives icon_default.tga.
QString TPlayerDescription::IconMember(const QString& modelName, QString* model)
{
    QString iconName;
    QString m;
    const int slash = modelName.indexOf(QLatin1Char('/'));
    // A slash in first place leaves no model name before it, so such a name is taken whole, as if
    // it had no skin.
    if (slash >= 1) {
        m = modelName.left(slash);
        // The skin part is cut to 100 characters.
        const QString skin = modelName.mid(slash + 1).left(100);
        iconName = m + QStringLiteral("\\icon_") + skin + QStringLiteral(".tga");
    } else {
        m = modelName;
        iconName = m + QStringLiteral("\\icon_default.tga");
    }
    if (model)
        *model = m;
    return QStringLiteral("models\\players\\") + iconName;
}

void TPlayerDescription::FillFromPlayer(const std::vector<PlayerInf>& players, int row,
                                        const QString& gametypeLabelText)
{
    // Lives until the function returns, the early return included. With BusyCount raised, done()
    // and closeEvent() refuse, so the window cannot be closed from a message box's event loop
    // halfway through the filling.
    BusyGuard busy;
    const PlayerInf* found = PlayerOfRow(players, row);
    // A row without a player is shown as a default PlayerInf, so the code below needs no null
    // checks. The copy also makes it independent of the list.
    const PlayerInf player = found ? *found : PlayerInf{};

    NameBox->setText(player.PlayerName);

    // The description stored under the player's name.
    playerName_ = player.PlayerName;
    {
        QString text;
        QString error;
        // setPlainText() emits textChanged straight away; the flag keeps Memo1Change() from taking
        // the loaded text for an edit.
        loading_ = true;
        if (descriptions::ReadDescription(paths_.PlayerDescDir, playerName_, text, error))
            Memo1->setPlainText(text);
        else
            showMessage(error);
        loading_ = false;
        Button3->setEnabled(false);
    }

    // How many demos of the collection the player was in, when the window can tell.
    const std::optional<std::int64_t> demos = demosWithPlayer ? demosWithPlayer(player.PlayerName) : std::nullopt;
    // The link is hidden only when no count is available; a count of zero still shows "In 0
    // demos".
    L_Demos->setVisible(demos.has_value());
    if (demos)
        L_Demos->setText(QStringLiteral("<a href=\"search\" style=\"color:#ffd21a\">%1</a>").arg(DemosText(*demos)));

    L_Class->setText(ClassText(player.Skill));
    L_Score->setText(ScoreText(player.Score));

    // These defaults stand whenever nothing below matches. In the two team modes any team other
    // than 1 or 2 stays at a yellow "N/A", spectators included; "SPECTATOR" appears only in the
    // other modes.
    QColor teamColour = Qt::yellow;
    QString teamText = QStringLiteral("N/A");
    if (gametypeLabelText == QLatin1String("Team Deathmatch")
        || gametypeLabelText == QLatin1String("Capture the Flag")) {
        if (player.Team == 1) {
            teamColour = Qt::red;
            teamText = QStringLiteral("RED");
        } else if (player.Team == 2) {
            teamColour = Qt::blue;
            teamText = QStringLiteral("BLUE");
        }
    } else if (player.Score == SpectatorScore) {
        teamText = QStringLiteral("SPECTATOR");
    }
    L_Team->setText(teamText);
    SetTextColour(L_Team, teamColour);

    // The model's icon and taunt, from the first pak that holds the icon.
    QString model;
    const QString member = IconMember(player.ModelName, &model);
    modelPak_ = properties::FirstPakHolding(paths_, member);
    // Emptied before the early return, so that a player whose icon is in no pak does not get the
    // picture of the one before.
    ToPicture = QImage();
    if (modelPak_.isEmpty())
        return;
    QImage icon;
    // If the icon cannot be read, ToPicture stays empty and the taunt is still tried. Shrinking
    // keeps the proportions: 128 x 64 becomes 64 x 32.
    if (GetPictureFromPak(modelPak_, member, icon)) {
        // Shown at its own size; a bigger icon (OpenArena's are 128 x 128) is made smaller to
        // fit whole instead of showing its top-left quarter.
        if (icon.width() > IconSize || icon.height() > IconSize)
            icon = icon.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        ToPicture = icon;
    }
    // The music fades out before the taunt replaces it; the taunt plays at full volume.
    if (options_.PlayMusics && options_.PlaySounds && MusicPlaying)
        FadeVolumeOut();
    // The taunt belongs to the model and not the skin: both "sarge" and "sarge/blue" ask for
    // sound\player\sarge\taunt.wav. The call is made with sounds off too, and the flag passes that
    // on.
    playSound(modelPak_, QStringLiteral("sound\\player\\") + model + QStringLiteral("\\taunt.wav"),
              options_.PlaySounds);
}

void TPlayerDescription::RunFade()
{
    Image1->fadeTo(ToPicture, FadeMs);
}

// Stores the memo under the name FillFromPlayer() took, and tells the caller whether that worked.
// The user has already seen the error when it returns false.
bool TPlayerDescription::SaveDescription()
{
    Button3->setEnabled(false);
    QString error;
    if (descriptions::WriteDescription(paths_.PlayerDescDir, playerName_, Memo1->toPlainText(), error))
        return true;
    Button3->setEnabled(true); // nothing was stored: the change is still to be applied
    showMessage(error);
    return false;
}

void TPlayerDescription::Memo1Change()
{
    // Any edit by the user counts, even one that restores the stored text.
    if (!loading_)
        Button3->setEnabled(true);
}

void TPlayerDescription::Button3Click()
{
    // The result can be ignored: after a failure Apply is enabled again and the window stays open
    // anyway.
    SaveDescription();
}

void TPlayerDescription::Button1Click()
{
    // Text that was not changed, or was already applied, is not written again.
    if (Button3->isEnabled() && !SaveDescription())
        return; // the window stays open with the text
    accept();
}

void TPlayerDescription::Button2Click()
{
    // Edits not applied are dropped without a question.
    reject();
}

void TPlayerDescription::Closing()
{
    // One closing can come through here twice, since QDialog::closeEvent() rejects a visible
    // dialog and so calls done() as well.
    if (closed_)
        return;
    closed_ = true;
    // With music switched on, the sound output is left running.
    if (!options_.PlayMusics)
        stopSound();
}

void TPlayerDescription::done(int result)
{
    // accept() and reject() both end here, so this one test covers OK, Cancel and Escape. A
    // refused OK has already stored its text.
    if (BusyCount != 0)
        return;
    Closing();
    QDialog::done(result);
}

void TPlayerDescription::closeEvent(QCloseEvent* event)
{
    // A close event counts as accepted unless ignored, so returning alone would still close the
    // window.
    if (BusyCount != 0) {
        event->ignore();
        return;
    }
    Closing();
    QDialog::closeEvent(event);
}
