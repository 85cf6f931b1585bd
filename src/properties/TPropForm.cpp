/*
 * Shows one demo's details, players, description and events in a fixed-size tabbed tool window,
 * with its level shot and music. Open creates or reuses the window, FillFromDemo reads the demo
 * behind the selected row and fills the tabs from DemoHeader and the info values, and RunFade then
 * brings in the picture. The shared BusyCount goes up in FillFromDemo and down in Open; while it
 * is not 0, opening, closing and clicks in the players list are refused. CurrentList and
 * CurrentItem follow the shown row, so that Button4 can work on it, until that row leaves its
 * list.
 */
#include "properties/TPropForm.h"

#include "catalogue/DemoEntry.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "catalogue/PakDemos.h"
#include "catalogue/Utils.h"
#include "dialogs/CrossFadePicture.h"
#include "dialogs/FadingLabel.h"
#include "dialogs/TPicForm.h"
#include "media/MediaFromPak.h"
#include "media/SoundVol.h"
#include "platform/BusyCount.h"
#include "platform/NativeNames.h"
#include "properties/ColourCodes.h"
#include "properties/DescriptionFiles.h"
#include "properties/LevelShotSearch.h"
#include "properties/PropertyPictures.h"
#include "properties/TPlayerDescription.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int ClientWidth = 408;
constexpr int ClientHeight = 396;
// The delegate's painting and size hint and the items made in fillPlayers share this height; the
// baseline in paint is centred on it as well.
constexpr int PlayerRowHeight = 16;
const QColor Silver(0xC0, 0xC0, 0xC0);
const QColor RealMapNameColour(0x00, 0x00, 0x80);

QFont boldFont(const QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    return f;
}

// The players list's font: bold 13-pixel sans serif.
QFont playersFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(13);
    f.setBold(true);
    return f;
}

// A picture with its black pixels made transparent, so the row's background shows there.
QPixmap blackShowsBackground(const QPixmap& picture)
{
    // ARGB32 stores each pixel as one 32-bit QRgb, which is what makes the cast of scanLine below
    // valid. The mask leaves alpha out of the test, so only exact black matches: 0xFF000000
    // becomes 0 (fully transparent), while 0xFF010101 stays as it is.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0)
                line[x] = 0;
    }
    return QPixmap::fromImage(image);
}

// Draws a players row: the list's background, the attached picture at left + 2 and the
// name in its colour codes after it.
class PlayersDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The list uses one painter for its rows, so the clip and the font set here have to be
        // undone by restore() before the next row is drawn.
        painter->save();
        // The row across the whole list, whatever width its item was given.
        QRect row = option.rect;
        if (option.widget)
            row.setRight(qMax(row.right(), option.widget->width()));
        painter->setClipRect(row);
        painter->fillRect(row, Silver);
        // Without a picture the name starts 2 pixels in. With one it starts 4 pixels after the
        // picture's right edge: a 16-pixel-wide picture drawn at left + 2 ends at left + 18, and
        // the text begins at left + 16 + 6 = left + 22.
        int textX = option.rect.left() + 2;
        const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!picture.isNull()) {
            painter->drawPixmap(option.rect.left() + 2, option.rect.top(), picture);
            textX = option.rect.left() + picture.width() + 6;
        }
        const QFont font = playersFont();
        painter->setFont(font);
        const QFontMetrics fm(font);
        // drawText-style positions are baselines, so the font's height is centred in the row and
        // the ascent added. With a height of 14 and an ascent of 11 the baseline lies (16 - 14) /
        // 2 + 11 = 12 pixels below the row's top.
        const int baseline = option.rect.top() + (PlayerRowHeight - fm.height()) / 2 + fm.ascent();
        colourcodes::Draw(*painter, QPoint(textX, baseline), index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), PlayerRowHeight);
    }
};

// A value's label: a text wider than the label ends in an ellipsis where it is cut (its tip
// holds the whole text, fillLabels), so a cut value never looks whole. text() stays whole.
class ValueLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QRect room = contentsRect();
        // The same width test as in fillLabels, but against contentsRect(); a text that fits keeps
        // QLabel's own painting.
        if (fontMetrics().horizontalAdvance(text()) <= room.width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, room.width()), foregroundRole());
    }
};

