// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/unprivileged.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <unistd.h>

namespace lumenaro::test {

namespace {

// Set in the child, so that it runs the test itself.
const char *const ChildVariable = "LUMENARO_TEST_UNPRIVILEGED";

constexpr uid_t NobodyUser = 65534;
constexpr gid_t NobodyGroup = 65534;

// The child's exit status when it could not give up root's rights.
constexpr int CouldNotDrop = 125;

bool isChild()
{
    return qEnvironmentVariableIsSet(ChildVariable);
}

// Under CI=true a check that cannot run counts as failed, so it cannot pass unnoticed; elsewhere
// it is skipped. QFAIL and QSKIP return from this function, which is why callers return right
// after calling it.
void cannotRun(const QString &why)
{
    const QByteArray message = why.toLocal8Bit();
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        QFAIL(message.constData());
    QSKIP(message.constData());
}

} // namespace

bool needsUnprivilegedRun()
{
    return ::geteuid() == 0;
}

void checkUnprivilegedRun()
{
    // The child starts this same test function, so reaching here in the child means it is still
    // running as root after the drop.
    if (isChild())
        QFAIL("still root after giving up root's rights");

    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    // The selector is "function" or "function:tag", the form in which the test program takes a
    // single function and data row on its command line.
    const QString selector = tag.isEmpty() ? function : function + QLatin1Char(':') + tag;
    // This is the tail of the PASS line QTest prints for that row, for example "::pointers(hand)",
    // or "::helpPage()" with no tag. Checking it keeps a child that ran no test, or a different
    // one, from counting as a pass.
    const QString passed = QStringLiteral("::%1(%2)").arg(function, tag);

    // The child's home and temporary folder: its own, since root's are
    // closed to it.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray homePath = QFile::encodeName(home.path());
    // The folder was made by root, so it is handed to the nobody user and group to let the child
    // write its home and temporary files there.
    QCOMPARE(::chown(homePath.constData(), NobodyUser, NobodyGroup), 0);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(ChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    // This runs in the child between fork and exec. Groups go first and the user last, since after
    // setuid the process can no longer change its groups. _exit leaves without running any of the
    // parent's cleanup.
    child.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyGroup) != 0 || ::setuid(NobodyUser) != 0)
            ::_exit(CouldNotDrop);
    });
    child.start(QCoreApplication::applicationFilePath(), {selector});
    if (!child.waitForStarted(-1))
        return cannotRun(QStringLiteral("no child could be started: ") + child.errorString());
    // The wait has no time limit; the child's output is merged with its errors and read whole once
    // it has ended.
    child.waitForFinished(-1);
    const QByteArray output = child.readAll();
    if (child.exitStatus() != QProcess::NormalExit)
        QFAIL(qPrintable(QStringLiteral("the child ended abnormally:\n") + QString::fromLocal8Bit(output)));
    if (child.exitCode() == CouldNotDrop)
        return cannotRun(QStringLiteral("the child could not give up root's rights"));

    // An exit code of 0 alone is not enough: the PASS line for exactly this function and row must
    // also appear.
    bool sawPass = false;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("PASS   : ")) && text.endsWith(passed))
            sawPass = true;
    }
    QVERIFY2(child.exitCode() == 0 && sawPass, output.constData());
}

} // namespace lumenaro::test
