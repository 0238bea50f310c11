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

} // namespace lumenaro
