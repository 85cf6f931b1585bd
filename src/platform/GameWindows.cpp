/*
 * Finds windows on the X display by title and class, and types text into them with synthetic key
 * events. Each public function opens its own connection through Display and closes it on return;
 * only window ids pass between calls, so a window may be gone by the time its id is used.
 * findTopLevelWindows searches down from the roots and compares identities. sendKeysToDescendants
 * turns text into keycodes through Keyboard and sends them to the windows below the given one, not
 * to that window itself.
 */
#include "platform/GameWindows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

// One connection to $DISPLAY for the length of one call; none without a display.
struct Display {
    xcb_connection_t* conn = nullptr;

    Display()
    {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            return;
        conn = xcb_connect(name, nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for, and
        // the failed connection still has to be released.
        if (xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            conn = nullptr;
        }
    }
    ~Display()
    {
        if (conn)
            xcb_disconnect(conn);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    explicit operator bool() const { return conn != nullptr; }

    xcb_atom_t atom(const char* name) const
    {
        // The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE
        // comes back only when the request fails.
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    std::vector<xcb_window_t> roots() const
    {
        std::vector<xcb_window_t> out;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(conn)); it.rem; xcb_screen_next(&it))
            out.push_back(it.data->root);
        return out;
    }

    // The children of window bottom to top, and its root; false when the window is gone.
    bool children(xcb_window_t window, std::vector<xcb_window_t>& out, xcb_window_t* root = nullptr) const
    {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
        if (!r)
            return false;
        const xcb_window_t* kids = xcb_query_tree_children(r);
        // kids points into the reply, so the ids are copied out before it is freed.
        out.assign(kids, kids + xcb_query_tree_children_length(r));
        if (root)
            *root = r->root;
        std::free(r);
        return true;
    }
};

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeReply>;

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    // The length is in units of four bytes: at most 4096 bytes arrive and a longer value is cut
    // off there.
    return xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
}

QByteArray propertyBytes(const PropertyReply& r)
{
    // Only values made of single bytes are text here; a property the window lacks has type
    // XCB_ATOM_NONE. Both cases give empty bytes.
    if (!r || r->type == XCB_ATOM_NONE || r->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                      xcb_get_property_value_length(r.get()));
}

// The properties of one window that identify it.
struct Identity {
    bool hasClass = false;
    QStringList classParts; // instance, class
    QString title;
};

// The identities of many windows, asked for all at once (one round trip, not one per window).
std::vector<Identity> identities(const Display& d, const std::vector<xcb_window_t>& windows)
{
    const xcb_atom_t netName = d.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = d.atom("UTF8_STRING");
    struct Cookies {
        xcb_get_property_cookie_t cls, name, netName;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    // Every request goes out before the first reply is awaited below; waiting inside this loop
    // would cost a round trip per property.
    for (xcb_window_t w : windows)
        cookies.push_back({askProperty(d.conn, w, XCB_ATOM_WM_CLASS), askProperty(d.conn, w, XCB_ATOM_WM_NAME),
                           netName ? askProperty(d.conn, w, netName) : xcb_get_property_cookie_t{}});
    std::vector<Identity> out(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        PropertyReply cls(xcb_get_property_reply(d.conn, cookies[i].cls, nullptr));
        PropertyReply name(xcb_get_property_reply(d.conn, cookies[i].name, nullptr));
        // The same test as when asking: without the atom no request was sent, so there is no reply
        // to wait for.
        PropertyReply net(netName ? xcb_get_property_reply(d.conn, cookies[i].netName, nullptr) : nullptr);
        Identity& id = out[i];
        if (cls && cls->type != XCB_ATOM_NONE) {
            // Set by the property's presence alone, even if its value is empty, since
            // findTopLevelWindows takes it as the mark of a client window.
            id.hasClass = true;
            // The value is two NUL-terminated strings: "a", NUL, "B", NUL splits into "a", "B" and
            // an empty rest, which is dropped.
            for (const QByteArray& part : propertyBytes(cls).split('\0'))
                if (!part.isEmpty())
                    id.classParts << QString::fromLatin1(part);
        }
        const QByteArray netBytes = propertyBytes(net);
        // _NET_WM_NAME wins whenever it exists, even when empty. WM_NAME is decoded by its
        // declared type, with Latin-1 for whatever is not UTF8_STRING.
        if (net && net->type != XCB_ATOM_NONE)
            id.title = QString::fromUtf8(netBytes);
        else if (name && name->type == utf8)
            id.title = QString::fromUtf8(propertyBytes(name));
        else
            id.title = QString::fromLatin1(propertyBytes(name));
    }
    return out;
}

// The keyboard: which key, with or without Shift, types a keysym.
class Keyboard {
public:
    explicit Keyboard(xcb_connection_t* c) : syms_(xcb_key_symbols_alloc(c))
    {
        const xcb_setup_t* setup = xcb_get_setup(c);
        min_ = setup->min_keycode;
        max_ = setup->max_keycode;
    }
    ~Keyboard() { xcb_key_symbols_free(syms_); }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // False when no key types it.
    bool find(xcb_keysym_t keysym, xcb_keycode_t& code, bool& shift) const
    {
        // The column is the outer loop, so a key that types the symbol without Shift is preferred
        // over any that needs it. Symbols found only in further columns count as not typable.
        for (int column = 0; column < 2; ++column)
            for (int kc = min_; kc <= max_; ++kc)
                if (xcb_key_symbols_get_keysym(syms_, xcb_keycode_t(kc), column) == keysym) {
                    code = xcb_keycode_t(kc);
                    shift = column == 1;
                    return true;
                }
        return false;
    }

private:
    xcb_key_symbols_t* syms_;
    // Kept as int: an 8-bit counter in find could never get past a max_ of 255.
    int min_ = 8;
    int max_ = 255;
};

constexpr xcb_keysym_t ReturnKeysym = 0xff0d;

// Gives 0 for control characters without a key of their own; the caller skips those.
xcb_keysym_t keysymOf(char32_t ch)
{
    if ((ch >= 0x20 && ch <= 0x7e) || (ch >= 0xa0 && ch <= 0xff))
        return xcb_keysym_t(ch); // Latin-1 keysyms are the characters' codes
    switch (ch) {
    case U'\r':
    case U'\n':
        return ReturnKeysym;
    case U'\t':
        return 0xff09;
    case U'\b':
        return 0xff08;
    default:
        // Other characters use the Unicode keysym range: U+20AC becomes 0x010020AC.
        return ch < 0x20 ? 0 : xcb_keysym_t(0x01000000u | ch);
    }
}

void sendKey(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_keycode_t code, bool shift)
{
    for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        // Press and release events have the same layout, so one struct serves for both.
        xcb_key_press_event_t ev{};
        ev.response_type = type;
        ev.detail = code;
        ev.time = XCB_CURRENT_TIME;
        ev.root = root;
        ev.event = window;
        ev.child = XCB_NONE;
        ev.event_x = ev.event_y = ev.root_x = ev.root_y = 1;
        // No Shift key event is sent; this state is all that tells the receiver Shift is down.
        ev.state = shift ? uint16_t(XCB_MOD_MASK_SHIFT) : uint16_t(0);
        ev.same_screen = 1;
        // No event mask: the event goes to the program that made the window, whatever it
        // selected; it is queued, the call does not wait for that program.
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    }
}

