// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start, as main.cpp runs it, ending as soon as the main
// menu is on the screen: the figure is the whole process, from exec to exit.
#include "app/form2.h"
#include "app/program.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/registry.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

namespace {

bool menuShown()
{
    lumenaro::WindowRegistry *registry = lumenaro::WindowRegistry::current();
    if (!registry || !registry->isCreated<lumenaro::Form2>())
        return false;
    lumenaro::Form2 &menu = lumenaro::windowInstance<lumenaro::Form2>();
    if (!menu.isVisible())
        return false;
    const QWindow *window = menu.form()->windowHandle();
    return window && window->isExposed();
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