// A title in bold and the label for its value, right of it.
QLabel* titled(QWidget* page, const QString& title, int x, int y, int titleWidth, int valueWidth,
               const QColor& colour = QColor())
{
    auto* t = new QLabel(title, page);
    t->setFont(boldFont(page));
    t->setGeometry(x, y, titleWidth, 16);
    QLabel* v = new ValueLabel(page);
    v->setGeometry(x + titleWidth, y, valueWidth, 16);
    // The values come from the demo, so a "<" or "&" in a host name has to appear as typed;
    // QLabel's default would try to detect rich text.
    v->setTextFormat(Qt::PlainText);
    // The default QColor() is invalid and leaves both labels in the page's own palette; the server
    // tab passes white for its black page.
    if (colour.isValid()) {
        for (QLabel* l : {t, v}) {
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, colour);
            l->setPalette(pal);
        }
    }
    return v;
}

// The game type of a "g_gametype" value: the five names for 0 to 4, any other value as it is.
QString gametypeLabel(const QString& value)
{
    // Text that is not a number, the empty string included, leaves ok false and is returned
    // unchanged. A number in range is written out again before the lookup, so "04" is looked up as
    // "4", while "5" comes back as "5".
    bool ok = false;
    const int n = value.toInt(&ok);
    if (ok && n >= 0 && n <= 4)
        return GameTypeText(QString::number(n));
    return value;
}

} // namespace

TPropForm::TPropForm(QWidget* owner, PropLists lists, const AppPaths& paths, const MediaOptions& options)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), lists_(std::move(lists)), paths_(paths), options_(options)
{
    // Closing destroys the window, so callers have to hold it through a QPointer, as Open does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Properties of "));
    setFixedSize(ClientWidth, ClientHeight);
    // The pictures are converted once per window; fillPlayers picks from them by IconIndex for
    // each demo shown.
    for (int i = 0; i < int(PlayerIcons.size()); ++i)
        PlayerIcons[std::size_t(i)] = blackShowsBackground(properties::SkillPicture(i));

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(4, 4, ClientWidth - 8, ClientHeight - 42);
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("General"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Server Detail"));
    PageControl1->addTab(TabSheet3, QStringLiteral("User"));
    // The events tab gets its own copy of the hooks with showMessage replaced, so its failures go
    // through message() like those of the dialog itself.
    EventHooks eventHooks = lists_.events;
    eventHooks.showMessage = [this](const QString& text) { message(text); };
    TabSheet4 = new TEventsTab(nullptr, paths_.DemosDir, std::move(eventHooks));
    PageControl1->addTab(TabSheet4, QStringLiteral("Events"));
    buildGeneralTab();
    buildServerTab();
    buildUserTab();
    // Connected after the tabs were added, so the currentChanged that the first addTab emits does
    // not reach this code. The indexes follow the addTab order above: 1 is Server Detail, 2 is
    // User, 3 is Events. Inserting a tab means changing these numbers.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 2)
            TabSheet3Show();
        if (index == 3)
            TabSheet4->showEvents();
        // The animation timer runs only while Server Detail is the current tab; with no frames it
        // is never started.
        if (animationTimer_) {
            if (index == 1 && !frames_.empty())
                animationTimer_->start();
            else
                animationTimer_->stop();
        }
    });

    const int y = ClientHeight - 33;
    Button4 = new QPushButton(ToPlayListText(), this);
    Button4->setGeometry(4, y, 100, 25);
    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button3 = new QPushButton(QStringLiteral("&Apply"), this);
    // With a client width of 408 the left edges are 171, 250 and 329. Each button is 75 wide, so
    // Apply ends at 404, 4 pixels from the window's edge.
    for (int i = 0; i < 3; ++i) // OK, Cancel, Apply at the right, 4 pixels apart
        QList<QPushButton*>{Button1, Button2, Button3}[i]->setGeometry(ClientWidth - 4 - (3 - i) * 79 + 4, y, 75, 25);
    // The enabled state of Apply doubles as the mark for an unsaved description: Button1Click
    // reads it to decide whether to write.
    Button3->setEnabled(false);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TPropForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TPropForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TPropForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TPropForm::Button4Click);

    // Esc closes the dialog whichever control has the keyboard.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // close() goes through closeEvent, so Esc is refused like any other close while BusyCount is
    // not 0.
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    // Both lists are watched, as Button4Click can change which of them holds the current row.
    watchList(lists_.DemoList);
    watchList(lists_.PlayList);
}

TPropForm::~TPropForm()
{
    // Both pointers may be null here: closeEvent has deleted PlayerDescription on the normal path,
    // and deleting null does nothing.
    delete PlayerDescription.data();
    delete PicForm.data();
}

