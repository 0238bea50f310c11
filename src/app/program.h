// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace lumenaro {

// The entry point: answers --help and --version (commandline.h) without a
// display; otherwise hands the project record to the runtime, which loads
// the startup window, opens the picture the command line names, if any
// (startProgram()), and returns when the program has ended.
int runProgram(int argc, char *argv[]);

// What the program sets on the application before any window: names,
// locale, fonts, and that windows, not Qt, decide when it ends.
void applyProjectRecord();

// The start without the event loop: tells the registry where the ways
// between windows lead, then loads the startup window, whose load handler
// brings up the main menu. A picture given (a path as filenames.h makes
// them, relative to the current folder or absolute) is then opened as a
// person would: "Inicial Secion", its drive, its folder and a click on its
// name in the file list, each at the dispatch boundary. A name the file
// list does not show is left unselected, and a folder that does not exist
// leaves the browser where it opened.
void startProgram(const QString &picture = QString());

} // namespace lumenaro
