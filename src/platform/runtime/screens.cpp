// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumenaro {

QSize pictureRegionLimit()
{
    QSize largest;
    // Only a GUI application has screens; otherwise largest stays empty and the fallback below is
    // returned.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        // Width and height grow separately: screens of 1920x1200 and 2560x1080 give 2560x1200.
        for (const QScreen *screen : screens)
            largest = largest.expandedTo(screen->geometry().size());
    }
    if (largest.width() <= 0 || largest.height() <= 0)
        return {1920, 1080};
    return largest;
}

} // namespace lumenaro
