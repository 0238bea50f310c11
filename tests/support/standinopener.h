// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace lumenaro::test {

// A stand-in for the desktop's opener, xdg-open, in a folder of its own that
// is on PATH for as long as the stand-in lives. The script notes its process
// number, waits until release() when asked to, then ends as `ending` says:
// "exit N", or "kill -TERM $$" to end by a signal. An empty ending leaves the
// folder without any opener. Path::Only makes the folder all of PATH, so that
// no real xdg-open is found either.
class StandInOpener
{
public:
    enum class Path { First, Only };

    explicit StandInOpener(const QString &ending, bool waitForRelease = false, Path path = Path::First);
    ~StandInOpener();

    StandInOpener(const StandInOpener &) = delete;
    StandInOpener &operator=(const StandInOpener &) = delete;

    // Whether the folder and the script could be made.
    bool isValid() const { return m_valid; }
    // The process number the script noted; 0 until it has.
    qint64 pid() const;
    // Lets a script that waits go on to its ending.
    bool release();

private:
    QTemporaryDir m_folder;
    QByteArray m_savedPath;
    bool m_valid = false;
};

} // namespace lumenaro::test
