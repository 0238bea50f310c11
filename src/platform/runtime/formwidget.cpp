// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/formwidget.h"

#include "platform/runtime/assets.h"
#include "platform/system/pagememory.h"
#include "platform/runtime/registry.h"
#include "platform/system/windowtitle.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QWindowStateChangeEvent>
#include <QGuiApplication>
#include <QScreen>

namespace lumenaro {

FormWidget::FormWidget(Qt::WindowFlags flags, QSize clientSize)
    : PictureSurface(nullptr, flags)
    , m_clientSize(clientSize)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(applicationIcon());
    resize(clientSize);
    setBackground(palette().color(QPalette::Button));
}

void setPicture(Window &window, const Picture &picture)
{
    window.form()->setPicture(picture);
}

void FormWidget::setBackground(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

namespace {

// The first paint of a shown window writes all of its drawing memory; for a
// large window, back that memory in one go rather than page by page.
void backDrawingMemory(QWidget *window)
{
    QBackingStore *store = window->backingStore();
    if (!store || qint64(window->width()) * window->height() < 512 * 512)
        return;
    if (store->size() != window->size())
        store->resize(window->size());
    if (const auto *image = dynamic_cast<const QImage *>(store->paintDevice()); image && !image->isNull())
        backMemoryAtOnce(image->constBits(), size_t(image->sizeInBytes()));
}

} // namespace

void FormWidget::showAsDefined()
{
    if (isVisible())
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    switch (m_showState) {
    case WindowShowState::Maximized:
        // Cover the available area at once, also where no window manager
        // acts on the maximized state.
        if (screen)
            setGeometry(screen->availableGeometry());
        setWindowState(Qt::WindowMaximized);
        break;
    case WindowShowState::FullScreen:
        if (screen)
            setGeometry(screen->geometry());
        setWindowState(Qt::WindowFullScreen);
        break;
    case WindowShowState::Normal:
        if (m_placement == Placement::CentreScreen && screen) {
            QRect r(QPoint(), m_clientSize);
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
        break;
    }
    if (windowTitle().isEmpty()) {
        // A window defined without a caption has none on the screen either.
        winId();
        clearNativeWindowTitle(this);
    }
    show();
    backDrawingMemory(this);
}

void FormWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Restored from maximized: back to the client size of the definition.
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    if ((change->oldState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        resize(m_clientSize);
}

void FormWidget::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_closeRequest) {
        Handler request = m_closeRequest;
        raiseEvent(request);
    }
}

} // namespace lumenaro
