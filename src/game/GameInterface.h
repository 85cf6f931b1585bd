#pragma once

// Everything the program relies on from the game, in one place. The game itself is
// outside this program: these are the names, files, windows and commands it serves and
// drives. Nothing else about the game is assumed anywhere.
namespace game {

// Installation: the game folder holds the game program (its names: platform/GamePrograms.h)
// and the folder baseq3, which holds the paks and the demos folder.
inline constexpr const char* BaseFolder = "baseq3";
inline constexpr const char* DemosFolder = "demos";
inline constexpr const char* PakPattern = "*.pk3";
inline constexpr const char* PakExtension = ".pk3";
inline constexpr const char* Pak0 = "pak0.pk3";
inline constexpr const char* DemoExtension = ".dm3"; // compared case-sensitively on disk
// Demos of the engine's later protocols end in ".dm_" and the protocol number (".dm_68").
inline constexpr const char* LaterDemoExtension = ".dm_";
inline constexpr int LaterDemoProtocols[] = {48, 66, 67, 68, 70, 71};
// Demo members inside a pak, matched with the pak reader's wildcard rule (lower-cased,
// '*' also crossing '\').
inline constexpr const char* PakDemoPattern = "demos\\*.dm3";
// Every member below the pak's folder demos (the later formats' demos are picked by name).
inline constexpr const char* PakDemoFolderPattern = "demos\\*";

// Installations on Linux. Each engine searches its base path's game folder, then the
// game folder below its home path; later folders override earlier ones, and the engine
// writes (demos, configuration, the command pipe) only into the home one. The paths below
// are absolute paths of the system; the home paths lie below the user's $HOME.
namespace install {
inline constexpr const char* BasePathVariable = "fs_basepath";
inline constexpr const char* HomePathVariable = "fs_homepath";
inline constexpr const char* BaseGameVariable = "com_basegame";
// The ioquake3 engine as Debian installs it (package ioquake3). Its base path defaults to
// its own folder; the game's data, when the user installed it, lies in Quake3DataPath.
inline constexpr const char* Ioquake3Engine = "/usr/lib/ioquake3/ioquake3";
inline constexpr const char* Ioquake3BasePath = "/usr/lib/ioquake3";
inline constexpr const char* Quake3DataPath = "/usr/share/games/quake3";
inline constexpr const char* Ioquake3Home = ".q3a"; // below $HOME; the game folder is BaseFolder
// OpenArena as Debian installs it (openarena, openarena-data). The launcher starts the
// engine with "+set com_basegame baseoa +set fs_basepath /usr/lib/openarena +set
// com_homepath .openarena"; the base path's game folder links the data package's paks
// (OpenArenaDataPath), which the engine never searches itself.
inline constexpr const char* OpenArenaLauncher = "/usr/games/openarena";
inline constexpr const char* OpenArenaBasePath = "/usr/lib/openarena";
inline constexpr const char* OpenArenaDataPath = "/usr/share/games/openarena";
inline constexpr const char* OpenArenaGameFolder = "baseoa";
inline constexpr const char* OpenArenaHome = ".openarena"; // below $HOME
// The memory pool (megabytes) OpenArena's engine is started with: its default of 128 is too
// small for its own match demo (demo088-test1 stops at "Hunk_Alloc failed on 970560").
inline constexpr const char* HunkMegsVariable = "com_hunkMegs";
inline constexpr const char* OpenArenaHunkMegs = "512";
// A portable ioquake3 folder: the engine under one of these names beside its base folder.
// Its home is the engine's default ($HOME/.q3a) unless it is started with fs_homepath.
inline constexpr const char* PortableEngineNames[] = {"ioquake3.x86_64", "ioquake3"};
} // namespace install

// The program's own folder below the game's demos folder, holding the play links and the
// demos extracted for the game; the catalogue and the folder sync never walk it.
inline constexpr const char* PlayLinkFolder = ".reelcaster";

// Start: the game started in its folder with "+exec" and a script's file name runs that
// script, found by name in the game's own folders.
inline constexpr const char* ExecArgument = "+exec";
inline constexpr const char* ScriptFile = "vrk_demolist.cfg";

// A running game: its main window and its console window, by class and title. Characters
// typed into the console's child windows, followed by Return, run as one command line.
inline constexpr const char* MainWindowClass = "Quake 3: Arena";
inline constexpr const char* MainWindowTitle = "Quake 3: Arena";
inline constexpr const char* ConsoleWindowClass = "Q3 WinConsole";
inline constexpr const char* ConsoleWindowTitle = "Quake 3 Console";

// The engine (ioquake3, which OpenArena runs on): one window of class and title "ioquake3"
// and no console window. Started with "+set com_pipefile NAME" it makes the FIFO
// <home>/<game folder>/NAME ("+set fs_homepath" moves the home; defaults ~/.q3a/baseq3,
// OpenArena ~/.openarena/baseoa) and runs every line written into it as a command line.
inline constexpr const char* EngineWindowClass = "ioquake3";
inline constexpr const char* EngineWindowTitle = "ioquake3";
inline constexpr const char* PipeFileVariable = "com_pipefile";
inline constexpr const char* PipeName = "reelcaster.pipe"; // the pipe the program asks for
inline constexpr const char* DefaultHomeGameFolders[] = {".q3a/baseq3", ".openarena/baseoa"}; // below $HOME

// Script and console commands used by the play-list script and the remote console.
namespace command {
inline constexpr const char* Exec = "exec";
inline constexpr const char* Set = "set";
inline constexpr const char* Vstr = "vstr";
inline constexpr const char* Bind = "bind";
inline constexpr const char* Echo = "echo";  // with the colour codes ^0 to ^7
inline constexpr const char* Demo = "demo";  // path below demos without extension, or a pak demo's name
inline constexpr const char* Timedemo = "timedemo";
inline constexpr const char* Timescale = "timescale";
inline constexpr const char* FreezeDemo = "cl_freezedemo";
inline constexpr const char* NextDemo = "nextdemo"; // run by the game when a demo ends
} // namespace command

// Keypad keys of the speed ladder.
namespace key {
inline constexpr const char* Plus = "kp_plus";
inline constexpr const char* Minus = "kp_minus";
inline constexpr const char* Enter = "kp_enter";
inline constexpr const char* Del = "kp_del";
} // namespace key

// Demo files: configuration texts near the start and score tables as plain text. The
// byte patterns read are in catalogue/Utils; these are the record numbers they rest on.
namespace record {
inline constexpr int ServerInfo = 0;
inline constexpr int SystemInfo = 1;
inline constexpr int Music = 2;
inline constexpr int MapTitle = 3;
inline constexpr const char* MatchEnded = "cs 14 \"1\"\n";
inline constexpr const char* Scores = "scores";
// The players' configuration strings: one per client slot from FirstPlayer on.
inline constexpr int FirstPlayer = 544;
inline constexpr int PlayerSlots = 64;
// Server commands: a configuration string changed ("cs N \"text\"", or in pieces "bcs0",
// "bcs1", ... "bcs2" when too long for one command), a chat line to all ("chat \"...\"") and
// to the speaker's team ("tchat \"...\"").
inline constexpr const char* ConfigString = "cs";
inline constexpr const char* ConfigStringFirstPiece = "bcs0";
inline constexpr const char* ConfigStringMiddlePiece = "bcs1";
inline constexpr const char* ConfigStringLastPiece = "bcs2";
inline constexpr const char* Chat = "chat";
inline constexpr const char* TeamChat = "tchat";
// A line the server prints on every screen ("print \"...\"").
inline constexpr const char* Print = "print";
// In a chat line the game ends the speaker's name with a colour reset and, from 1.32 on,
// marks the name's end with a control character: "name^7\x19: text",
// "\x19(name^7\x19) (place)\x19: text".
inline constexpr const char* ChatNameEnd = "^7";
inline constexpr char ChatNameMarker = '\x19';
} // namespace record

// Names and texts carry colour codes: '^' and a character other than '^'.
inline constexpr char ColourEscape = '^';

// Pak members the program shows or plays ('\' separated, compared without letter case).
namespace member {
inline constexpr const char* LevelShot = "levelshots\\%1.jpg";     // %1: map name
inline constexpr const char* LevelShotTga = "levelshots\\%1.tga";
inline constexpr const char* PlayerIcon = "models\\players\\%1\\icon_%2.tga"; // model, skin ("default")
inline constexpr const char* Taunt = "sound\\player\\%1\\taunt.wav";          // model
inline constexpr const char* NightmareSound = "sound\\misc\\nightmare.wav";
inline constexpr const char* SlashTaunt = "sound\\player\\slash\\taunt.wav";
} // namespace member

} // namespace game
