// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/windowtitle.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(LUMENARO_WITH_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define LUMENARO_HAVE_XCB 1
#endif

namespace lumenaro {

#ifdef LUMENARO_HAVE_XCB
namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// The window a window names in one of its window-valued properties; 0 when
// it names none.
xcb_window_t windowProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t result = 0;
    if (reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= 4)
        result = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    free(reply);
    return result;
}

// Whether a window manager runs on the X server and takes the maximized
// states: the root names the manager's check window, that window names
// itself (so it is not left over from a manager gone), and the manager lists
// both maximized states among those it supports.
bool x11ManagerMaximizes(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return false;
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t manager = windowProperty(connection, root, check);
    if (manager == 0 || windowProperty(connection, manager, check) != manager)
        return false;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, root, atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr);
    bool vertical = false, horizontal = false;
    if (reply && reply->type == XCB_ATOM_ATOM) {
        const xcb_atom_t maxVert = atom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
        const xcb_atom_t maxHorz = atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i) {
            vertical = vertical || atoms[i] == maxVert;
            horizontal = horizontal || atoms[i] == maxHorz;
        }
    }
    free(reply);
    return vertical && horizontal;
}

} // namespace
#endif

void clearNativeWindowTitle(QWidget *window)
{
#ifdef LUMENARO_HAVE_XCB
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window->isWindow())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t netName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, "");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}

bool windowSystemMaximizes()
{
    // A Wayland compositor may leave a window at its own size in the
    // maximized state (a tiling one floating it does), and the program cannot
    // ask which it does: there the program sizes the window too.
#ifdef LUMENARO_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        return connection && x11ManagerMaximizes(connection);
    }
#endif
    return false;
}

} // namespace lumenaro
