// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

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

// For what no control raises, such as the end of a program the runtime
// started: runs `handler` as an outermost one, at the dispatch boundary. At
// once when no handler runs; else when the running one has returned, so that
// its failure never reaches the trap of a handler it has nothing to do with.
void raiseOutsideHandlers(Handler handler);

// For what a worker thread brings back (a picture that has loaded): runs
// `handler` as an outermost one once no handler runs and no message box
// waits for its answer, so that what it shows comes after the question
// already asked, never over it.
void raiseWhenIdle(Handler handler);

// Held for as long as an event loop of its own runs inside a handler (a
// message box's): a handler run from that loop is outermost again, so the
// dispatch boundary reports its failure rather than letting it unwind into
// the loop. The end-of-program rule waits until the handler that runs the
// loop has returned.
class NestedEventLoop
{
public:
    NestedEventLoop();
    ~NestedEventLoop();

private:
    Q_DISABLE_COPY(NestedEventLoop)
    int m_savedDepth;
};

// A handler is on its way (a message box it shows included).
bool handlerRunning();

// A handler's error trap. Runs the handler's normal path; a failing
// operation skips the rest of it. Returns the error number to test at the
// recovery point: 0 when nothing failed.
int armErrorTrap(const Handler &normalPath);

// A control's event: what the window binds to it, with the values the event
// carries (none for most; the key code for KeyDown). Unbound events do
// nothing.
template<typename... Values>
class BasicEvent
{
public:
    using EventHandler = std::function<void(Values...)>;
    void bind(EventHandler handler) { m_handler = std::move(handler); }
    void unbind() { m_handler = nullptr; }
    bool isBound() const { return bool(m_handler); }
    void raise(Values... values) const
    {
        if (!m_handler)
            return;
        // A copy: the handler may unload its window, which unbinds this
        // event while the handler still runs.
        const EventHandler handler = m_handler;
        raiseEvent([&handler, &values...] { handler(values...); });
    }

private:
    EventHandler m_handler;
};

using Event = BasicEvent<>;
using KeyEvent = BasicEvent<int>; // the key code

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
