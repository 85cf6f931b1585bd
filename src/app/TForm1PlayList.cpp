// The Play List and the Demo Play menu: drag and drop between and within the two lists,
// the Play List's pop-up menu and keys, its totals, and the commands that play the list in
// the game, save it, load it and make a desktop launcher for it.
#include "app/TForm1.h"

#include "app/Hourglass.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "dialogs/NoRepaint.h"
#include "game/GameInterface.h"
#include "platform/GamePrograms.h"
#include "platform/NativeNames.h"
#include "platform/ShellLink.h"
#include "playlist/GameLog.h"
#include "playlist/PlayListFile.h"
#include "playlist/PlayListScript.h"
#include "playlist/TForm2.h"
#include "playlist/q3a_control.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace {
// An argument as the launcher's argument splitting (QProcess::splitCommand) reads it back as
// one word: in double quotes, a quote inside written three times.
QString shellQuoted(const QString& argument)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_+./:=@%-]+$"));
    if (plain.match(argument).hasMatch())
        return argument;
    QString quoted = argument;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

const char* const ConfigFilter = "Quake III Arena Config File (*.cfg)";
const char* const GameNotToldText =
    "The running game was not started by Reelcaster and cannot be told what to play.";

// True when source is list or one of its views.
bool isPartOf(const QObject* source, const QObject* list)
{
    for (const QObject* o = source; o; o = o->parent())
        if (o == list)
            return true;
    return false;
}

// The path with the dialog's suffix added as the dialog adds it.
QString withSuffix(const QString& path, const FileDialogSpec& spec)
{
    if (path.isEmpty() || spec.defaultSuffix.isEmpty())
        return path;
    const QString name = QFileInfo(path).fileName();
    const QString dotted = QLatin1Char('.') + spec.defaultSuffix;
    if (spec.forceSuffix ? name.endsWith(dotted, Qt::CaseInsensitive) : name.contains(QLatin1Char('.')))
        return path;
    return path + dotted;
}

// A file dialog that asks the owner before it closes on a name.
class GuardedFileDialog : public QFileDialog {
public:
    GuardedFileDialog(QWidget* parent, const FileDialogSpec& spec) : QFileDialog(parent, spec.caption), spec_(spec) {}

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (fileMode() == QFileDialog::AnyFile && !files.isEmpty() && !QFileInfo(files.first()).isDir()) {
            const QString path = withSuffix(files.first(), spec_);
            if (path != files.first())
                selectFile(path); // the overwrite question then names the real file
            if (spec_.canClose && !spec_.canClose(path))
                return; // stays open
        }
        QFileDialog::accept();
    }

private:
    FileDialogSpec spec_;
};

QString runFileDialog(QWidget* parent, const FileDialogSpec& spec, bool save)
{
    GuardedFileDialog dialog(parent, spec);
    // The program's own dialog: the native one could not keep itself open on a refused name.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(spec.filter);
    dialog.setDefaultSuffix(spec.defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !spec.confirmOverwrite);
    dialog.setOption(QFileDialog::DontResolveSymlinks, !spec.resolveSymlinks);
    dialog.setDirectory(spec.directory);
    if (!spec.fileName.isEmpty())
        dialog.selectFile(spec.fileName);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first(); // a saved name has its suffix from accept()
}
} // namespace

// ================================================================ Dialogs

QString TForm1::pickFile(const FileDialogSpec& spec)
{
    const auto& hook = spec.forSaving ? chooseSaveFile : chooseOpenFile;
    const QString chosen = hook ? hook(spec) : runFileDialog(this, spec, spec.forSaving);
    // An opened file is taken as chosen; a name to save gets the suffix the dialog adds.
    return spec.forSaving ? withSuffix(chosen, spec) : chosen;
}

// The script and the demos the game plays live in its home game folder, which the engine
// searches first (BaseDir for a single game folder).
QString TForm1::gameScriptPath() const { return Paths.HomeGameDir + QLatin1Char('/') + QLatin1String(game::ScriptFile); }
QString TForm1::gameDemosDir() const { return Paths.HomeGameDir + QLatin1Char('/') + QLatin1String(game::DemosFolder); }

FileDialogSpec TForm1::SaveDialog1()
{
    FileDialogSpec spec;
    spec.caption = QStringLiteral("Save Play List");
    spec.filter = QString::fromLatin1(ConfigFilter);
    spec.defaultSuffix = QStringLiteral("cfg");
    spec.directory = Paths.HomeGameDir;
    spec.fileName = QStringLiteral("demos.cfg");
    spec.confirmOverwrite = true;
    spec.canClose = [this](const QString& path) { return SaveDialog1CanClose(path); };
    return spec;
}

