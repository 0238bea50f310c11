// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/folderpaths.h"

#include "platform/system/filenames.h"
#include "platform/system/nativesystem.h"

#include <QStringList>

namespace lumenaro {

namespace {

#ifdef Q_OS_WIN
// Windows accepts either slash as a separator.
bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// The length of the drive at the start of an absolute path ("c:\"); 0 for
// a relative one.
qsizetype rootLength(const QString &path)
{
    // "c:\x" gives 3 and "c:x" gives 2. A path with no drive letter gives 0 and is taken as
    // relative.
    if (path.size() >= 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':'))
        return path.size() >= 3 && isSeparator(path.at(2)) ? 3 : 2;
    return 0;
}

QString rootOf(const QString &path)
{
    // The root is rebuilt from the drive letter and colon, so "c:" becomes "c:\".
    return path.left(2) + pathSeparator();
}
#else
bool isSeparator(QChar c)
{
    return c == QLatin1Char('/');
}

qsizetype rootLength(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) ? 1 : 0;
}

QString rootOf(const QString &)
{
    return QStringLiteral("/");
}
#endif

} // namespace

QString processCurrentFolder()
{
    const native::String current = native::currentFolder();
    if (current.empty())
        return rootOf(QString());
    return fromNative(current);
}

QString absoluteFolderPath(const QString &path)
{
    const QChar sep = pathSeparator();
    // A path with a root is kept as it is; any other path is put after the current folder.
    const QString full = rootLength(path) > 0 ? path : processCurrentFolder() + sep + path;
    const qsizetype root = rootLength(full);
    QStringList parts;
    qsizetype start = root;
    // The loop runs one past the end, so the last component is handled even without a trailing
    // separator.
    for (qsizetype i = root; i <= full.size(); ++i) {
        if (i < full.size() && !isSeparator(full.at(i)))
            continue;
        const QString part = full.mid(start, i - start);
        start = i + 1;
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        // With no parts left, ".." is dropped, so "/../a" gives "/a". Likewise "/a/./b//../c"
        // gives "/a/c".
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return rootOf(full) + parts.join(sep);
}

FolderAndName splitFilePath(const QString &path)
{
    qsizetype nameStart = path.size();
    // This walks back to the last separator without entering the root. For "/a/b.jpg", nameStart
    // is 3, so the folder comes from "/a/" and the name is "b.jpg".
    while (nameStart > rootLength(path) && !isSeparator(path.at(nameStart - 1)))
        --nameStart;
    const QString name = path.mid(nameStart);
    // The whole path is resolved as a folder, so "/a/b/.." gives the folder "/a" and an empty
    // name.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {absoluteFolderPath(path), QString()};
    return {absoluteFolderPath(path.left(nameStart)), name};
}

QString joinPath(const QString &folder, const QString &name)
{
    // When the folder already ends in a separator, as the root "/" does, no second one is added.
    if (!folder.isEmpty() && isSeparator(folder.back()))
        return folder + name;
    return folder + pathSeparator() + name;
}

} // namespace lumenaro
