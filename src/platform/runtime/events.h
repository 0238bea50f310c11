// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace lumenaro {

using Handler = std::function<void()>;

// Every event handler is entered through here. The outermost call is the
// dispatch boundary: a failure that no handler trapped is reported in a
// message box and the program goes on. Nested calls (an event raised by a
// value that a running handler sets) run the handler directly, so a failure
// in it reaches the trap of the handler that set the value.
//
// When the outermost handler has returned, the end-of-program rule is applied
// (see registry.h).
void raiseEvent(const Handler &handler);

// True while a handler runs.
bool insideHandler();

// A handler's error trap. Runs the handler's normal path; a failing
// operation skips the rest of it. Returns the error number to test at the
// recovery point: 0 when nothing failed.
int armErrorTrap(const Handler &normalPath);

// A control's event: what the window binds to it. Unbound events do nothing.
class Event
{
public:
    void bind(Handler handler) { m_handler = std::move(handler); }
    void unbind() { m_handler = nullptr; }
    void raise() const
    {
        if (m_handler)
            raiseEvent(m_handler);
    }

private:
    Handler m_handler;
};

// The key codes that KeyDown carries, numbered as the Windows virtual keys:
// letters are their capital's character code, digits theirs.
namespace KeyCode {
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Return = 13;
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int PageUp = 33;
constexpr int PageDown = 34;
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Delete = 46;
constexpr int F1 = 112; // to F12 = 123
}

// A key event: its handler receives the key code.
class KeyEvent
{
public:
    using KeyHandler = std::function<void(int keyCode)>;
    void bind(KeyHandler handler) { m_handler = std::move(handler); }
    void unbind() { m_handler = nullptr; }
    bool isBound() const { return bool(m_handler); }
    void raise(int keyCode) const
    {
        if (!m_handler)
            return;
        // A copy: the handler may unload its window and unbind this event.
        const KeyHandler handler = m_handler;
        raiseEvent([&handler, keyCode] { handler(keyCode); });
    }

private:
    KeyHandler m_handler;
};

// A control that raises events. Unloading a window unbinds the events of
// all its controls before any of them goes away, so no handler runs against
// a window that is no longer loaded.
class EventSource
{
public:
    virtual ~EventSource() = default;
    virtual void unbindEvents() = 0;
};

} // namespace lumenaro