FileDialogSpec TForm1::SaveDialog2(const QString& playListFile) const
{
    FileDialogSpec spec;
    spec.caption = QStringLiteral("Create Shortcut");
    spec.filter = QStringLiteral("Link (*.desktop)");
    spec.defaultSuffix = QStringLiteral("desktop");
    spec.forceSuffix = true; // the preset name ends in ".cfg)"; a launcher needs its extension
    spec.directory = Paths.HomeGameDir; // when the desktop cannot be had
    GetDesktopFolder(spec.directory);
    spec.fileName = QStringLiteral("Quake III Arena Reelcaster (exec %1)").arg(QFileInfo(playListFile).fileName());
    spec.confirmOverwrite = true;
    spec.resolveSymlinks = false;
    return spec;
}

FileDialogSpec TForm1::OpenDialog1() const
{
    FileDialogSpec spec;
    spec.caption = QStringLiteral("Load Play List");
    spec.filter = QString::fromLatin1(ConfigFilter);
    spec.defaultSuffix = QStringLiteral("cfg");
    spec.directory = Paths.HomeGameDir;
    spec.fileName = QStringLiteral("demos.cfg");
    spec.forSaving = false;
    spec.confirmOverwrite = false;
    return spec;
}

bool TForm1::SaveDialog1CanClose(const QString& path)
{
    if (!IsSystemFileName(path))
        return true;
    showMessage(QStringLiteral("You must not overwrite system file !\n\r") + QDir::toNativeSeparators(path));
    return false;
}

// ================================================================ Drag and drop

QPixmap TForm1::ListView1StartDrag(int rowCount) const { return DemoListView::dragPixmap(rowCount); }
QPixmap TForm1::ListView2StartDrag(int rowCount) const { return DemoListView::dragPixmap(rowCount); }

bool TForm1::ListView1DragOver(QObject* source) const { return isPartOf(source, ListView2); }

bool TForm1::ListView2DragOver(QObject* source) const
{
    return isPartOf(source, ListView1) || isPartOf(source, ListView2);
}

void TForm1::ListView2DragDrop(QObject* source, const QPoint& at)
{
    DemoListModel* playList = ListView2->model();
    const int target = ListView2->rowAt(at);
    if (isPartOf(source, ListView1)) {
        const QList<int> selected = ListView1->selectedRows(); // Demo List order
        if (selected.isEmpty())
            return;
        std::vector<DemoEntry> rows;
        rows.reserve(std::size_t(selected.size()));
        for (int r : selected)
            rows.push_back(ListView1->model()->row(r));
        const int count = int(rows.size());
        {
            NoRepaint frozen(ListView2);
            // All go before the target, in their order; the entries selected before stay so.
            const int first = target >= 0 ? target : playList->rowCount();
            playList->insertRowsAt(first, std::move(rows));
            ListView2->selectionModel()->select(
                QItemSelection(playList->index(first, 0), playList->index(first + count - 1, ListColumnCount - 1)),
                QItemSelectionModel::Select);
        }
        if (const int first = ListView2->firstSelectedRow(); first >= 0)
            ListView2->currentView()->scrollTo(playList->index(first, 0), QAbstractItemView::EnsureVisible);
        ListView2->currentView()->setFocus();
        ShowPlayListTotals();
    } else if (isPartOf(source, ListView2)) {
        const QList<int> selected = ListView2->selectedRows();
        if (selected.size() != 1 || target < 0)
            return;
        const int a = target;
        const int b = selected.first();
        const DemoEntry moved = playList->row(b);
        // Down: just after the entry dropped on; up (or onto itself): just before it.
        const int insertAt = b < a ? a + 1 : a;
        playList->insertRowsAt(insertAt, {moved});
        playList->removeRowAt(insertAt <= b ? b + 1 : b);
        ListView2->clearSelection();
    }
}

void TForm1::ListView1DragDrop(QObject* source)
{
    if (!isPartOf(source, ListView2))
        return;
    {
        NoRepaint frozen(ListView2);
        // The selection is let go first: it would be updated for every run of entries.
        const QList<int> selected = ListView2->selectedRows();
        ListView2->clearSelection();
        ListView2->model()->removeRows(selected);
    }
    ShowPlayListTotals();
}

void TForm1::Movetoplaylist1Click() { ListView2DragDrop(ListView1->currentView(), QPoint(0, 0)); }
void TForm1::Remove1Click() { ListView1DragDrop(ListView2->currentView()); }

void TForm1::ListView2KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        Remove1Click();
    else if (key == Qt::Key_F5)
        RefreshList1Click();
}

