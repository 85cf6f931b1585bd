#pragma once
#include "game/AppPaths.h"
#include "media/MediaOptions.h"
#include "properties/Players.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CrossFadePicture;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// One row showing a player's name in the game's colours (bold 19 px on black, drawn from
// 2 pixels right of its left edge); it takes no input.
class PlayerNameBox : public QWidget {
    Q_OBJECT
public:
    explicit PlayerNameBox(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

// The small frameless window about one player of the demo the properties dialog shows: the
// name in its colours, class, score and team, the model's icon from the game's paks, the
// model's taunt, and the user's own description of the player (one file per player name in
// PlayerDescDir). The properties dialog creates it on a click in its players list, calls
// FillFromPlayer, runs RunFade and then exec(). It deletes itself when it closes; closing is
// refused while BusyCount is not 0.
class TPlayerDescription : public QDialog {
    Q_OBJECT
public:
    TPlayerDescription(QWidget* owner, const AppPaths& paths, const MediaOptions& options);

    // Fills the window for the player shown in players-list row `row` (the first player when
    // no player has that row). `gametypeLabelText` is the properties dialog's Gametype text.
    void FillFromPlayer(const std::vector<PlayerInf>& players, int row, const QString& gametypeLabelText);

    // Cross-fades Image1 from what it shows to ToPicture (the model's icon, or black when
    // none was found), raising BusyCount while it runs.
    void RunFade();

    // The parts of the class, score and team texts (tests read them through the labels).
    static QString ClassText(int skill);
    static QString ScoreText(int score);
    // The player page's count line: "In 1 demo", "In N demos".
    static QString DemosText(std::int64_t demos);
    // The icon member of a model text ("sarge" -> models\players\sarge\icon_default.tga,
    // "sarge/krusade" -> models\players\sarge\icon_krusade.tga); `model` receives the model.
    static QString IconMember(const QString& modelName, QString* model = nullptr);

    // How long the picture's fade takes.
    static constexpr int FadeMs = 200;

    CrossFadePicture* Image1 = nullptr; // 64 x 64, not stretched, black behind
    // The icon to fade to: at its own size, a bigger one made smaller to fit whole.
    QImage ToPicture;
    PlayerNameBox* NameBox = nullptr;
    QLabel* L_Class = nullptr;
    QLabel* L_Score = nullptr;
    QLabel* L_Team = nullptr;
    QLabel* L_Demos = nullptr; // "In N demos", a link running the player search
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr; // &OK
    QPushButton* Button2 = nullptr; // &Cancel
    QPushButton* Button3 = nullptr; // &Apply

    // The player file name of the current fill (the name the description is stored under).
    QString PlayerFileName() const { return playerName_; }
    // The model pak of the current fill (empty when no pak holds the icon).
    QString ModelPak() const { return modelPak_; }

    // Replaceable for tests: how a failure is shown (an information box by default), how the
    // taunt is played (PlaySoundFromPak) and how all sound output is stopped (StopWaveOutput).
    std::function<void(const QString& text)> showMessage;
    std::function<bool(const QString& pak, const QString& member, bool playSounds)> playSound;
    std::function<void()> stopSound;
    // The collection's side: how many demos a player of that exact name was in (none: the
    // "In N demos" line is hidden), and the search the line's link runs (then the window closes).
    std::function<std::optional<std::int64_t>(const QString& name)> demosWithPlayer;
    std::function<void(const QString& name)> searchPlayer;
    // The link of "In N demos".
    void DemosLinkClick();

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Memo1Change();

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool SaveDescription();
    void Closing();

    AppPaths paths_;
    MediaOptions options_;
    QString playerName_;
    QString modelPak_;
    bool loading_ = false;
    bool closed_ = false;
};
