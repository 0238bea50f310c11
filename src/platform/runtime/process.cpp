// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/process.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace lumenaro {

namespace {
ProcessLauncher &launcher()
{
    static ProcessLauncher l;
    return l;
}

bool startDetached(const ProcessRequest &request)
{
    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    const int style = request.windowStyle;
    process.setCreateProcessArgumentsModifier([style](QProcess::CreateProcessArguments *args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = style == WindowStyle::Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    });
#endif
    return process.startDetached();
}
} // namespace

bool startProcess(const ProcessRequest &request)
{
    if (launcher())
        return launcher()(request);
    return startDetached(request);
}

void setProcessLauncher(ProcessLauncher l)
{
    launcher() = std::move(l);
}

} // namespace lumenaro