void TForm1::SelectAll2Click() { ListView2->selectAll(); }

void TForm1::PopupMenu3Popup()
{
    const int selected = int(ListView2->selectedRows().size());
    SelectAll2->setEnabled(ListView2->rowCount() > 0);
    RemoveFromPlayList1->setEnabled(selected > 0);
    Properties2->setEnabled(selected == 1);
    showViewStyleCheck(ListView2);
}

void TForm1::clearPlayList()
{
    ListView2->selectAll();
    Remove1Click();
}

void TForm1::ShowPlayListTotals()
{
    StatusBar1->setText(2, PlayListTotals(ListView2->model()->rows()));
    StatusBar1->setToolTip(QString());
}

// ================================================================ Demo Play menu

void TForm1::DemoPlayClick()
{
    const bool rows = ListView2->rowCount() > 0;
    for (QAction* needsRows : {PlayCurrentList1, PlayCurrentListExit1, CreateShortcut1, SavePlayList1})
        needsRows->setEnabled(rows);
}

// Writes the Play List's script to path under the hourglass; a failure shows the system's
// error text, entries left out of the script (their play links cannot be had) are named in
// a message. True when written.
bool TForm1::writePlayListFile(const QString& path)
{
    return writePlayListFile(path, ListView2->model()->rows());
}

bool TForm1::writePlayListFile(const QString& path, const std::vector<DemoEntry>& rows)
{
    QString error;
    PlayListWritten written;
    {
        Hourglass wait;
        try {
            written = WritePlayList(path, rows, Options, gameDemosDir());
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
            if (error.isEmpty())
                error = QStringLiteral("The file could not be written: ") + path;
        }
    }
    if (!error.isEmpty()) {
        showMessage(error);
        return false;
    }
    if (!written.leftOut.empty()) {
        constexpr std::size_t Shown = 10;
        QString text = written.written ? QStringLiteral("These demos are left out of the play list:")
                                       : QStringLiteral("No demo of the Play List can be played; nothing was written:");
        for (std::size_t i = 0; i < written.leftOut.size() && i < Shown; ++i) {
            const LeftOutEntry& left = written.leftOut[i];
            text += QStringLiteral("\r\n") + platform::displayName(rows[left.entry].Caption) + QStringLiteral(": ") +
                    platform::displayName(left.why.reason);
        }
        if (written.leftOut.size() > Shown)
            text += QStringLiteral("\r\n... and %1 more").arg(written.leftOut.size() - Shown);
        showMessage(text);
    }
    return written.written;
}