void TPropForm::buildGeneralTab()
{
    QWidget* page = TabSheet1;
    Panel1 = new QFrame(page);
    Panel1->setGeometry(8, 8, 153, 128);
    Image1 = new CrossFadePicture(Panel1);
    Image1->setGeometry(0, 0, 153, 128);
    Image1->setScaledContents(true);
    // Image1's clicks and pointer entry are handled in eventFilter, which works without a subclass
    // for it.
    Image1->installEventFilter(this);
    {
        QPalette pal = Panel1->palette();
        pal.setColor(QPalette::Window, Qt::black);
        Panel1->setPalette(pal);
        Panel1->setAutoFillBackground(true);
    }

    L_RealMapName = new FadingLabel(page);
    L_RealMapName->setFont(boldFont(page));
    L_RealMapName->setTextFormat(Qt::PlainText);
    L_RealMapName->setTextColor(RealMapNameColour);
    L_RealMapName->setGeometry(Panel1->x(), 140, Panel1->width(), 16);
    L_RealMapName->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // It fades in, stays a while, and fades in again: a continuously fading name.
    connect(L_RealMapName, &FadingLabel::totallyVisible, L_RealMapName, [label = L_RealMapName] {
        // Each completed fade starts a 2.5 second wait and then the next fade, so one startFade
        // from FillFromDemo keeps the cycle going. The label is the timer's context object: if it
        // is destroyed during the wait, the inner call is dropped.
        QTimer::singleShot(2500, label, [label] { label->startFade(1500); });
    });

    // The values end 12 pixels inside the tab's edge (396 wide here), so that a style with a
    // wider tab frame does not cut them where neither the ellipsis nor the tip shows it.
    const int x = 170, tw = 72, vw = 140;
    int y = 8;
    // Each call places one row and moves y down by 16, so the order of the calls is the order on
    // screen. Nine rows starting at 8 end at 8 + 9 * 16 = 152, above the limits row at 162.
    auto next = [&](const char* title) {
        QLabel* l = titled(page, QString::fromLatin1(title), x, y, tw, vw);
        y += 16;
        return l;
    };
    L_Name = next("Name:");
    L_Size = next("Size:");
    L_Length = next("Length:");
    L_Time = next("Recorded:");
    L_mapname = next("Map:");
    L_Version = next("Version:");
    L_Gametype = next("Gametype:");
    L_Gamename = next("Gamename:");
    L_MapMusic = next("Map Music:");

    L_Timelimit = titled(page, QStringLiteral("Timelimit:"), 8, 162, 62, 58);
    L_Fraglimit = titled(page, QStringLiteral("Fraglimit:"), 130, 162, 62, 58);
    L_Capturelimit = titled(page, QStringLiteral("Capturelimit:"), 252, 162, 80, 50);

    auto* players = new QLabel(QStringLiteral("Players"), page);
    players->setFont(boldFont(page));
    players->setGeometry(8, 182, 120, 16);
    L_Playable = new QLabel(page);
    L_Playable->setTextFormat(Qt::PlainText);
    L_Playable->setGeometry(70, 182, 314, 16); // from beside "Players" to the list's right edge
    L_Playable->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    {
        QPalette warn = L_Playable->palette();
        warn.setColor(QPalette::WindowText, Qt::darkRed);
        L_Playable->setPalette(warn);
    }
    ListBox1 = new QListWidget(page);
    ListBox1->setGeometry(8, 198, 376, 118);
    // The delegate's parent is the list, which deletes it; setItemDelegate does not take
    // ownership.
    ListBox1->setItemDelegate(new PlayersDelegate(ListBox1));
    // Rows are neither selected nor focused: a press on one is taken by eventFilter and opens the
    // player's window.
    ListBox1->setSelectionMode(QAbstractItemView::NoSelection);
    ListBox1->setFocusPolicy(Qt::NoFocus);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setMouseTracking(true);
    // Without tracking, Qt sends MouseMove only while a button is held, and the hand cursor over a
    // row would not follow the pointer.
    ListBox1->viewport()->setMouseTracking(true);
    ListBox1->viewport()->installEventFilter(this);
    QPalette pal = ListBox1->palette();
    pal.setColor(QPalette::Base, Silver);
    ListBox1->setPalette(pal);
}

