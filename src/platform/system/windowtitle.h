// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace lumenaro {

// Gives a top-level window the empty title on the window system. Qt never
// lets a title be empty: it puts the application's name in its place. Call
// it once the native window exists; a later title set through Qt replaces it.
void clearNativeWindowTitle(QWidget *window);

} // namespace lumenaro
