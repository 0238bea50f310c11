// SPDX-License-Identifier: GPL-3.0-or-later
#include "help.h"

#include "platform/runtime/assets.h"

namespace lumenaro {

ProcessRequest helpCommand()
{
#ifdef Q_OS_WIN
    // The browser's path holds blanks: passed as the program itself, never
    // through a command line that a "c:\Archivos.exe" could take over.
    return {QStringLiteral("c:\\Archivos de programa\\Internet Explorer\\Iexplore.exe"),
            {QStringLiteral("c:\\lumenaro\\ayuda\\ayuda.html")},
            WindowStyle::Maximized};
#else
    return {QStringLiteral("xdg-open"), {helpPagePath()}, WindowStyle::Maximized};
#endif
}

} // namespace lumenaro