void TPropForm::buildServerTab()
{
    QWidget* page = TabSheet2;
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    page->setPalette(pal);
    // A child widget does not paint its palette's Window colour by itself; without this the page
    // would not be black behind its white texts.
    page->setAutoFillBackground(true);

    const int x = 8, tw = 124, vw = 130;
    int y = 8;
    auto next = [&](const char* title) {
        QLabel* l = titled(page, QString::fromLatin1(title), x, y, tw, vw, Qt::white);
        y += 18;
        return l;
    };
    L_sv_hostname = next("Hostname:");
    // The host name gets more room than the other values. Its row ends at y 24, above the
    // animation at y 40, so the longer label does not run into it.
    L_sv_hostname->resize(250, 16);
    L_sv_serverid = next("Server ID:");
    L_protocol = next("Network Protocol:");
    L_sv_pure = next("Pure Server:");
    L_sv_cheats = next("Cheats enabled:");
    L_sv_floodProtect = next("Flood Protect:");
    L_g_needpass = next("Passwd needed:");
    L_sv_privateClients = next("Private Clients:");
    L_g_MaxGameClients = next("Max Game Clients:");
    L_sv_maxclients = next("Max Clients:");
    L_sv_maxRate = next("Max Rate:");
    L_sv_maxPing = next("Max Ping:");
    L_sv_minPing = next("Min Ping:");

    frames_ = properties::ServerDetailFrames();
    Animation = new QLabel(page);
    // The fallback size places an empty label when there are no frames. With it the label starts
    // at 400 - 8 - 96 - 4 = 292, right of the ordinary values, which end at 8 + 124 + 130 = 262.
    QSize size(96, 96);
    if (!frames_.empty())
        size = frames_.front().size();
    Animation->setGeometry(PageControl1->width() - 8 - size.width() - 4, 40, size.width(), size.height());
    animationTimer_ = new QTimer(this);
    animationTimer_->setInterval(properties::ServerDetailFrameMs);
    connect(animationTimer_, &QTimer::timeout, this, &TPropForm::showAnimationFrame);
    showAnimationFrame();
}

void TPropForm::showAnimationFrame()
{
    // Also guards the modulo below, which would divide by zero on an empty vector.
    if (frames_.empty())
        return;
    // Steps first and shows afterwards, wrapping at the end: with four frames, 3 becomes (3 + 1) %
    // 4 = 0.
    frame_ = (frame_ + 1) % frames_.size();
    Animation->setPixmap(QPixmap::fromImage(frames_[frame_]));
}

void TPropForm::buildUserTab()
{
    Memo1 = new QPlainTextEdit(TabSheet3);
    Memo1->setGeometry(4, 4, PageControl1->width() - 14, PageControl1->height() - 36);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont f = Memo1->font();
    f.setBold(true);
    Memo1->setFont(f);
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::yellow);
    Memo1->setPalette(pal);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TPropForm::Memo1Change);
}

void TPropForm::watchList(DemoListView* list)
{
    // A missing list is simply not watched.
    if (!list)
        return;
    DemoListModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TPropForm::currentItemMayBeGone);
    connect(model, &QAbstractItemModel::modelReset, this, &TPropForm::currentItemMayBeGone);
}

// Runs on a removal or reset in either list. Qt updates persistent indexes before it emits these
// signals, so a CurrentItem that is still valid means that some other row went, and nothing
// changes.
void TPropForm::currentItemMayBeGone()
{
    // The row shown left its list: the dialog forgets it and cannot move it.
    if (CurrentList && !CurrentItem.isValid()) {
        CurrentList = nullptr;
        CurrentItem = QPersistentModelIndex();
        Button4->setEnabled(false);
    }
}

void TPropForm::message(const QString& text)
{
    if (lists_.showMessage)
        lists_.showMessage(text);
    else
        QMessageBox::information(this, QGuiApplication::applicationDisplayName(), text);
}

// ---------------------------------------------------------------- opening and the fill

