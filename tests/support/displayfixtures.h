// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace lumenaro {
class WindowRegistry;
struct ProcessRequest;
}

// What the tests on a real display (X11 and Wayland) put in the browsed
// folder and read back from the screen.
namespace lumenaro::test {

// Three pictures of one colour each, told apart on the screen by it.
struct Colours
{
    QString name;
    QColor colour;
};
const QList<Colours> &displayPictures();

// A 320x240 picture of one colour.
QImage solid(const QColor &colour);

// Whether two colours read from a screen are the same within a tolerance.
bool near(const QColor &a, const QColor &b, int tolerance = 24);

// The file list's row on the screen: the centre of the row of the browser's
// file list.
QPoint rowSpot(int row);

// Whether a message box that came up is the one a test expects next
// (`expected`: the titles of the boxes, in order; `index`: which box this
// is): empty when it is, otherwise what came instead, so that a test fails
// at once naming the box rather than waiting for one that will not come.
QString unexpectedBox(const QStringList &expected, qsizetype index, const QString &title, const QString &text);
// What a test says when fewer boxes came than it expected.
QString missingBoxes(const QStringList &expected, qsizetype came);

// Starts the program with a registry of the test's own, which does not end
// the test when the last window goes; the programs it would start (the help
// page's browser) are noted in `started` instead. A picture is the one the
// command line names (startProgram()).
std::unique_ptr<WindowRegistry> startProgramNotingLaunches(QList<ProcessRequest> &started,
                                                           const QString &picture = QString());

} // namespace lumenaro::test
