// reelcaster-standin-game: behaves like the game engine where Reelcaster touches it.
//
//   reelcaster-standin-game [--classic [--no-console]] [+set NAME VALUE | +CMD [ARG]]...
//
// - Windows: one window of class and title "ioquake3" (the engine), or with --classic the
//   classic game's two windows, "Quake 3: Arena" and "Quake 3 Console"; the console holds a
//   log pane and an input line (child windows). Keys typed into the input line build a
//   command line, Return runs it. --no-console leaves the console window out. Without a
//   display it runs without windows.
// - Game folder: <fs_homepath>/baseq3 when "+set fs_homepath DIR" is given, else
//   <working directory>/baseq3 (the game is started in its game folder). Made when missing.
// - "+set com_pipefile NAME" makes the FIFO <game folder>/NAME (an old FIFO of that name is
//   replaced) and runs every line written into it; the FIFO is removed at exit.
// - Log: $REELCASTER_STANDIN_LOG, else <game folder>/standin.log, appended to, one line per
//   event:  "arg TEXT" for every start argument, "ready" once the windows and the FIFO exist,
//   "<channel> LINE" for every command line run (channel: args, pipe, console),
//   "demo NAME" for each demo command of a file run by "exec FILE" (looked up in the game
//   folder; ".cfg" added to a name without extension), "exec FILE: not found", "quit" at
//   the end.
// - Ends on SIGTERM, SIGINT, the command "quit", or when its display goes away.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int logFd = -1;
int signalPipe[2] = {-1, -1};
bool quitting = false;
std::string gameFolder;

void logLine(const std::string& line)
{
    if (logFd < 0)
        return;
    std::string text = line;
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    text += '\n';
    ssize_t w;
    do
        w = ::write(logFd, text.data(), text.size());
    while (w < 0 && errno == EINTR);
}

void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] ssize_t w = ::write(signalPipe[1], &b, 1);
}

std::string trim(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Logs the demo commands of a script: every piece between quotes and semicolons that
// begins with "demo ".
void execFile(const std::string& name)
{
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        logLine("exec " + name + ": not found");
        return;
    }
    // Like the engine, a name without an extension means NAME.cfg.
    const std::string file = name.find('.') == std::string::npos ? name + ".cfg" : name;
    std::ifstream in(gameFolder + "/" + file, std::ios::binary);
    if (!in) {
        logLine("exec " + name + ": not found");
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::string piece;
        auto flush = [&] {
            const std::string t = trim(piece);
            if (t.rfind("demo ", 0) == 0)
                logLine("demo " + trim(t.substr(5)));
            piece.clear();
        };
        for (char c : line) {
            if (c == '"' || c == ';')
                flush();
            else
                piece += c;
        }
        flush();
    }
}

// Runs one command line (commands separated by ';').
void runLine(const std::string& channel, const std::string& line)
{
    const std::string text = trim(line);
    if (text.empty())
        return;
    logLine(channel + " " + text);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string cmd = trim(text.substr(start, end - start));
        if (cmd.rfind("exec ", 0) == 0)
            execFile(trim(cmd.substr(5)));
        else if (cmd == "quit")
            quitting = true;
        start = end + 1;
    }
}

// ------------------------------------------------------------------ windows

struct Windows {
    xcb_connection_t* conn = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_key_symbols_t* syms = nullptr;
    xcb_window_t consoleLog = XCB_NONE;
    xcb_window_t consoleInput = XCB_NONE;
    xcb_gcontext_t gc = 0;
    std::string input;