TPropForm* TPropForm::Open(QPointer<TPropForm>& form, Source source, QWidget* owner, const PropLists& lists,
                           const AppPaths& paths, const MediaOptions& options)
{
    // Opening needs exactly one selected row and an idle program; otherwise nothing is touched and
    // the result is null. A window already open is refilled and keeps the lists, paths and options
    // it was created with.
    DemoListView* list = source == Source::DemoList ? lists.DemoList : lists.PlayList;
    if (!list || list->selectedRows().size() != 1 || BusyCount != 0)
        return nullptr;
    if (form && form->isClosing())
        return nullptr;
    const bool existed = bool(form);
    if (source == Source::DemoList) {
        FadingIn = true;
        FadingOut = existed; // the music playing now fades out before the next fades in
    }
    if (!existed)
        form = new TPropForm(owner, lists, paths, options);
    // Has to happen before FillFromDemo, which overwrites ToPicture with the new demo's level
    // shot.
    if (existed && source == Source::DemoList)
        form->FromPicture = form->ToPicture; // the new level shot fades in over the last one
    // The fill can show a message box and so run other events; the guarded pointer tells whether
    // the window still exists afterwards.
    const QPointer<TPropForm> self(form);
    form->FillFromDemo(list);
    if (self) {
        self->show();
        self->raise();
        // Asked for even when Qt still counts the dialog as the active window: the first
        // click of a double-click into the main window has asked for the main window's
        // activation, and Qt may learn of that change only after the double-click, so
        // activateWindow() would ask for nothing and the main window would keep the keyboard
        // (Esc would not close the dialog). Opened with Enter, the main window is active
        // already. An unmapped window is activated once it is mapped.
        if (QWindow* window = self->windowHandle())
            window->requestActivate();
        else
            self->activateWindow();
        // Still under the raised BusyCount, so the window cannot be closed in the middle of this
        // call.
        self->RunFade();
    }
    // Takes back the increment made in FillFromDemo. The test keeps the counter from dropping to
    // -1, which would count as busy in the checks for a value other than 0.
    if (BusyCount > 0) // a failed read has set it to 0 already
        --BusyCount;
    // Pairs with setOverrideCursor in FillFromDemo; Qt stacks override cursors, so each set needs
    // one restore.
    QApplication::restoreOverrideCursor();
    return self.data();
}

void TPropForm::RunFade()
{
    Image1->setPicture(FromPicture);
    Image1->fadeTo(ToPicture, FadeMs);
    // The pointer may already be over the picture, and then no Enter event comes; the cursor is
    // worked out again for the new picture.
    Image1MouseEnter();
}

// Leaves BusyCount and the busy cursor raised, on the early return too, because Open takes both
// back. The order of the steps matters: the read fills what the later ones use, the level shot
// search settles LevelShotPak for playMusic, and fillLabels needs the final MusicMember and the
// map name.
void TPropForm::FillFromDemo(DemoListView* list)
{
    // 1.-2.
    ++BusyCount;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const int row = list->firstSelectedRow();
    if (row < 0)
        return;
    CurrentList = list;
    CurrentItem = QPersistentModelIndex(list->model()->index(row, 0));
    Button4->setEnabled(true);
    // A copy, so the rest of the fill does not depend on the row staying in the model.
    const DemoEntry entry = list->model()->row(row);

    // 3.-4.
    DemoHeader.clear();
    // DemoHeader was emptied just before, so a read that fails does not leave the previous demo's
    // header in the labels.
    DemoName = entry.Caption;
    MapName = entry.column(ColMap).toLower();
    setWindowTitle(QStringLiteral("Properties of ") + platform::displayName(DemoName));

    // 5. The full read, of the pak member or of the file.
    const QString fileName = demoformat::DemoFileName(DemoName);
    // For a demo in a pak the location column names the pak and the member lies under "demos\"
    // with a backslash; for a loose file the column is its folder, joined with "/".
    if (entry.isPakDemo())
        GetFromDemoPak(entry.column(ColLocation), QStringLiteral("demos\\") + fileName);
    else
        GetFromDemo(entry.column(ColLocation) + QLatin1Char('/') + fileName);

    // 6. The music: the game names an intro and a loop track; the loop is played.
    MusicMember = DemoHeader.MapMusic;
    MusicMember.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // With "music/a.wav music/b.wav" the slashes are turned first, the blank is found at 11, and
    // mid(12, 100) leaves "music\b.wav". A single track has no blank and stays as it is.
    const qsizetype blank = MusicMember.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        MusicMember = MusicMember.mid(blank + 1, 100);

    // 7. The level shot.
    LevelShotPak = paths_.Pak0File;
    QImage shot;
    QString pak;
    if (properties::FindLevelShot(paths_, MapName, GetDemoInfoValue(QStringLiteral("sv_referencedPakNames")), shot, pak)) {
        ToPicture = shot;
        LevelShotPak = pak;
    } else {
        ToPicture = properties::MissingLevelShot();
    }

    // 8. The music, faded in (after a fade-out of what plays when asked for).
    playMusic();

    // 9.-12.
    fillLabels(entry.column(ColLength));
    L_Playable->setText(list->model()->playable(entry)
                            ? QString()
                            : QStringLiteral("Not playable by %1 (protocol %2)")
                                  .arg(game::protocols::engineName(list->model()->engine()),
                                       demoformat::ProtocolText(entry)));
    // Has to be repeated here: fillLabels has set the tips of all labels, but it measured this one
    // with the text of the previous fill.
    L_Playable->setToolTip(L_Playable->fontMetrics().horizontalAdvance(L_Playable->text()) > L_Playable->width()
                               ? L_Playable->text()
                               : QString());
    fillPlayers();
    QStringList playerNames;
    for (const PlayerInf& p : Players)
        playerNames << p.PlayerName;
    TabSheet4->setDemo(entry, playerNames);
    // The tab widget emits currentChanged only on a change, so with Events already in front the
    // new demo's events have to be asked for directly.
    if (PageControl1->currentWidget() == TabSheet4)
        TabSheet4->showEvents();
    loadDescription();
    PlaceRealMapName();
    L_RealMapName->startFade(1500);
}

