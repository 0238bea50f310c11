// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/standinopener.h"

#include <QFile>

namespace lumenaro::test {

StandInOpener::StandInOpener(const QString &ending, bool waitForRelease, Path path)
    : m_savedPath(qgetenv("PATH"))
{
    const QByteArray folder = QFile::encodeName(m_folder.path());
    // PATH is set before the folder is checked, so the destructor's restore always pairs with a
    // change. With Path::First the folder comes before the saved PATH.
    qputenv("PATH", path == Path::Only ? folder : folder + ':' + m_savedPath);
    if (!m_folder.isValid())
        return;
    if (ending.isEmpty()) {
        m_valid = true;
        return;
    }
    QFile script(m_folder.filePath(QStringLiteral("xdg-open")));
    if (!script.open(QIODevice::WriteOnly))
        return;
    // $here is the script's own folder. The number goes to pid.part and is then renamed to pid, so
    // pid() never reads a half-written number.
    QByteArray text = "#!/bin/sh\n"
                      "here=${0%/*}\n"
                      "echo $$ > \"$here/pid.part\" && /bin/mv \"$here/pid.part\" \"$here/pid\"\n";
    if (waitForRelease)
        text += "while [ ! -e \"$here/release\" ]; do /bin/sleep 0.05; done\n";
    text += ending.toUtf8() + "\n";
    // Valid only when every byte was written and the owner may run the script.
    m_valid = script.write(text) == text.size()
              && script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

StandInOpener::~StandInOpener()
{
    qputenv("PATH", m_savedPath);
}

qint64 StandInOpener::pid() const
{
    QFile file(m_folder.filePath(QStringLiteral("pid")));
    // Gives 0 when the file is missing or holds no number, since toLongLong gives 0 when it cannot
    // convert.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

bool StandInOpener::release()
{
    QFile file(m_folder.filePath(QStringLiteral("release")));
    // Creating the empty file is enough, because a waiting script checks for it every 0.05
    // seconds.
    return file.open(QIODevice::WriteOnly);
}

} // namespace lumenaro::test
