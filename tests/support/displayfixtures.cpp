// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/displayfixtures.h"

#include "support/browsersandbox.h"

#include "app/program.h"
#include "browser/frmdrag.h"
#include "platform/controls/filelistbox.h"
#include "platform/runtime/process.h"
#include "platform/runtime/registry.h"

namespace lumenaro::test {

const QList<Colours> &displayPictures()
{
    static const QList<Colours> pictures = {
        {QStringLiteral("a.jpg"), QColor(200, 40, 40)},
        {QStringLiteral("b.jpg"), QColor(40, 170, 40)},
        {QStringLiteral("c.jpg"), QColor(40, 40, 210)},
    };
    return pictures;
}

QImage solid(const QColor &colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return a.isValid() && b.isValid() && qAbs(a.red() - b.red()) <= tolerance
        && qAbs(a.green() - b.green()) <= tolerance && qAbs(a.blue() - b.blue()) <= tolerance;
}

QPoint rowSpot(int row)
{
    // The point is the centre of the row's rectangle in the file list's viewport coordinates, as
    // visualRect() gives it; it relies on browser() returning the running browser form.
    FileListBox *files = browser().File1;
    return files->visualRect(files->model()->index(row, 0)).center();
}

QString unexpectedBox(const QStringList &expected, qsizetype index, const QString &title, const QString &text)
{
    // Only the title is compared. When it matches the box expected at this index, the text is
    // ignored and the result is empty.
    if (index < expected.size() && title == expected.at(index))
        return {};
    const QString came = QStringLiteral("\"%1\" (%2)").arg(title, text);
    // Box numbers are one-based. For example, with two titles expected and index 2, the result
    // reads "box 3 came, ..., after the 2 expected".
    if (index >= expected.size())
        return QStringLiteral("box %1 came, %2, after the %3 expected").arg(index + 1).arg(came).arg(expected.size());
    return QStringLiteral("box %1 is %2, not \"%3\"").arg(index + 1).arg(came, expected.at(index));
}

QString missingBoxes(const QStringList &expected, qsizetype came)
{
    // mid(came) lists the titles not seen yet. For example, came 1 of "A", "B", "C" yields "B",
    // "C".
    return QStringLiteral("%1 of the boxes came; still expected: \"%2\"")
        .arg(came)
        .arg(expected.mid(came).join(QStringLiteral("\", \"")));
}

std::unique_ptr<WindowRegistry> startProgramNotingLaunches(QList<ProcessRequest> &started, const QString &picture)
{
    started.clear();
    // The lambda holds `started` by reference, so the list must outlive any launch. Each request
    // is recorded and reported as started (true) without running anything, and this launcher stays
    // set after the function returns.
    setProcessLauncher([&started](const ProcessRequest &request) {
        started.append(request);
        return true;
    });
    // The registry is created before startProgram() is called, and the caller owns it through the
    // returned pointer.
    auto registry = std::make_unique<WindowRegistry>();
    startProgram(picture);
    return registry;
}

} // namespace lumenaro::test
