// Under a window manager the game's windows are children of frame windows, not of the root.
// Here this test plays both parts: it makes the frames (no WM_CLASS) and the game's windows
// inside them, and, having made the console's input line, receives the keys sent to it.
#include "GameLinkSupport.h"
#include "playlist/q3a_control.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace gamelink;
using q3a_control::Sent;

namespace {

class FakeDisplayClient {
public:
    FakeDisplayClient()
    {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_))
            return;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    }
    ~FakeDisplayClient() { xcb_disconnect(conn_); }
    bool ok() const { return screen_ != nullptr; }

    // A frame at the root holding one client window with that class and title.
    xcb_window_t framedClient(const std::string& cls, const std::string& title)
    {
        const xcb_window_t frame = make(screen_->root);
        const xcb_window_t client = make(frame);
        const std::string classProp = cls + '\0' + cls + '\0';
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(classProp.size()), classProp.data());
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, client, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(title.size()), title.data());
        xcb_map_subwindows(conn_, frame);
        xcb_map_window(conn_, frame);
        sync();
        return client;
    }
    xcb_window_t make(xcb_window_t parent)
    {
        const xcb_window_t w = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, parent, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen_->root_visual, 0, nullptr);
        return w;
    }
    void map(xcb_window_t w)
    {
        xcb_map_window(conn_, w);
        sync();
    }
    void sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

    // The text the key presses sent to window type (Return as '\n').
    std::string typedInto(xcb_window_t window)
    {
        sync();
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(conn_);
        std::string text;
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
            if ((ev->response_type & 0x7f) == XCB_KEY_PRESS) {
                auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
                const xcb_keysym_t sym =
                    xcb_key_symbols_get_keysym(syms, key->detail, (key->state & XCB_MOD_MASK_SHIFT) ? 1 : 0);
                if (key->event == window)
                    text += sym == 0xff0d ? '\n' : char(sym);
            }
            std::free(ev);
        }
        xcb_key_symbols_free(syms);
        return text;
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

} // namespace

TEST(FramedWindows, GameWindowsInsideWindowManagerFramesAreFoundAndTyped)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no X display: set REELCASTER_TEST_DISPLAY (./test.sh does) or DISPLAY";
    QTemporaryDir tmp;
    q3a_control::SetPipeFolders({tmp.path()});
    FakeDisplayClient x;
    ASSERT_TRUE(x.ok());
    ASSERT_FALSE(q3a_control::IsGameRunning());

    x.framedClient("Quake 3: Arena", "Quake 3: Arena");
    EXPECT_TRUE(q3a_control::IsGameRunning());
    EXPECT_EQ(q3a_control::SendToGameConsole("exec vrk_demolist.cfg"), Sent::Nothing) << "no console yet";

    const xcb_window_t console = x.framedClient("Q3 WinConsole", "Quake 3 Console");
    const xcb_window_t input = x.make(console);
    x.map(input);
    EXPECT_EQ(q3a_control::SendToGameConsole("Exec \"A_b\""), Sent::Console);
    EXPECT_EQ(x.typedInto(input), "Exec \"A_b\"\n");
    q3a_control::SetPipeFolders({});
}