std::optional<std::vector<DemoEntry>> TForm1::playableEntries()
{
    const DemoListModel* list = ListView2->model();
    std::vector<DemoEntry> playable;
    QStringList refused;
    for (const DemoEntry& row : list->rows()) {
        if (list->playable(row))
            playable.push_back(row);
        else
            refused << QStringLiteral("%1 (protocol %2)")
                           .arg(platform::displayName(row.Caption), demoformat::ProtocolText(row));
    }
    if (refused.isEmpty())
        return playable;
    constexpr int Shown = 10;
    QString names = QStringList(refused.mid(0, Shown)).join(QStringLiteral("\r\n"));
    if (refused.size() > Shown)
        names += QStringLiteral("\r\n... and %1 more").arg(refused.size() - Shown);
    const QString engine = game::protocols::engineName(list->engine());
    if (playable.empty()) {
        showMessage(QStringLiteral("%1 cannot play any demo of the Play List:\r\n%2").arg(engine, names));
        return std::nullopt;
    }
    const QString others = playable.size() == 1 ? QStringLiteral("the other demo")
                                                : QStringLiteral("the other %1 demos").arg(playable.size());
    const QString question = QStringLiteral("%1 cannot play %2 of the Play List's demos:\r\n%3\r\n\r\n"
                                            "Play %4 without %5?")
                                 .arg(engine)
                                 .arg(refused.size())
                                 .arg(names, others,
                                      refused.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    if (showMessage(question, QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes)
        return std::nullopt;
    return playable;
}

bool TForm1::playCurrentList(bool showInRemoteConsole)
{
    // Demos the engine does not play are left out, once the user agrees.
    const std::optional<std::vector<DemoEntry>> rows = playableEntries();
    if (!rows)
        return false;
    // An installed engine makes its home game folder at its first start: the script may come first.
    if (Installation.kind != installation::Kind::Folder)
        QDir().mkpath(gameDemosDir());
    if (!writePlayListFile(gameScriptPath(), *rows))
        return false; // neither started nor told
    if (!q3a_control::IsGameRunning()) {
        startGame();
        ShowPlayListTotals(); // a notice of an earlier Play that reached no game goes
        return true;
    }
    const QString command = QStringLiteral("%1 %2").arg(QLatin1String(game::command::Exec), QLatin1String(game::ScriptFile));
    if (q3a_control::SendToGameConsole(command) == q3a_control::Sent::Nothing) {
        // The Play List's panel is narrow: the status bar's tip holds the whole sentence until
        // the totals come back.
        StatusBar1->setText(2, QString::fromLatin1(GameNotToldText));
        StatusBar1->setToolTip(QString::fromLatin1(GameNotToldText));
    } else {
        ShowPlayListTotals();
    }
    if (showInRemoteConsole && Form2)
        Form2->addLog(command);
    return true;
}

QString TForm1::gameLogPath() const
{
    return Paths.DescriptionDir + QLatin1Char('/') + QLatin1String(gamelog::FileName);
}

void TForm1::startGame()
{
    const QString log = gameLogPath();
    QDir().mkpath(QFileInfo(log).path());
    const qint64 offset = gamelog::beginRun(log, Installation.program, Installation.arguments);
    const QString script = QString::fromLatin1(game::ScriptFile);
    if (offset < 0) { // no log to be had: the game starts as before, unwatched
        q3a_control::StartGame(Installation.program, Installation.arguments, Paths.GameDir, script);
        return;
    }
    qint64 pid = 0;
    if (!q3a_control::StartGame(Installation.program, Installation.arguments, Paths.GameDir, script, log, &pid))
        return;
    watchedGame_ = pid;
    watchedLogOffset_ = offset;
    watchedSince_.start();
    gameWatch_.start();
}

void TForm1::watchGame()
{
    if (platform::processRunning(watchedGame_)) {
        if (watchedSince_.hasExpired(gamelog::EarlyEndSeconds * 1000))
            gameWatch_.stop(); // it runs: what it does from now on is the game's own business
        return;
    }
    gameWatch_.stop();
    const QString log = gameLogPath();
    const int status = gamelog::exitStatus(log, watchedLogOffset_);
    if (status == 0 || watchedSince_.hasExpired(gamelog::EarlyEndSeconds * 1000))
        return; // a game that was quit, or that ran for a while
    QString text = QStringLiteral("The game stopped right after its start");
    if (status > 0)
        text += QStringLiteral(" (exit status %1)").arg(status);
    const QString line = gamelog::lastErrorLine(log, watchedLogOffset_);
    text += line.isEmpty() ? QStringLiteral(".") : QStringLiteral(":\r\n") + line;
    text += QStringLiteral("\r\n\r\nIts output is in ") + QDir::toNativeSeparators(log);
    showMessage(text);
}

void TForm1::Play1Click()
{
    if (ListView2->rowCount() > 0)
        playCurrentList(true);
}

void TForm1::PlayListandExitReelcaster1Click()
{
    if (ListView2->rowCount() == 0 || !playCurrentList(false))
        return;
    // The end, without the close check of a busy program: the settings are written now.
    FormDestroy();
    requestTermination();
    hide();
}

void TForm1::SavePlayList1Click()
{
    if (ListView2->rowCount() == 0)
        return;
    const QString file = pickFile(SaveDialog1());
    if (file.isEmpty())
        return;
    writePlayListFile(file);
}

void TForm1::LoadPlayList1Click()
{
    const QString file = pickFile(OpenDialog1());
    if (file.isEmpty())
        return;
    std::optional<std::vector<DemoEntry>> rows;
    {
        Hourglass wait;
        rows = ReadPlayList(file, AllDemosList, gameDemosDir());
    }
    if (!rows) {
        showMessage(QStringLiteral("This is not a Reelcaster Play List !\r\nTry to save a Play List and then reload it."));
        return;
    }
    {
        NoRepaint frozen(ListView2);
        ListView2->model()->setRows(std::move(*rows));
    }
    ShowPlayListTotals();
}

void TForm1::CreateShortcutforPlayList1Click()
{
    if (ListView2->rowCount() == 0)
        return;
    const QString list = pickFile(SaveDialog1());
    if (list.isEmpty())
        return;
    const QString link = pickFile(SaveDialog2(list));
    if (link.isEmpty())
        return;
    if (!writePlayListFile(list))
        return;
    // The game finds the list by its name in its own folders.
    QString arguments;
    for (const QString& argument : Installation.arguments)
        arguments += shellQuoted(argument) + QLatin1Char(' ');
    CreateShellLink(Installation.program,
                    arguments + QLatin1String(game::ExecArgument) + QLatin1Char(' ') + QFileInfo(list).fileName(), Paths.GameDir,
                    QStringLiteral("Programm"), link);
}
