#pragma once
// A console that runs command text the way the game's engine does, written from the engine's
// command buffer and tokeniser: the buffer is cut into command lines at a ';' outside quotes
// or at a line break, "//" outside quotes comments out the rest of the line and "/*" up to
// "*/"; a line is cut into words at blanks and control characters (and at bytes of 0x80 and
// above, which the engine's signed characters put below the blank), a quoted word runs to
// the next '"', and "//" or "/*" at or inside an unquoted word ends the line's words.
// A command line longer than 1023 bytes is cut there, and its rest runs as a command line
// of its own.
// set/vstr/bind/echo/demo and the variables the script sets are carried out; every command
// word run is recorded, so a test sees exactly what a script makes the game do.
#include <QByteArray>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class EngineConsole {
public:
    std::map<std::string, std::string> cvars;
    std::map<std::string, std::string> binds;
    std::vector<std::string> commands; // every command word run, in order
    std::vector<std::string> demos;    // the argument of every demo command
    std::vector<std::string> echoes;   // the text of every echo

    // Runs text as the engine runs an exec'd file.
    void execute(const QByteArray& text)
    {
        m_buffer.insert(0, text.toStdString());
        run();
    }
    // A key of the keypad pressed.
    void press(const std::string& key) { execute(QByteArray::fromStdString(binds[key] + "\n")); }
    // The demo being played ends: the engine runs nextdemo and clears it.
    void demoEnds()
    {
        const std::string next = cvars["nextdemo"];
        cvars["nextdemo"].clear();
        execute(QByteArray::fromStdString(next + "\n"));
    }

    static std::vector<std::string> tokenize(const std::string& line)
    {
        std::vector<std::string> argv;
        const char* text = line.c_str();
        auto blank = [](char c) { return static_cast<signed char>(c) <= ' '; };
        while (true) {
            while (true) {
                while (*text && blank(*text))
                    ++text;
                if (!*text)
                    return argv;
                if (text[0] == '/' && text[1] == '/')
                    return argv;
                if (text[0] == '/' && text[1] == '*') {
                    while (*text && (text[0] != '*' || text[1] != '/'))
                        ++text;
                    if (!*text)
                        return argv;
                    text += 2;
                } else {
                    break;
                }
            }
            std::string word;
            if (*text == '"') {
                ++text;
                while (*text && *text != '"')
                    word += *text++;
                argv.push_back(word);
                if (!*text)
                    return argv;
                ++text;
                continue;
            }
            while (*text && !blank(*text)) {
                if (text[0] == '"')
                    break;
                if (text[0] == '/' && (text[1] == '/' || text[1] == '*'))
                    break;
                word += *text++;
            }
            argv.push_back(word);
            if (!*text)
                return argv;
        }
    }

private:
    static std::string argsFrom(const std::vector<std::string>& argv, std::size_t first)
    {
        std::string joined;
        for (std::size_t i = first; i < argv.size(); ++i)
            joined += (i > first ? " " : "") + argv[i];
        return joined;
    }

    void run()
    {
        int guard = 0;
        while (!m_buffer.empty() && ++guard < 100000) {
            std::size_t i = 0;
            int quotes = 0;
            bool slashComment = false, starComment = false;
            for (; i < m_buffer.size(); ++i) {
                const char c = m_buffer[i];
                if (c == '"')
                    ++quotes;
                if (!(quotes & 1)) {
                    if (i + 1 < m_buffer.size()) {
                        const char d = m_buffer[i + 1];
                        if (!starComment && c == '/' && d == '/')
                            slashComment = true;
                        else if (!slashComment && c == '/' && d == '*')
                            starComment = true;
                        else if (starComment && c == '*' && d == '/') {
                            starComment = false;
                            ++i;
                            continue;
                        }
                    }
                    if (!slashComment && !starComment && c == ';')
                        break;
                }
                if (!starComment && (c == '\n' || c == '\r'))
                    break;
            }
            // The engine copies a command line into a buffer of 1024 bytes; the byte at the
            // cut is dropped and the rest stays in the buffer as further command text.
            i = std::min<std::size_t>(i, MaxCommandLine - 1);
            const std::string line = m_buffer.substr(0, i);
            m_buffer.erase(0, i < m_buffer.size() ? i + 1 : i);
            executeLine(line);
        }
    }

    void executeLine(const std::string& line)
    {
        const std::vector<std::string> argv = tokenize(line);
        if (argv.empty())
            return;
        const std::string& word = argv[0];
        commands.push_back(word);
        if (word == "set" && argv.size() >= 3)
            cvars[argv[1]] = argsFrom(argv, 2);
        else if (word == "vstr" && argv.size() >= 2)
            m_buffer.insert(0, cvars[argv[1]] + "\n");
        else if (word == "bind" && argv.size() >= 3)
            binds[argv[1]] = argsFrom(argv, 2);
        else if (word == "echo")
            echoes.push_back(argsFrom(argv, 1));
        else if (word == "demo")
            demos.push_back(argv.size() > 1 ? argv[1] : std::string());
        else if (argv.size() >= 2 && (word == "timescale" || word == "cl_freezedemo" || word == "timedemo"))
            cvars[word] = argv[1];
    }

    static constexpr std::size_t MaxCommandLine = 1024;
    std::string m_buffer;
};

} // namespace testsupport
