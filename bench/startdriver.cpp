// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start, as main.cpp runs it, ending as soon as the main
// menu is on the screen: the figure is the whole process, from exec to exit.
#include "app/program.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// The main menu on the screen, found as a person finds it: by its caption.
bool menuShown()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow *window) {
        return window->title() == QStringLiteral("Menu Principal") && window->isExposed();
    });
}

// Installed when the application object is made, before the start runs: a
// zero timer that quits once the main menu shows.
void watchForMenu()
{
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (menuShown()) {
            poll->stop();
            QCoreApplication::quit();
        }
    });
    poll->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForMenu)

int main(int argc, char *argv[])
{
    return lumenaro::runProgram(argc, argv);
}
