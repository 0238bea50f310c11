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
};

// Starts a program as its own process and returns at once, without waiting.
// The result says whether it could be started; callers may ignore it.
bool startProcess(const ProcessRequest &request);

// Replaces the launcher, for tests. An empty function restores the real one.
using ProcessLauncher = std::function<bool(const ProcessRequest &)>;
void setProcessLauncher(ProcessLauncher launcher);

} // namespace lumenaro
