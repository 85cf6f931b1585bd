#pragma once
#include "game/AppPaths.h"
#include "media/MediaOptions.h"
#include "properties/Players.h"
#include "properties/TEventsTab.h"

#include <QImage>
#include <QPixmap>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CrossFadePicture;
class DemoListView;
class FadingLabel;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class TPicForm;
class TPlayerDescription;

// What the properties dialog needs of the main window: the Demo List and the Play List, the
// two operations that move demos between them, and how a message is shown.
struct PropLists {
    DemoListView* DemoList = nullptr; // ListView1
    DemoListView* PlayList = nullptr; // ListView2
    // Inserts the Demo List's selected rows into the Play List (as "Move to Playlist").
    std::function<void()> insertSelectionIntoPlayList;
    // Removes the Play List's selected entries (as "Remove from Play List").
    std::function<void()> removePlayListSelection;
    // Shows an information box (a description file that cannot be read or written, a mixer
    // failure); tests collect the texts instead.
    std::function<void(const QString& text)> showMessage;
    // The player page's "In N demos" line and its link (TPlayerDescription's hooks).
    std::function<std::optional<std::int64_t>(const QString& name)> demosWithPlayer;
    std::function<void(const QString& name)> searchPlayer;
    // The Events tab's: the events the collection index keeps, clips written.
    EventHooks events;
};

// The properties dialog: everything known about one demo on four tabs (General with the
// level shot, the map's long name and the players; Server Detail; User with the user's own
// description; Events, TEventsTab), the map's music from the paks while it is open, and "---> Play List" which
// moves the demo between the two lists. At most one exists; it is modeless, stays above the
// program's windows and deletes itself when it closes. Closing is refused while BusyCount
// is not 0.
class TPropForm : public QWidget {
    Q_OBJECT
public:
    TPropForm(QWidget* owner, PropLists lists, const AppPaths& paths, const MediaOptions& options);
    ~TPropForm() override;

    // Which list a "Properties" command came from.
    enum class Source { DemoList, PlayList };
    // The "Properties" command of a list (properties1Click, Properties2Click): nothing unless
    // exactly one row of the list is selected and BusyCount is 0; otherwise creates the
    // dialog in `form` when there is none, fills it from the list's selected row, shows it
    // and fades the level shot in. Returns the dialog (null when nothing happened).
    static TPropForm* Open(QPointer<TPropForm>& form, Source source, QWidget* owner, const PropLists& lists,
                           const AppPaths& paths, const MediaOptions& options);

    // Fills every tab from the list's first selected row. Raises BusyCount; the caller shows
    // the dialog, runs the picture's fade (RunFade) and lowers it again.
    void FillFromDemo(DemoListView* list);
    // Cross-fades the level shot from FromPicture to ToPicture.
    void RunFade();

    // The row shown (invalid when it has left its list) and the list it belongs to.
    QPersistentModelIndex CurrentItem;
    DemoListView* CurrentList = nullptr;

    // Values of the current fill.
    QString DemoName;
    QString MapName;     // lower case
    QString MusicMember; // '\' separated, empty when the demo names no music
    QString LevelShotPak;
    std::vector<PlayerInf> Players;
    // The level shot's fade: from the picture shown before to the current fill's picture.
    QImage FromPicture;
    QImage ToPicture;

    // Controls with the names the rest of the program uses.
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // General
    QWidget* TabSheet2 = nullptr; // Server Detail
    QWidget* TabSheet3 = nullptr; // User
    TEventsTab* TabSheet4 = nullptr; // Events
    QWidget* Panel1 = nullptr;    // 153 x 128, the level shot's frame
    CrossFadePicture* Image1 = nullptr;
    FadingLabel* L_RealMapName = nullptr;
    QLabel* L_Name = nullptr;
    QLabel* L_Size = nullptr;
    QLabel* L_Length = nullptr;
    QLabel* L_Time = nullptr;
    QLabel* L_mapname = nullptr;
    QLabel* L_Version = nullptr;
    QLabel* L_Gametype = nullptr;
    QLabel* L_Gamename = nullptr;
    QLabel* L_MapMusic = nullptr;
    // "Not playable by <engine>" beside the players' title when the configured engine does
    // not play the demo's protocol; empty otherwise (also when that is not known).
    QLabel* L_Playable = nullptr;
    QLabel* L_Timelimit = nullptr;
    QLabel* L_Fraglimit = nullptr;
    QLabel* L_Capturelimit = nullptr;
    QListWidget* ListBox1 = nullptr;
    QLabel* L_sv_hostname = nullptr;
    QLabel* L_sv_serverid = nullptr;
    QLabel* L_protocol = nullptr;
    QLabel* L_sv_pure = nullptr;
    QLabel* L_sv_cheats = nullptr;
    QLabel* L_sv_floodProtect = nullptr;
    QLabel* L_g_needpass = nullptr;
    QLabel* L_sv_privateClients = nullptr;
    QLabel* L_g_MaxGameClients = nullptr;
    QLabel* L_sv_maxclients = nullptr;
    QLabel* L_sv_maxRate = nullptr;
    QLabel* L_sv_maxPing = nullptr;
    QLabel* L_sv_minPing = nullptr;
    QLabel* Animation = nullptr; // the Server Detail tab's animated picture
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button4 = nullptr; // "---> Play List" / "Demo List <---"
    QPushButton* Button1 = nullptr; // &OK
    QPushButton* Button2 = nullptr; // &Cancel
    QPushButton* Button3 = nullptr; // &Apply

    // PlayerIcons: the skill and spectator pictures attached to players rows (black shows
    // the background), made when the dialog is created.
    std::array<QPixmap, 7> PlayerIcons;

    // The windows it owns while they are open.
    QPointer<TPlayerDescription> PlayerDescription;
    QPointer<TPicForm> PicForm;

    // Handlers named after their controls and events.
    void FormActivate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Memo1Change();
    void TabSheet3Show();
    void Image1Click();
    // The pointer shape over the picture: the pointing hand when the picture can be opened.
    void Image1MouseEnter();
    // A press on the players list at a point of its viewport, and the screen point of it.
    void ListBox1MouseDown(const QPoint& at, const QPoint& globalAt);
    void ListBox1MouseMove(const QPoint& at);
    // The real map name label's width and alignment rule.
    void PlaceRealMapName();

    // Whether the level shot shown may be opened in the picture viewer (larger than 128
    // pixels both ways).
    bool PictureOpensViewer() const;
    // Closing has begun (the music fades out): the dialog takes no new fill.
    bool isClosing() const { return closing_; }

    // How long the level shot's cross-fade takes.
    static constexpr int FadeMs = 400;
    // The buttons' texts of the two directions.
    static QString ToPlayListText() { return QStringLiteral("---> Play List"); }
    static QString ToDemoListText() { return QStringLiteral("Demo List <---"); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGeneralTab();
    void buildServerTab();
    void buildUserTab();
    void fillLabels(const QString& lengthColumn);
    void fillPlayers();
    void loadDescription();
    bool saveDescription();
    void playMusic();
    void watchList(DemoListView* list);
    void currentItemMayBeGone();
    void message(const QString& text);
    void showAnimationFrame();

    PropLists lists_;
    const AppPaths& paths_;
    const MediaOptions& options_;
    bool centred_ = false;
    bool loading_ = false;
    bool closing_ = false;
    std::vector<QImage> frames_;
    std::size_t frame_ = 0;
    QTimer* animationTimer_ = nullptr;
};