    xcb_atom_t atom(const char* name)
    {
        auto* r = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    xcb_window_t make(xcb_window_t parent, int x, int y, int w, int h, uint32_t background)
    {
        const xcb_window_t win = xcb_generate_id(conn);
        const uint32_t values[] = {background, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, win, parent, int16_t(x), int16_t(y), uint16_t(w),
                          uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        return win;
    }

    void name(xcb_window_t win, const std::string& cls, const std::string& title)
    {
        const std::string classProp = cls + '\0' + cls + '\0';
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(classProp.size()), classProp.data());
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(title.size()), title.data());
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, win, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            uint32_t(title.size()), title.data());
    }

    bool open(bool classic, bool console)
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            return false;
        conn = xcb_connect(display, nullptr);
        if (xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            conn = nullptr;
            return false;
        }
        screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        syms = xcb_key_symbols_alloc(conn);
        if (!classic) {
            const xcb_window_t main = make(screen->root, 0, 0, 640, 480, screen->black_pixel);
            name(main, "ioquake3", "ioquake3");
            xcb_map_window(conn, main);
        } else {
            const xcb_window_t main = make(screen->root, 0, 0, 640, 480, screen->black_pixel);
            name(main, "Quake 3: Arena", "Quake 3: Arena");
            xcb_map_window(conn, main);
            if (console) {
                const xcb_window_t box = make(screen->root, 660, 0, 540, 450, 0x404040);
                name(box, "Q3 WinConsole", "Quake 3 Console");
                consoleLog = make(box, 6, 6, 528, 400, 0x000080);
                consoleInput = make(box, 6, 414, 528, 24, screen->white_pixel);
                gc = xcb_generate_id(conn);
                const uint32_t gcValues[] = {screen->black_pixel, screen->white_pixel};
                xcb_create_gc(conn, gc, consoleInput, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, gcValues);
                xcb_map_subwindows(conn, box);
                xcb_map_window(conn, box);
            }
        }
        // One round trip: the windows exist on the server once "ready" is logged.
        std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        return true;
    }

    void drawInput()
    {
        if (!consoleInput)
            return;
        xcb_clear_area(conn, 0, consoleInput, 0, 0, 0, 0);
        const std::string shown = input.size() > 255 ? input.substr(input.size() - 255) : input;
        xcb_image_text_8(conn, uint8_t(shown.size()), consoleInput, gc, 4, 17, shown.c_str());
        xcb_flush(conn);
    }

    static void appendUtf8(std::string& s, uint32_t cp)
    {
        if (cp < 0x80) {
            s += char(cp);
        } else if (cp < 0x800) {
            s += char(0xc0 | (cp >> 6));
            s += char(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            s += char(0xe0 | (cp >> 12));
            s += char(0x80 | ((cp >> 6) & 0x3f));
            s += char(0x80 | (cp & 0x3f));
        } else {
            s += char(0xf0 | (cp >> 18));
            s += char(0x80 | ((cp >> 12) & 0x3f));
            s += char(0x80 | ((cp >> 6) & 0x3f));
            s += char(0x80 | (cp & 0x3f));
        }
    }

    void key(const xcb_key_press_event_t* ev)
    {
        if (ev->event != consoleInput || !consoleInput)
            return; // the engine's window and the console's log pane take no typing
        const int column = (ev->state & XCB_MOD_MASK_SHIFT) ? 1 : 0;
        xcb_keysym_t sym = xcb_key_symbols_get_keysym(syms, ev->detail, column);
        if (!sym && column)
            sym = xcb_key_symbols_get_keysym(syms, ev->detail, 0);
        if (sym == 0xff0d || sym == 0xff8d) { // Return, keypad Enter
            const std::string line = input;
            input.clear();
            runLine("console", line);
        } else if (sym == 0xff08) { // BackSpace
            while (!input.empty() && (input.back() & 0xc0) == 0x80)
                input.pop_back();
            if (!input.empty())
                input.pop_back();
        } else if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) {
            appendUtf8(input, sym);
        } else if ((sym & 0xff000000u) == 0x01000000u) {
            appendUtf8(input, sym & 0x00ffffffu);
        }
        drawInput();
    }

    // False when the display went away.
    bool handleEvents()
    {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn)) {
            switch (ev->response_type & 0x7f) { // the top bit marks events sent by a program
            case XCB_KEY_PRESS:
                key(reinterpret_cast<xcb_key_press_event_t*>(ev));
                break;
            case XCB_EXPOSE:
                if (reinterpret_cast<xcb_expose_event_t*>(ev)->window == consoleInput)
                    drawInput();
                break;
            default:
                break;
            }
            std::free(ev);
        }
        return !xcb_connection_has_error(conn);
    }

    ~Windows()
    {
        if (syms)
            xcb_key_symbols_free(syms);
        if (conn)
            xcb_disconnect(conn);
    }
};

// ------------------------------------------------------------------ command pipe

struct Fifo {
    std::string path;
    int fd = -1;
    std::string pending;

    bool open(const std::string& name)
    {
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            return false;
        path = gameFolder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
            ::unlink(path.c_str());
        if (::mkfifo(path.c_str(), 0600) != 0) {
            path.clear();
            return false;
        }
        // Read and write: the FIFO stays open for others' writers, and never reads as ended.
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0;
    }

    void read()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            pending.append(buf, size_t(n));
        }
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            runLine("pipe", line);
        }
    }

    ~Fifo()
    {
        if (fd >= 0)
            ::close(fd);
        if (!path.empty())
            ::unlink(path.c_str());
    }
};

void makeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0755);
}

} // namespace

int main(int argc, char** argv)
{
    bool classic = false;
    bool console = true;
    std::string homePath;
    std::string pipeName;
    std::vector<std::string> startCommands; // "+cmd args" as the engine gathers them
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--classic") {
            classic = true;
        } else if (a == "--no-console") {
            console = false;
        } else if (a == "+set" && i + 2 < argc) {
            const std::string name = argv[i + 1];
            const std::string value = argv[i + 2];
            if (name == "fs_homepath")
                homePath = value;
            else if (name == "com_pipefile")
                pipeName = value;
            i += 2;
        } else if (!a.empty() && a[0] == '+') {
            std::string cmd = a.substr(1);
            while (i + 1 < argc && argv[i + 1][0] != '+' && argv[i + 1][0] != '-')
                cmd += std::string(" ") + argv[++i];
            startCommands.push_back(cmd);
        }
    }
    if (homePath.empty()) {
        char cwd[4096];
        homePath = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    gameFolder = homePath + "/baseq3";
    makeFolders(gameFolder);

    const char* logPath = std::getenv("REELCASTER_STANDIN_LOG");
    const std::string logFile = logPath && *logPath ? logPath : gameFolder + "/standin.log";
    logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    for (int i = 1; i < argc; ++i)
        logLine(std::string("arg ") + argv[i]);

    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    Windows windows;
    const bool haveDisplay = windows.open(classic, console);
    Fifo fifo;
    if (!pipeName.empty() && !fifo.open(pipeName))
        logLine("com_pipefile " + pipeName + ": cannot make the pipe");
    logLine("ready");
    for (const std::string& cmd : startCommands)
        runLine("args", cmd);

    while (!quitting) {
        std::vector<pollfd> fds{{signalPipe[0], POLLIN, 0}};
        if (haveDisplay)
            fds.push_back({xcb_get_file_descriptor(windows.conn), POLLIN, 0});
        if (fifo.fd >= 0)
            fds.push_back({fifo.fd, POLLIN, 0});
        if (haveDisplay && !windows.handleEvents())
            break;
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        if (fifo.fd >= 0)
            fifo.read();
    }
    logLine("quit");
    if (logFd >= 0)
        ::close(logFd);
    return 0;
}
