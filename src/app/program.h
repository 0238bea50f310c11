// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace lumenaro {

// The entry point: answers --help and --version (commandline.h) without a
// display; otherwise hands the project record to the runtime, which loads
// the startup window, and returns when the program has ended.
int runProgram(int argc, char *argv[]);

// What the program sets on the application before any window: names,
// locale, fonts, and that windows, not Qt, decide when it ends.
void applyProjectRecord();

// The start without the event loop: makes the windows that others open by
// name known to the registry, then loads the startup window, whose load
// handler brings up the main menu.
void startProgram();

} // namespace lumenaro
