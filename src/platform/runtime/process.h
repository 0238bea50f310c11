// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace lumenaro {

// Window styles a started program is asked to take.
namespace WindowStyle {
constexpr int Maximized = 3;
}

struct ProcessRequest
{
    QString program;
    QStringList arguments; // each passed as one argument, never through a shell
    int windowStyle = WindowStyle::Maximized;
    // Whether the program's exit status tells if it did its work, as an
    // opener's does (xdg-open exits non-zero when it finds nothing to open
    // the file with). Where it means nothing (explorer.exe), only a program
    // that cannot be started is a failure.
    bool exitStatusCounts = false;
};

// Starts a program as its own process and returns at once, without waiting
// for it. A program that cannot be started raises the launch error,
// Err::FileNotFound. When the request's exit status counts, a program that
// ends with a non-zero status or by a signal raises the same error later, at
// the dispatch boundary (raiseOutsideHandlers, events.h), which reports it as
// any other untrapped failure. A program that is still running when this
// one ends goes on running.
void startProcess(const ProcessRequest &request);

// Replaces the launcher, for tests: it returns whether the program started.
// An empty function restores the real one.
using ProcessLauncher = std::function<bool(const ProcessRequest &)>;
void setProcessLauncher(ProcessLauncher launcher);

// From now on a request from outside to end the program (SIGTERM, Ctrl+C in
// its terminal) ends it as closing its last window does, at the next turn
// of the event loop; while a message box waits for its answer, the program
// ends with it, its windows as they are.
void endOnRequestFromOutside();

} // namespace lumenaro