void TPropForm::playMusic()
{
    // With music switched off nothing is played, and nothing already playing is stopped.
    if (!options_.PlayMusics)
        return;
    // A demo that names no track silences the one still playing from the demo before.
    if (MusicMember.isEmpty()) {
        FadeVolumeOut();
        StopWaveOutput();
        return;
    }
    // The game's main pak is tried first; only if that fails is the track looked for in the pak
    // that held the level shot, where an added map can bring its own music.
    if (!PlayMusicFromPak(paths_.Pak0File, MusicMember, options_.PlayMusics))
        PlayMusicFromPak(LevelShotPak, MusicMember, options_.PlayMusics);
}

void TPropForm::fillLabels(const QString& lengthColumn)
{
    QString name = DemoName;
    // Only the text after the first colon is shown; a name without one is used whole.
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        name = name.mid(colon + 1);
    L_Name->setText(platform::displayName(demoformat::DemoFileName(name.left(100))));
    L_Size->setText(DemoHeader.FileSize);
    // A negative duration means that the read gave none, and the list's own Length text is used.
    // Otherwise the division drops the fraction: 125900 ms counts as 125 seconds.
    L_Length->setText(DemoHeader.DurationMs >= 0 ? SecondsToTime(std::uint32_t(DemoHeader.DurationMs / 1000))
                                                 : lengthColumn);
    L_Time->setText(DemoHeader.FileDate);
    L_mapname->setText(MapName + QStringLiteral(".bsp"));
    L_RealMapName->setText(DemoHeader.MapTitle.isEmpty() ? QStringLiteral("N/A") : DemoHeader.MapTitle);
    auto value = [](const char* key) { return GetDemoInfoValue(QString::fromLatin1(key)); };
    L_Version->setText(value("version"));
    L_Gametype->setText(gametypeLabel(value("g_gametype")));
    L_Gamename->setText(value("gamename"));
    // Cuts off the first folder only: "music\b.wav" gives "b.wav" and "music\x\b.wav" gives
    // "x\b.wav". With no backslash indexOf returns -1, and mid(0, 100) keeps the text from its
    // start.
    const qsizetype slash = MusicMember.indexOf(QLatin1Char('\\'));
    const QString music = MusicMember.mid(slash + 1, 100);
    L_MapMusic->setText(music.isEmpty() ? QStringLiteral("N/A") : music);
    L_Timelimit->setText(LimitText(value("timelimit")));
    L_Fraglimit->setText(LimitText(value("fraglimit")));
    L_Capturelimit->setText(LimitText(value("capturelimit")));

    L_sv_hostname->setText(value("sv_hostname"));
    L_sv_serverid->setText(value("sv_serverid"));
    L_protocol->setText(value("protocol"));
    L_sv_pure->setText(YesNoText(value("sv_pure")));
    L_sv_cheats->setText(YesNoText(value("sv_cheats")));
    L_sv_floodProtect->setText(YesNoText(value("sv_floodProtect")));
    L_g_needpass->setText(YesNoText(value("g_needpass")));
    L_sv_privateClients->setText(YesNoText(value("sv_privateClients")));
    L_g_MaxGameClients->setText(LimitText(value("g_maxGameClients")));
    L_sv_maxclients->setText(LimitText(value("sv_maxclients")));
    L_sv_maxRate->setText(LimitText(value("sv_maxRate")));
    L_sv_maxPing->setText(LimitText(value("sv_maxPing")));
    L_sv_minPing->setText(LimitText(value("sv_minPing")));
    // A text wider than its label shows whole in the label's tip.
    for (QLabel* l : findChildren<QLabel*>())
        l->setToolTip(l->fontMetrics().horizontalAdvance(l->text()) > l->width() ? l->text() : QString());
}