// Appends the windows below this one, each parent before its own children. A window that vanishes
// during the walk just adds nothing more.
void collectDescendants(const Display& d, xcb_window_t window, QList<WindowId>& out)
{
    std::vector<xcb_window_t> kids;
    if (!d.children(window, kids))
        return;
    for (xcb_window_t kid : kids) {
        out << kid;
        collectDescendants(d, kid, out);
    }
}

} // namespace

QList<WindowId> findTopLevelWindows(const QString& wmClass, const QString& title)
{
    QList<WindowId> found;
    Display d;
    if (!d)
        return found;
    // Client windows are the root's children, or lie a level or two below a window
    // manager's frames: look down until a window with WM_CLASS is met.
    std::vector<xcb_window_t> level;
    for (xcb_window_t root : d.roots()) {
        std::vector<xcb_window_t> kids;
        if (d.children(root, kids))
            level.insert(level.end(), kids.begin(), kids.end());
    }
    // Looks at the roots' children and at most two levels below them. Matches from a higher level
    // come first in the result.
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        const std::vector<Identity> ids = identities(d, level);
        std::vector<xcb_window_t> next;
        for (size_t i = 0; i < level.size(); ++i) {
            const Identity& id = ids[i];
            // A window with a class ends the descent on its branch, whether or not it matches.
            if (id.hasClass) {
                if (id.title == title && (wmClass.isEmpty() || id.classParts.contains(wmClass)))
                    found << level[i];
            } else {
                std::vector<xcb_window_t> kids;
                if (d.children(level[i], kids))
                    next.insert(next.end(), kids.begin(), kids.end());
            }
        }
        level.swap(next);
    }
    return found;
}

QList<WindowId> descendantsOf(WindowId window)
{
    QList<WindowId> out;
    Display d;
    if (d)
        collectDescendants(d, window, out);
    return out;
}

bool sendKeysToDescendants(WindowId window, const QString& text)
{
    Display d;
    if (!d)
        return false;
    std::vector<xcb_window_t> probe;
    xcb_window_t root = XCB_NONE;
    // Checks that the window still exists and learns its root, which the key events must name. The
    // list of children is not used.
    if (!d.children(window, probe, &root))
        return false;
    QList<WindowId> targets;
    collectDescendants(d, window, targets);

    Keyboard keyboard(d.conn);
    struct Key {
        xcb_keycode_t code;
        bool shift;
    };
    std::vector<Key> keys;
    for (char32_t ch : text.toUcs4()) {
        Key k{};
        // A character that no key types is left out and the rest is still sent.
        if (const xcb_keysym_t sym = keysymOf(ch); sym && keyboard.find(sym, k.code, k.shift))
            keys.push_back(k);
    }
    // Return always ends the text if the keyboard has it, so "hi" becomes h, i, Return: six events
    // per target.
    Key enter{};
    if (keyboard.find(ReturnKeysym, enter.code, enter.shift))
        keys.push_back({enter.code, false});

    // Each target gets the whole text before the next one gets any.
    for (WindowId target : targets)
        for (const Key& k : keys)
            sendKey(d.conn, root, target, k.code, k.shift);
    // One round trip, so the events are with the server before the connection closes.
    std::free(xcb_get_input_focus_reply(d.conn, xcb_get_input_focus(d.conn), nullptr));
    // True says the window was there, even if it had no descendants to send to; it does not say
    // that a program took the keys.
    return true;
}

} // namespace platform
