// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/process.h"

#include "platform/runtime/events.h"
#include "platform/runtime/registry.h"
#include "platform/errors/runtimeerror.h"
#include "platform/system/endsignals.h"
#include "platform/system/nativesystem.h"

#include <QApplication>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>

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

void prepare(QProcess &process, const ProcessRequest &request)
{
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
}

bool startDetached(const ProcessRequest &request)
{
    QProcess process;
    prepare(process, request);
    return process.startDetached();
}

// The started programs whose end is awaited, each deleted once its program
// has ended. Never deleted before, not even when this program ends: a
// QProcess that goes away ends its program, and an opener that waits for the
// browser it started (xdg-open without a desktop environment does) would
// take the browser with it. Held here so that those still running at the
// end are reachable memory, not leaks.
QSet<QProcess *> &awaited()
{
    static auto *processes = new QSet<QProcess *>;
    return *processes;
}

// Starts the program as a child, to learn how it ends, without waiting for
// that: its finished signal comes through the event loop. Only the start
// itself, fork and exec, is waited for.
bool startAwaitingExit(const ProcessRequest &request)
{
    auto *process = new QProcess;
    prepare(*process, request);
    // Its messages go where this program's go, and nothing is left to read
    // from it when this program ends first.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
#ifdef Q_OS_UNIX
    process->setChildProcessModifier([] { native::leaveParentSession(); });
#endif
    QObject::connect(process, &QProcess::finished, process, [process](int exitCode, QProcess::ExitStatus status) {
        awaited().remove(process);
        process->deleteLater();
        if (status != QProcess::NormalExit || exitCode != 0)
            raiseOutsideHandlers([] { raiseError(Err::FileNotFound); });
    });
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    awaited().insert(process);
    return true;
}
} // namespace

void startProcess(const ProcessRequest &request)
{
    bool started = false;
    if (launcher())
        started = launcher()(request);
    else
        started = request.exitStatusCounts ? startAwaitingExit(request) : startDetached(request);
    if (!started)
        raiseError(Err::FileNotFound);
}

void setProcessLauncher(ProcessLauncher l)
{
    launcher() = std::move(l);
}

void endOnRequestFromOutside()
{
    const int requests = native::catchEndRequests();
    if (requests < 0)
        return;
    auto *notifier = new QSocketNotifier(qintptr(requests), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [requests] {
        native::drainEndRequests(requests);
        if (QApplication::activeModalWidget() == nullptr) {
            raiseOutsideHandlers([] {
                if (WindowRegistry *registry = WindowRegistry::current())
                    registry->unloadEveryWindow();
            });
        }
        // Every event loop ends, a message box's too.
        QCoreApplication::exit(0);
    });
}

} // namespace lumenaro
