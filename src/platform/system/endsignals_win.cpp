// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/endsignals.h"

namespace lumenaro::native {

// A Windows program with windows is asked to end through them (WM_CLOSE,
// WM_ENDSESSION), which the window system hands to Qt.
int catchEndRequests()
{
    return -1;
}

void drainEndRequests(int)
{
}

} // namespace lumenaro::native
