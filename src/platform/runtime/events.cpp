// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/events.h"

#include "platform/runtime/messagebox.h"
#include "platform/runtime/registry.h"
#include "platform/errors/runtimeerror.h"

#include <QApplication>
#include <QList>

#include <new>
#include <utility>

namespace lumenaro {

namespace {
int handlerDepth = 0;
QList<Handler> waitingHandlers; // raised while a handler ran
QList<Handler> idleHandlers; // waiting for every handler and box to be done
int nestedLoops = 0; // event loops of their own running inside handlers

// A message box waits for its answer (one shown to the person: a modal
// window is up).
bool boxWaiting()
{
    return QApplication::activeModalWidget() != nullptr;
}

void reportUntrapped(int number, const QString &description)
{
    messageBox(QStringLiteral("Error %1: %2").arg(number).arg(description), MsgBox::Exclamation);
}
} // namespace

NestedEventLoop::NestedEventLoop()
    : m_savedDepth(std::exchange(handlerDepth, 0))
{
    ++nestedLoops;
}

NestedEventLoop::~NestedEventLoop()
{
    --nestedLoops;
    handlerDepth = m_savedDepth;
}

bool handlerRunning()
{
    return handlerDepth > 0 || nestedLoops > 0;
}

int armErrorTrap(const Handler &normalPath)
{
    try {
        normalPath();
    } catch (const RuntimeError &e) {
        return e.errorNumber();
    } catch (const std::bad_alloc &) {
        return Err::OutOfMemory;
    }
    return 0;
}

namespace {
// Counts a handler in for as long as it runs, however it leaves.
struct HandlerScope
{
    HandlerScope() { ++handlerDepth; }
    ~HandlerScope() { --handlerDepth; }
    HandlerScope(const HandlerScope &) = delete;
    HandlerScope &operator=(const HandlerScope &) = delete;
};
} // namespace

void raiseEvent(const Handler &handler)
{
    if (handlerDepth > 0) {
        // Nested: a running handler set a value. Let failures reach its trap.
        const HandlerScope scope;
        handler();
        return;
    }

    {
        const HandlerScope scope;
        try {
            handler();
        } catch (const RuntimeError &e) {
            reportUntrapped(e.errorNumber(), e.description());
        } catch (const std::bad_alloc &) {
            reportUntrapped(Err::OutOfMemory, errorDescription(Err::OutOfMemory));
        } catch (const std::exception &e) {
            reportUntrapped(Err::FileAccess, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            reportUntrapped(Err::FileAccess, errorDescription(Err::FileAccess));
        }
    }

    // Those raised meanwhile from outside, each one as an outermost handler.
    if (!waitingHandlers.isEmpty()) {
        const Handler next = waitingHandlers.takeFirst();
        raiseEvent(next);
        return;
    }

    if (!idleHandlers.isEmpty() && !boxWaiting()) {
        const Handler next = idleHandlers.takeFirst();
        raiseEvent(next);
        return;
    }

    // Back at the event loop: the program ends when no window is loaded.
    // Inside a nested loop the handler that runs it is still on its way.
    if (nestedLoops > 0)
        return;
    if (WindowRegistry *registry = WindowRegistry::current())
        registry->endIfNoWindowLoaded();
}

void raiseOutsideHandlers(Handler handler)
{
    if (handlerDepth > 0) {
        waitingHandlers.append(std::move(handler));
        return;
    }
    raiseEvent(handler);
}

void raiseWhenIdle(Handler handler)
{
    if (handlerDepth > 0 || boxWaiting()) {
        idleHandlers.append(std::move(handler));
        return;
    }
    raiseEvent(handler);
}

} // namespace lumenaro
