// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>

namespace lumenaro {

// The largest region any window can show: the size of the largest screen,
// 1920x1080 while there is none. A window that shows a picture at its own
// size asks the loader for this much of it.
QSize pictureRegionLimit();

} // namespace lumenaro
