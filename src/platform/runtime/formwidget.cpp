// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/formwidget.h"

#include "platform/runtime/accessibility.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/windowtitle.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindowStateChangeEvent>
#include <QGuiApplication>
#include <QScreen>

namespace lumenaro {

namespace {

// A window is read as a window (a frame) or, when defined as a dialog, as a
// dialog; its name is its caption, or the accessible name of a window without
// one. Decorative panels are not among its children.
class FormInterface : public AccessibleContainer
{
public:
    explicit FormInterface(FormWidget *form)
        : AccessibleContainer(form, form->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window)
    {
    }
};

} // namespace

FormWidget::FormWidget(Qt::WindowFlags flags, QSize clientSize)
    : PictureSurface(nullptr, flags)
    , m_clientSize(clientSize)
{
    provideAccessibleInterface<FormWidget, FormInterface>();
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(applicationIcon());
    resize(clientSize);
    setBackground(palette().color(QPalette::Button));
}

void FormWidget::setBackground(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void FormWidget::showAsDefined()
{
    if (isVisible())
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    // Where nothing else acts on the maximized and full-screen states, the
    // program sizes the window for them, and back on a restore.
    m_sizedBySelf = m_showState != WindowShowState::Normal && !windowSystemMaximizes();
    switch (m_showState) {
    case WindowShowState::Maximized:
        if (!m_sizedBySelf) {
            // The window manager covers the available area before it maps
            // the window, and restores it to the size it was given here: the
            // client area of the definition. Sizing it here as well would
            // fight the manager over the window's size while it maximizes.
            resize(m_clientSize);
        } else if (screen) {
            // Cover the available area at once.
            setGeometry(screen->availableGeometry());
        }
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
    // The focus is marked from the start, not only once Tab has been used
    // (showing a window clears this).
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void FormWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_sizedBySelf)
        return;
    // Restored from maximized by the program itself, where no window manager
    // does it: back to the client size of the definition.
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    if ((change->oldState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        resize(m_clientSize);
}

int keyCodeOf(const QKeyEvent &event)
{
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key; // Qt numbers them by their character too
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return KeyCode::F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return KeyCode::Backspace;
    case Qt::Key_Tab: return KeyCode::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return KeyCode::Return;
    case Qt::Key_Escape: return KeyCode::Escape;
    case Qt::Key_Space: return KeyCode::Space;
    case Qt::Key_PageUp: return KeyCode::PageUp;
    case Qt::Key_PageDown: return KeyCode::PageDown;
    case Qt::Key_End: return KeyCode::End;
    case Qt::Key_Home: return KeyCode::Home;
    case Qt::Key_Left: return KeyCode::Left;
    case Qt::Key_Up: return KeyCode::Up;
    case Qt::Key_Right: return KeyCode::Right;
    case Qt::Key_Down: return KeyCode::Down;
    case Qt::Key_Delete: return KeyCode::Delete;
    default: return 0;
    }
}

void FormWidget::keyPressEvent(QKeyEvent *event)
{
    const int keyCode = keyCodeOf(*event);
    if (keyCode == 0 || !KeyDown.isBound()) {
        PictureSurface::keyPressEvent(event);
        return;
    }
    event->accept();
    KeyDown.raise(keyCode);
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
