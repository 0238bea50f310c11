// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace lumenaro {

class FormWidget;

// One window kind's single instance. The instance lives as long as the
// program; its window and controls exist only while it is loaded. Member
// variables of a subclass are the window's form-level variables: they keep
// their values through unload and load.
class Window
{
public:
    Window();
    virtual ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    bool isLoaded() const { return !m_form.isNull(); }
    bool isVisible() const;

    // The window; reading it loads the window first, as any property does.
    FormWidget *form();

protected:
    // Builds the window and its controls, hidden, from the window's definition.
    // The window is made with newForm(), which holds it until the build is
    // complete: a build that fails leaves nothing behind. The window
    // returned is that one.
    virtual FormWidget *build() = 0;
    FormWidget *newForm(Qt::WindowFlags flags, QSize clientSize);
    // The load handler; most windows have none.
    virtual void Form_Load() {}
    // The controls are about to be destroyed: forget them.
    virtual void forgetControls() {}

private:
    friend void loadWindow(Window &);
    friend void showWindow(Window &);
    friend void unloadWindow(Window &);

    QPointer<FormWidget> m_form;
    std::unique_ptr<FormWidget> m_building;
};

void loadWindow(Window &window);
void showWindow(Window &window);
void unloadWindow(Window &window);

// Holds the instances of the window kinds and decides when the program ends.
class WindowRegistry
{
public:
    WindowRegistry();
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry &) = delete;
    WindowRegistry &operator=(const WindowRegistry &) = delete;

    // The registry of the running program (the most recently created one).
    static WindowRegistry *current();

    template<class Kind>
    Kind &instance()
    {
        auto &slot = m_instances[std::type_index(typeid(Kind))];
        if (!slot)
            slot = std::make_unique<Kind>();
        return static_cast<Kind &>(*slot);
    }

    // Ways from a window to a kind whose code lies in a room above it. A way
    // is a type of the window that takes it; the start says where each one
    // leads, so a misspelt way or kind does not compile.
    template<class Way, class Kind>
    void setWay()
    {
        m_ways[std::type_index(typeid(Way))] = [](WindowRegistry &registry) -> Window & {
            return registry.instance<Kind>();
        };
    }
    // The instance the way leads to. Throws std::logic_error when the start
    // set no window for it.
    template<class Way>
    Window &windowAlong()
    {
        const auto way = m_ways.find(std::type_index(typeid(Way)));
        if (way == m_ways.end())
            throw std::logic_error(std::string("the start set no window for ") + typeid(Way).name());
        return way->second(*this);
    }

    bool anyWindowLoaded() const;
    int loadedWindowCount() const;

    // Runs the start (loading the startup window), then watches for the end.
    void start(const std::function<void()> &startup);
    bool hasEnded() const { return m_ended; }

    // Called when a handler has returned to the event loop.
    void endIfNoWindowLoaded();

    // Unloads every loaded window, the last shown first; the program then
    // ends as it does when its last window goes.
    void unloadEveryWindow();

    // The windows in the order they were last shown. When the window shown
    // last is unloaded, the one shown before it that is still visible takes
    // the keyboard, as a window manager would give it back.
    void noteShown(Window &window);
    void noteUnloaded(Window &window);

private:
    std::map<std::type_index, std::unique_ptr<Window>> m_instances;
    std::map<std::type_index, Window &(*)(WindowRegistry &)> m_ways;
    std::vector<Window *> m_shownOrder; // most recently shown last
    bool m_running = false;
    bool m_ended = false;
    WindowRegistry *m_previous = nullptr;
};

template<class Kind>
Kind &windowInstance()
{
    return WindowRegistry::current()->instance<Kind>();
}
// The window a way leads to (WindowRegistry::setWay()).
template<class Way>
Window &windowAlong()
{
    return WindowRegistry::current()->windowAlong<Way>();
}
template<class Kind>
void loadWindow() { loadWindow(windowInstance<Kind>()); }
template<class Kind>
void showWindow() { showWindow(windowInstance<Kind>()); }
template<class Kind>
void unloadWindow() { unloadWindow(windowInstance<Kind>()); }

} // namespace lumenaro
