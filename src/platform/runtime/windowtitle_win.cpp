// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/windowtitle.h"

#include <QWidget>

#include <windows.h>

namespace lumenaro {

void clearNativeWindowTitle(QWidget *window)
{
    // Only top-level windows carry a title; winId() makes the native window if it does not exist
    // yet.
    if (window->isWindow())
        SetWindowTextW(reinterpret_cast<HWND>(window->winId()), L"");
}

bool windowSystemMaximizes()
{
    // The Windows desktop always maximizes.
    return true;
}

} // namespace lumenaro
