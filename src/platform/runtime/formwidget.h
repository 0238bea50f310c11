// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/picturesurface.h"

namespace lumenaro {

// How a window places itself when it is shown.
enum class Placement {
    CentreScreen,   // centred on the screen (windows without an owner)
    SystemDefault,  // wherever the window system puts a new window
};

enum class WindowShowState { Normal, Maximized, FullScreen };

// The top-level widget of a loaded window: its frame, background, picture
// (drawn at its own size from the top-left corner), its click event and the
// KeyDown event of the keys that no control of it takes.
class FormWidget : public PictureSurface
{
    Q_OBJECT

public:
    FormWidget(Qt::WindowFlags flags, QSize clientSize);

    void setPlacement(Placement placement) { m_placement = placement; }
    void setShowState(WindowShowState state) { m_showState = state; }
    void setBackground(const QColor &colour);

    // Closing through the frame (close box, window menu, Alt+F4) unloads the
    // window through the registry.
    void onCloseRequest(Handler handler) { m_closeRequest = std::move(handler); }
    void detach() { m_closeRequest = nullptr; }

    void showAsDefined();

    KeyEvent KeyDown;
    void unbindEvents() override
    {
        PictureSurface::unbindEvents();
        KeyDown.unbind();
    }

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Handler m_closeRequest;
    Placement m_placement = Placement::CentreScreen;
    WindowShowState m_showState = WindowShowState::Normal;
    QSize m_clientSize;
    // The window covers the screen because the program sized it so, not the
    // window manager.
    bool m_sizedBySelf = false;
};

// The key code of a key event (events.h); 0 for a key without one.
int keyCodeOf(const QKeyEvent &event);

} // namespace lumenaro
