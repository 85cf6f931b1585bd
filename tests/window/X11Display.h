#pragma once
#include <QByteArray>
#include <QMargins>

#include <vector>

#include <xcb/xcb.h>

// What a window manager tells its clients about frames, done by hand on a display that has
// none: the root window's _NET_SUPPORTED lists _NET_FRAME_EXTENTS (read by Qt when it
// connects), and a window gets a _NET_FRAME_EXTENTS property (left, right, top, bottom).
namespace x11test {

inline xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

// Waits until the server has handled every request sent so far.
inline void sync(xcb_connection_t* c) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

inline xcb_window_t rootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The 32-bit values of a window's property (window ids, atoms, cardinals); empty when unset.
inline std::vector<uint32_t> property32(xcb_connection_t* c, xcb_window_t window, const char* name)
{
    std::vector<uint32_t> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return values;
}

// The top-level windows from the bottom of the stack to its top.
inline std::vector<xcb_window_t> stackingOrder(xcb_connection_t* c)
{
    std::vector<xcb_window_t> windows;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, rootOf(c)), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        windows.assign(children, children + xcb_query_tree_children_length(tree));
    }
    free(tree);
    return windows;
}

// Adds _NET_FRAME_EXTENTS to the root window's _NET_SUPPORTED for as long as it lives. It
// keeps its own connection open meanwhile: a display whose last client leaves resets and
// forgets the root window's properties. Removes the property again at the end when it was
// not there before.
class FrameExtentsAnnouncement {
public:
    explicit FrameExtentsAnnouncement(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(c_))
            return;
        const xcb_atom_t supported = atom(c_, "_NET_SUPPORTED");
        xcb_get_property_reply_t* before =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, rootOf(c_), supported, XCB_ATOM_ATOM, 0, 0), nullptr);
        created_ = !before || before->type == XCB_ATOM_NONE;
        free(before);
        const xcb_atom_t extents = atom(c_, "_NET_FRAME_EXTENTS");
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, rootOf(c_), supported, XCB_ATOM_ATOM, 32, 1, &extents);
        sync(c_);
    }
    ~FrameExtentsAnnouncement()
    {
        if (!xcb_connection_has_error(c_) && created_) {
            xcb_delete_property(c_, rootOf(c_), atom(c_, "_NET_SUPPORTED"));
            sync(c_);
        }
        xcb_disconnect(c_);
    }
    FrameExtentsAnnouncement(const FrameExtentsAnnouncement&) = delete;
    FrameExtentsAnnouncement& operator=(const FrameExtentsAnnouncement&) = delete;

private:
    xcb_connection_t* c_;
    bool created_ = false;
};

// Frames a mapped window as a window manager does: the frame keeps the place the window
// asked for, so the window itself moves right and down by the frame's left and top edge,
// and the window's _NET_FRAME_EXTENTS (left, right, top, bottom) tell it the frame's size.
inline void frameWindow(const QByteArray& display, xcb_window_t window, const QMargins& frame)
{
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (!xcb_connection_has_error(c)) {
        const uint32_t extents[4] = {uint32_t(frame.left()), uint32_t(frame.right()), uint32_t(frame.top()),
                                     uint32_t(frame.bottom())};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                            extents);
        xcb_get_geometry_reply_t* at = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        if (at) {
            const int32_t place[2] = {at->x + frame.left(), at->y + frame.top()};
            xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
            free(at);
        }
        sync(c);
    }
    xcb_disconnect(c);
}

} // namespace x11test