void TPropForm::fillPlayers()
{
    // Players keeps the order of BuildPlayers, while the list shows them by ListIndex: indexes 2,
    // 0, 1 put the second player in row 0, the third in row 1 and the first in row 2. The indexes
    // must be distinct and run from 0 to size - 1, since each slot of rows is dereferenced below.
    Players = BuildPlayers(DemoHeader);
    ListBox1->clear();
    std::vector<const PlayerInf*> rows(Players.size());
    for (const PlayerInf& p : Players)
        rows[std::size_t(p.ListIndex)] = &p;
    for (const PlayerInf* p : rows) {
        auto* item = new QListWidgetItem(PlayerRowText(*p));
        if (p->IconIndex >= 0 && p->IconIndex < int(PlayerIcons.size()))
            item->setData(Qt::DecorationRole, PlayerIcons[std::size_t(p->IconIndex)]);
        item->setSizeHint(QSize(1, PlayerRowHeight));
        ListBox1->addItem(item);
    }
}

// ---------------------------------------------------------------- description

void TPropForm::loadDescription()
{
    QString text, error;
    if (descriptions::ReadDescription(paths_.MapDescDir, DemoName, text, error)) {
        // setPlainText emits textChanged; the flag keeps Memo1Change from taking the loaded text
        // for an edit by the user.
        loading_ = true;
        Memo1->setPlainText(text);
        loading_ = false;
    } else {
        message(error);
    }
    Button3->setEnabled(false);
}

bool TPropForm::saveDescription()
{
    // Switched off before the write, so that after a success Apply stays off until the next edit.
    Button3->setEnabled(false);
    QString error;
    if (descriptions::WriteDescription(paths_.MapDescDir, DemoName, Memo1->toPlainText(), error))
        return true;
    message(error);
    Button3->setEnabled(true); // nothing was stored: the text can still be applied
    return false;
}

void TPropForm::Memo1Change()
{
    if (!loading_)
        Button3->setEnabled(true);
}

void TPropForm::Button3Click() { saveDescription(); }

void TPropForm::Button1Click()
{
    // Without edits nothing is written. With edits the write has to succeed before the window
    // closes, or the text would be lost with it.
    if (Button3->isEnabled() && !saveDescription())
        return; // the dialog stays open on a failed write
    close();
}

void TPropForm::Button2Click() { close(); }

void TPropForm::TabSheet3Show() { Memo1->setFocus(); }

// ---------------------------------------------------------------- the lists

void TPropForm::Button4Click()
{
    // The button's text is the state that decides the direction; there is no separate flag, so
    // text and action change together.
    if (Button4->text() == ToPlayListText()) {
        if (lists_.insertSelectionIntoPlayList)
            lists_.insertSelectionIntoPlayList();
        const int row = lists_.PlayList->firstSelectedRow();
        CurrentList = row >= 0 ? lists_.PlayList : nullptr;
        CurrentItem = row >= 0 ? QPersistentModelIndex(lists_.PlayList->model()->index(row, 0)) : QPersistentModelIndex();
        // Enabled again after the callback: if that removed the shown row, currentItemMayBeGone
        // has run and disabled the button.
        Button4->setEnabled(true);
        Button4->setText(ToDemoListText());
    } else {
        if (lists_.removePlayListSelection)
            lists_.removePlayListSelection();
        // After the move the first selected row of the other list becomes the current one; with
        // nothing selected there, both CurrentList and CurrentItem are cleared.
        const int row = lists_.DemoList->firstSelectedRow();
        CurrentList = row >= 0 ? lists_.DemoList : nullptr;
        CurrentItem = row >= 0 ? QPersistentModelIndex(lists_.DemoList->model()->index(row, 0)) : QPersistentModelIndex();
        Button4->setEnabled(true);
        Button4->setText(ToPlayListText());
    }
}

void TPropForm::FormActivate()
{
    // The user may have selected other rows in the main window meanwhile. Button4 works on a
    // list's selection, so the shown demo's row is made the only selected one again; a selection
    // that already is this row is left alone.
    if (CurrentList && CurrentItem.isValid()) {
        const QList<int> selected = CurrentList->selectedRows();
        const int row = CurrentItem.row();
        if (selected.size() != 1 || CurrentList->firstSelectedRow() != row) {
            CurrentList->clearSelection();
            CurrentList->selectRows({row});
        }
    } else {
        CurrentList = nullptr;
    }
    Button4->setEnabled(CurrentList != nullptr);
    PlaceRealMapName();
}

void TPropForm::PlaceRealMapName()
{
    // Depends on the text and on the tab's width, so it has to run again after either changes. A
    // title 200 pixels wide exceeds the 153 of the panel and gets the whole tab from x 0; one of
    // 120 stays centred under the picture.
    const int textWidth = L_RealMapName->fontMetrics().horizontalAdvance(L_RealMapName->text());
    if (Panel1->width() < textWidth) {
        L_RealMapName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        L_RealMapName->setGeometry(0, L_RealMapName->y(), TabSheet1->width(), L_RealMapName->height());
    } else {
        L_RealMapName->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        L_RealMapName->setGeometry(Panel1->x(), L_RealMapName->y(), Panel1->width(), L_RealMapName->height());
    }
}

