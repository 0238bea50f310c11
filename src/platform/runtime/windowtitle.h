// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace lumenaro {

// A window whose caption is empty has no title on the window system either.
// Qt never sends an empty title: it puts the application's name in its
// place, or the program's file name when the application has no name. Two
// pieces keep the title empty:
//
// - On Wayland, where no public call can give the compositor a title of our
//   own, the application has no name at all (the compositor knows it by its
//   desktop entry, QGuiApplication::desktopFileName()). For that, QApplication
//   is made with the arguments below, whose program name is empty.
// - On X11 and Windows, where the application keeps its name (X11 gives it as
//   the window class the desktop entry names), clearNativeWindowTitle() empties
//   the title on the native window.

// The arguments to make QApplication with: the program's own, with an empty
// program name, and its file name given to X11 as the instance name instead
// ("-name", which Qt's X11 platform takes out). They live as long as the
// application.
class ApplicationArguments
{
public:
    ApplicationArguments(int argc, char *argv[]);
    ApplicationArguments(const ApplicationArguments &) = delete;
    ApplicationArguments &operator=(const ApplicationArguments &) = delete;

    int &count() { return m_count; }
    char **values() { return m_values.data(); }

    // Once QApplication has taken its own options out of values(): the
    // arguments it left, by their places in the argv given.
    std::vector<int> leftByQt() const;

private:
    std::vector<std::string> m_texts;
    std::vector<int> m_places; // each text's place in the argv given; 0 for our own
    std::vector<char *> m_values;
    int m_count = 0;
};

// Names the application, except on Wayland (see above).
void setApplicationNameAsShown(const QString &name);

// Gives a top-level window the empty title on the window system (X11 and
// Windows). Call it once the native window exists; a later title set through
// Qt replaces it.
void clearNativeWindowTitle(QWidget *window);

// Whether something on the window system maximizes a window shown in the
// maximized state and restores it to the size it had before: a window
// manager on X11 (one that names itself and supports the maximized states),
// the desktop on Windows. Elsewhere (a bare X server, offscreen, Wayland,
// whose compositors may leave a maximized window at its size) the program
// sizes such a window itself.
bool windowSystemMaximizes();

} // namespace lumenaro
