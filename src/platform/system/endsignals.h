// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Asking the program to end from outside it: SIGTERM (a session ending, a
// `kill`) and SIGINT (Ctrl+C in its terminal). No Qt here.

namespace lumenaro::native {

// From now on those requests are not the system's to act on: each writes a
// byte to the returned descriptor, which becomes readable, for the event
// loop to notice and end the program its own way. -1 where there is no
// such descriptor (Windows, where the window system closes the windows).
int catchEndRequests();

// Takes the bytes the requests wrote, so that the descriptor waits again.
void drainEndRequests(int descriptor);

} // namespace lumenaro::native
