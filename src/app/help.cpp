// SPDX-License-Identifier: GPL-3.0-or-later
#include "help.h"

#include "platform/runtime/assets.h"

#include <QDir>

namespace lumenaro {

ProcessRequest helpCommand()
{
#ifdef Q_OS_WIN
    // The desktop's browser, through the shell: the Windows folder's own
    // explorer.exe opens the page with the program chosen for web pages. Its
    // full path, so that no explorer.exe in another folder runs in its place.
    const QString windows = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
    // Its exit status means nothing: only a start that fails is a failure.
    return {windows + QStringLiteral("\\explorer.exe"), {QDir::toNativeSeparators(helpPagePath())},
            WindowStyle::Maximized, false};
#else
    // xdg-open exits non-zero when nothing on the desktop opens web pages.
    return {QStringLiteral("xdg-open"), {helpPagePath()}, WindowStyle::Maximized, true};
#endif
}

} // namespace lumenaro