// ---------------------------------------------------------------- picture and players

bool TPropForm::PictureOpensViewer() const
{
    const QImage shown = Image1->picture();
    // Both sides must exceed 128: 256 x 128 does not open the viewer, 129 x 129 does. A null
    // picture is 0 x 0 and does not either.
    return shown.width() > 128 && shown.height() > 128;
}

void TPropForm::Image1MouseEnter()
{
    Image1->setCursor(PictureOpensViewer() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TPropForm::Image1Click()
{
    // PicForm being set means that a viewer exists already, and a second one is not opened.
    if (!PictureOpensViewer() || PicForm)
        return;
    PicForm = new TPicForm(Image1->picture(), this);
    PicForm->exec();
}

void TPropForm::ListBox1MouseMove(const QPoint& at)
{
    if (BusyCount != 0)
        return;
    const bool onRow = ListBox1->indexAt(at).isValid();
    ListBox1->viewport()->setCursor(onRow ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TPropForm::ListBox1MouseDown(const QPoint& at, const QPoint& globalAt)
{
    if (BusyCount != 0)
        return;
    const QModelIndex index = ListBox1->indexAt(at);
    if (!index.isValid())
        return;
    // An existing window is reused. The hooks are set before FillFromPlayer, so they are in place
    // when the fill needs them.
    if (!PlayerDescription) {
        PlayerDescription = new TPlayerDescription(this, paths_, options_);
        if (lists_.showMessage)
            PlayerDescription->showMessage = lists_.showMessage;
        PlayerDescription->demosWithPlayer = lists_.demosWithPlayer;
        PlayerDescription->searchPlayer = lists_.searchPlayer;
    }
    TPlayerDescription* window = PlayerDescription;
    // Puts the window right of and above the click: for a click at (500, 400) and a height of 300
    // its corner goes to (520, 80).
    window->move(globalAt.x() + 20, globalAt.y() - window->height() - 20);
    // The row number matches a player's ListIndex, not the position in Players, because
    // fillPlayers ordered the rows that way.
    window->FillFromPlayer(Players, index.row(), L_Gametype->text());
    window->RunFade();
    // The window deletes itself when it closes, so the guarded member is checked again after the
    // fade, not the raw pointer.
    if (PlayerDescription)
        PlayerDescription->exec();
}

// ---------------------------------------------------------------- window events

void TPropForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show centres the window; Open calls show() again for each new demo, and the
    // place the user moved it to is kept. On a 1920 x 1040 area at the origin the corner goes to
    // (959 - 203, 519 - 197) = (756, 322).
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    Image1->setGeometry(Panel1->rect()); // the picture fills its frame
    PlaceRealMapName();                  // the tab has its final size only now
}

bool TPropForm::event(QEvent* event)
{
    // Coming back from the main window is the moment to bring the list's selection and Button4 up
    // to date; the event still goes on to QWidget.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

bool TPropForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1) {
        if (event->type() == QEvent::Enter)
            Image1MouseEnter();
        else if (event->type() == QEvent::MouseButtonPress)
            Image1Click();
    } else if (watched == ListBox1->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            ListBox1MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto* e = static_cast<QMouseEvent*>(event);
            ListBox1MouseDown(e->position().toPoint(), e->globalPosition().toPoint());
            // The press is consumed, so the list does not handle it as well. Image1's events, by
            // contrast, are passed on after they are acted upon.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TPropForm::closeEvent(QCloseEvent* event)
{
    // 1. Refused while a fill or a fade runs, and while the close is already under way.
    if (BusyCount != 0 || closing_) {
        event->ignore();
        return;
    }
    // Set before the fade-out, so a close request arriving during it is ignored instead of
    // starting a second one.
    closing_ = true;
    // 2. The music fades out and stops.
    hide();
    if (options_.PlayMusics && MusicPlaying) {
        FadeVolumeOut();
        StopWaveOutput();
    }
    // 3. What it owns goes with it (WA_DeleteOnClose); the main window's pointer forgets it.
    // The fades moved only the music's own volume: the master volume stays the user's.
    Players.clear();
    // The guarded pointer becomes null with this, so the destructor's own delete finds nothing
    // left to do.
    delete PlayerDescription.data();
    event->accept();
}
