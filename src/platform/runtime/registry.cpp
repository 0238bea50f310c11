// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/registry.h"

#include "platform/runtime/events.h"
#include "platform/runtime/formwidget.h"

#include <QCoreApplication>
#include <QThread>


namespace lumenaro {

namespace {
WindowRegistry *currentRegistry = nullptr;
}

Window::Window() = default;

Window::~Window()
{
    delete m_form.data();
}

bool Window::isVisible() const
{
    return isLoaded() && m_form->isVisible();
}

FormWidget *Window::form()
{
    loadWindow(*this);
    return m_form;
}

FormWidget *Window::newForm(Qt::WindowFlags flags, QSize clientSize)
{
    m_building = std::make_unique<FormWidget>(flags, clientSize);
    return m_building.get();
}

namespace {

void unbindEvents(QWidget *form)
{
    if (auto *source = dynamic_cast<EventSource *>(form))
        source->unbindEvents();
    for (QObject *child : form->findChildren<QObject *>()) {
        if (auto *source = dynamic_cast<EventSource *>(child))
            source->unbindEvents();
    }
}

} // namespace

void loadWindow(Window &window)
{
    if (window.isLoaded())
        return;
    try {
        window.build();
    } catch (...) {
        window.m_building.reset();
        window.forgetControls();
        throw;
    }
    FormWidget *form = window.m_building.release(); // now held by m_form
    window.m_form = form;
    form->onCloseRequest([&window] { unloadWindow(window); });
    window.Form_Load();
}

void showWindow(Window &window)
{
    loadWindow(window);
    if (!window.isLoaded()) // Form_Load unloaded it again
        return;
    FormWidget *form = window.m_form;
    form->showAsDefined();
    form->raise();
    form->activateWindow();
    if (WindowRegistry *registry = WindowRegistry::current())
        registry->noteShown(window);
}

void unloadWindow(Window &window)
{
    if (!window.isLoaded())
        return;
    FormWidget *form = window.m_form;
    // No handler may run for controls that are going away, also while the
    // window hides (a text box losing the focus).
    unbindEvents(form);
    window.forgetControls();
    window.m_form.clear();
    // The window's own code may still be on the stack: hide it now and let
    // the event loop destroy it.
    form->detach();
    form->hide();
    form->deleteLater();
    if (WindowRegistry *registry = WindowRegistry::current())
        registry->noteUnloaded(window);
}

WindowRegistry::WindowRegistry()
    : m_previous(currentRegistry)
{
    currentRegistry = this;
}

WindowRegistry::~WindowRegistry()
{
    m_instances.clear();
    currentRegistry = m_previous;
}

WindowRegistry *WindowRegistry::current()
{
    return currentRegistry;
}

bool WindowRegistry::anyWindowLoaded() const
{
    return loadedWindowCount() > 0;
}

void WindowRegistry::unloadEveryWindow()
{
    for (const auto &[kind, window] : m_instances) {
        if (window->isLoaded())
            unloadWindow(*window);
    }
}

int WindowRegistry::loadedWindowCount() const
{
    int n = 0;
    for (const auto &[kind, window] : m_instances)
        n += window->isLoaded() ? 1 : 0;
    return n;
}

void WindowRegistry::start(const std::function<void()> &startup)
{
    m_ended = false;
    raiseEvent(startup);
    m_running = true;
    endIfNoWindowLoaded();
}

void WindowRegistry::noteShown(Window &window)
{
    std::erase(m_shownOrder, &window);
    m_shownOrder.push_back(&window);
}

void WindowRegistry::noteUnloaded(Window &window)
{
    const bool wasLast = !m_shownOrder.empty() && m_shownOrder.back() == &window;
    std::erase(m_shownOrder, &window);
    if (!wasLast)
        return;
    for (auto it = m_shownOrder.rbegin(); it != m_shownOrder.rend(); ++it) {
        if ((*it)->isVisible()) {
            FormWidget *form = (*it)->form();
            form->raise();
            form->activateWindow();
            return;
        }
    }
}

void WindowRegistry::endIfNoWindowLoaded()
{
    if (!m_running || m_ended || anyWindowLoaded())
        return;
    m_ended = true;
    m_running = false;
    // Only a running event loop is left: exit() outside one would make every
    // later loop (a message box's) return at once. An end before the loop
    // starts is read from hasEnded() by whoever would start it.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

} // namespace lumenaro
