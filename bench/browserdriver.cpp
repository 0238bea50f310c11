// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real browser for one figure. The program starts as main.cpp
// starts it (runProgram); from its event loop "Inicial Secion" opens the
// browser and the figure's action goes through the controls as a person's
// keys and clicks would. Each timing runs from the input event until the
// window that shows the result has painted.
//
//   lumenaro_bench_browser keys <folder> <files>                the filter typed into "Tipo de Archivo"
//   lumenaro_bench_browser open <folder> <sub> <times> <files>  Enter on a subfolder in the folder list
//   lumenaro_bench_browser preview <folder> <file> <times>  a click on a file in the file list
//                                                           (with the peak before and after it)
//   lumenaro_bench_browser full <folder> <file> <times>     a click on the preview
//   lumenaro_bench_browser step <folder> <file> <next> <times>  Down in the file list from a file
//                                                           to the next, then Up back, and so on
//   lumenaro_bench_browser memory <folder> <file>...        preview and full view of each file
//   lumenaro_bench_browser answer pick <folder> <file>=<W>x<H>...  a click on each file in turn, each
//                                                           waited for until its picture is shown
//   lumenaro_bench_browser answer step <folder> <file>=<W>x<H>...  a click on the first file, then
//                                                           Down to each next one, each shown
//   lumenaro_bench_browser answer open <folder> <sub> <files>  Enter on a subfolder, until it lists
//                                                           its files
//
// The answer figures watch the event loop with a heartbeat (a timer every
// 5 ms on the main thread) and print "gap <milliseconds>", the longest the
// loop went without answering from the first input to the last result
// shown, after "idle <milliseconds>", the longest gap of the idle browser
// over half a second (the timer's own jitter); "pick" prints too
// "ms <milliseconds>" per file, from the click until its picture is shown;
// "pick" and "step" print "each <milliseconds> <file>", the longest gap
// from the input that selected the file until it was shown.
// <W>x<H> is the picture's own size as shown (turned by its orientation),
// by which the driver tells that the preview shows that file's picture.
//
// <files> is how many files the folder holds. Prints "ms <milliseconds>" per
// timing, "kb <kilobytes>" for memory figures (the open figure gives the
// resident memory of the idle browser and the peak after the opening), and "error <text>" (exit status 1) when the browser did not show
// what it should.
#include "benchdata.h"

#include "app/form2.h"
#include "app/program.h"
#include "browser/form1.h"
#include "browser/frmdrag.h"
#include "platform/controls/pictureloads.h"
#include "platform/controls/controls.h"
#include "platform/controls/dirlistbox.h"
#include "platform/runtime/events.h"
#include "platform/controls/filelistbox.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/messagebox.h"
#include "platform/runtime/registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <unistd.h>

using namespace lumenaro;

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::printf("error %s\n", qPrintable(what));
    std::fflush(stdout);
    std::_Exit(1);
}

// Counts the paint events that reach the widgets a figure picks, watching the
// whole application so that a window made by the action is seen too.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(std::function<bool(QObject *)> picks)
        : m_picks(std::move(picks))
    {
        qApp->installEventFilter(this);
    }
    explicit PaintWatch(QWidget *widget)
        : PaintWatch([widget](QObject *receiver) { return receiver == widget; })
    {
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_picks(receiver))
            ++m_count;
        return false;
    }

private:
    std::function<bool(QObject *)> m_picks;
    int m_count = 0;
};

// Runs the event loop's pending work until the watched widgets have painted,
// then once more so that work the paint left queued (a deferred layout) is
// done too.
void waitForPaint(const PaintWatch &watch)
{
    QElapsedTimer limit;
    limit.start();
    while (watch.count() == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (watch.count() == 0 && limit.elapsed() > 20000)
            fail(QStringLiteral("nothing was painted (a picture still loading: %1)").arg(pictureRequestsPending()));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the action (the input event) and returns the milliseconds until the
// watched widgets have painted.
double msUntilPainted(PaintWatch &watch, const std::function<void()> &action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    waitForPaint(watch);
    return double(timer.nsecsElapsed()) / 1e6;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void report(const char *unit, double value)
{
    std::printf("%s %.3f\n", unit, value);
    std::fflush(stdout);
}

// A line of /proc/self/status in kilobytes: "VmHWM:" the peak resident
// memory so far, "VmRSS:" the resident memory now.
long statusKilobytes(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        fail(QStringLiteral("/proc/self/status"));
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    fail(QStringLiteral("no ") + QString::fromLatin1(key));
}

long peakKilobytes()
{
    return statusKilobytes("VmHWM:");
}

// The number of files the figure's folder holds, from the command line.
int fileCount(const char *arg)
{
    const int files = std::atoi(arg);
    if (files <= 0)
        fail(QStringLiteral("no file count"));
    return files;
}

frmDrag &browser()
{
    return windowInstance<frmDrag>();
}

// The program has started (main menu shown) in the figure's folder: opens
// the browser with "Inicial Secion".
void openBrowser()
{
    if (!windowInstance<Form2>().isVisible())
        fail(QStringLiteral("the main menu did not show"));
    windowInstance<Form2>().cmdInicio->click();
    if (!browser().isVisible())
        fail(QStringLiteral("the browser did not show"));
    settle();
}

// The row of a list (file or folder list) whose entry is `entry`; fails
// with `missing` when there is none.
template <typename List>
int rowOf(List &list, const QString &entry, const QString &missing)
{
    for (int i = 0; i < list.count(); ++i) {
        if (list.entry(i) == entry)
            return i;
    }
    fail(missing);
}

int fileRow(const QString &name)
{
    return rowOf(*browser().File1, name, name + QStringLiteral(" is not listed"));
}

// A click on a file of the file list, as a person makes it.
void clickFile(int row)
{
    FileListBox *list = browser().File1;
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    const QRect rect = list->visualRect(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void checkPreview(const char *file)
{
    if (browser().Image1->pictureSize().isEmpty())
        fail(QStringLiteral("no preview of ") + QString::fromLocal8Bit(file));
}

// Shows the preview of a file; returns the milliseconds until it painted.
double preview(int row, const char *file)
{
    // The preview is emptied at the click; its picture comes from a worker.
    PaintWatch watch([](QObject *receiver) {
        return receiver == browser().Image1 && !pictureRequestsPending() && !browser().Image1->pictureSize().isEmpty();
    });
    const double ms = msUntilPainted(watch, [row] { clickFile(row); });
    checkPreview(file);
    return ms;
}

// A click on the preview; returns the milliseconds until the full view painted.
double fullView(const char *file)
{
    Form1 &full = windowInstance<Form1>();
    PaintWatch watch([&full](QObject *receiver) { return full.isLoaded() && receiver == full.form(); });
    const double ms = msUntilPainted(watch, [] {
        QTest::mouseClick(browser().Image1, Qt::LeftButton, {}, QPoint(10, 10));
    });
    if (!full.isVisible())
        fail(QStringLiteral("no full view of ") + QString::fromLocal8Bit(file));
    if (full.form()->pictureSize().isEmpty())
        fail(QStringLiteral("an empty full view of ") + QString::fromLocal8Bit(file));
    return ms;
}

// A key pressed in the file list; returns the milliseconds until the
// preview has painted a picture other than the one it showed.
double stepWithKey(Qt::Key key, int expectedRow)
{
    FileListBox *list = browser().File1;
    PictureBox *preview = browser().Image1;
    // Paints of the preview once the next file is the one shown.
    const QString shown = browser().rutaImagen;
    PaintWatch watch([preview, shown](QObject *receiver) {
        return receiver == preview && browser().rutaImagen != shown && !pictureRequestsPending()
            && !preview->pictureSize().isEmpty();
    });
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(list, key);
    QElapsedTimer limit;
    limit.start();
    while (watch.count() == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (limit.elapsed() > 20000)
            fail(QStringLiteral("the preview did not paint the next picture"));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (list->currentIndex().row() != expectedRow)
        fail(QStringLiteral("the key went to row %1, not %2").arg(list->currentIndex().row()).arg(expectedRow));
    return ms;
}

void closeFullView()
{
    Form1 &full = windowInstance<Form1>();
    QTest::mouseClick(full.form(), Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    if (full.isLoaded())
        fail(QStringLiteral("the full view did not close"));
}

int keys(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    const int files = fileCount(argv[3]);
    openBrowser();
    TextBox *box = browser().Text1;
    FileListBox *list = browser().File1;
    if (list->count() != files)
        fail(QStringLiteral("the folder lists %1 files").arg(list->count()));
    box->setFocus();
    box->selectAll();
    settle();
    for (const char *c = bench::TypedFilter; *c; ++c) {
        PaintWatch watch(list->viewport());
        report("ms", msUntilPainted(watch, [box, c] { QTest::keyClick(box, *c); }));
    }
    if (box->text() != QLatin1String(bench::TypedFilter) || list->count() != bench::jpegsAmong(files))
        fail(QStringLiteral("\"%1\" lists %2 files").arg(box->text()).arg(list->count()));
    return 0;
}

int openFolder(int argc, char *argv[])
{
    if (argc != 6)
        return 2;
    const int files = fileCount(argv[5]);
    openBrowser();
    const long idle = statusKilobytes("VmRSS:");
    DirListBox *folders = browser().Dir1;
    FileListBox *list = browser().File1;
    const QString start = folders->path();
    const QString target = start + QLatin1Char('/') + QString::fromLocal8Bit(argv[3]);
    const int times = std::atoi(argv[4]);
    for (int n = 0; n < times; ++n) {
        folders->setCurrentRow(rowOf(*folders, target, target + QStringLiteral(" is not in the folder list")));
        folders->setFocus();
        settle();

        PaintWatch watch(list->viewport());
        report("ms", msUntilPainted(watch, [folders] { QTest::keyClick(folders, Qt::Key_Return); }));
        if (folders->path() != target || list->path() != target || list->count() != files)
            fail(QStringLiteral("the folder opened as %1 with %2 files").arg(list->path()).arg(list->count()));

        // Back up, untimed.
        raiseEvent([folders, start] { folders->setFolder(start); });
        settle();
    }
    report("kb", double(idle));
    report("kb", double(peakKilobytes()));
    return 0;
}

int previewFigure(int argc, char *argv[])
{
    if (argc != 5)
        return 2;
    openBrowser();
    report("kb", double(peakKilobytes()));
    const int row = fileRow(QString::fromLocal8Bit(argv[3]));
    const int times = std::atoi(argv[4]);
    for (int n = 0; n < times; ++n) {
        report("ms", preview(row, argv[3]));
        settle();
    }
    report("kb", double(peakKilobytes()));
    return 0;
}

int fullFigure(int argc, char *argv[])
{
    if (argc != 5)
        return 2;
    openBrowser();
    const int row = fileRow(QString::fromLocal8Bit(argv[3]));
    preview(row, argv[3]);
    settle();
    const int times = std::atoi(argv[4]);
    for (int n = 0; n < times; ++n) {
        report("ms", fullView(argv[3]));
        closeFullView();
    }
    return 0;
}

// The file list's focus on a file shown in the preview, then Down to the
// next file and Up back, each timed until the preview painted.
int stepFigure(int argc, char *argv[])
{
    if (argc != 6)
        return 2;
    openBrowser();
    const int row = fileRow(QString::fromLocal8Bit(argv[3]));
    if (fileRow(QString::fromLocal8Bit(argv[4])) != row + 1)
        fail(QStringLiteral("%1 is not listed right after %2").arg(QString::fromLocal8Bit(argv[4]),
                                                                   QString::fromLocal8Bit(argv[3])));
    preview(row, argv[3]);
    browser().File1->setFocus();
    settle();
    const int times = std::atoi(argv[5]);
    for (int n = 0; n < times; ++n) {
        const bool down = n % 2 == 0;
        report("ms", stepWithKey(down ? Qt::Key_Down : Qt::Key_Up, down ? row + 1 : row));
        checkPreview(argv[down ? 4 : 3]);
        settle();
    }
    return 0;
}

// The peak after the browser opened, then the peak once every file was
// shown in the preview and in the full view.
int memory(int argc, char *argv[])
{
    if (argc < 4)
        return 2;
    openBrowser();
    report("kb", double(peakKilobytes()));
    for (int i = 3; i < argc; ++i) {
        preview(fileRow(QString::fromLocal8Bit(argv[i])), argv[i]);
        settle();
        fullView(argv[i]);
        closeFullView();
    }
    report("kb", double(peakKilobytes()));
    return 0;
}

// --- The window's answer ----------------------------------------------------------

// A timer on the main thread every 5 ms: the longest time between two of
// its ticks, or since the last one, is the longest the event loop did not
// answer.
class Heartbeat : public QObject
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void restart()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    double longestMs() const
    {
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// How long a figure waits for what it expects: a picture on the slow share
// takes minutes when every row is a read.
constexpr qint64 AnswerLimitMs = 15 * 60 * 1000;

// Runs the event loop, sleeping between events (the heartbeat wakes it),
// until `done` holds.
void waitUntil(const std::function<bool()> &done, const std::function<QString()> &fault)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > AnswerLimitMs)
            fail(fault());
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

struct Shown
{
    QString name;
    QSize size;
};

// "<file>=<W>x<H>" from the command line.
Shown shownFrom(const char *arg)
{
    const QString text = QString::fromLocal8Bit(arg);
    const qsizetype equals = text.lastIndexOf(QLatin1Char('='));
    const QStringList sides = text.mid(equals + 1).split(QLatin1Char('x'));
    if (equals <= 0 || sides.size() != 2 || sides[0].toInt() <= 0 || sides[1].toInt() <= 0)
        fail(QStringLiteral("not <file>=<W>x<H>: ") + text);
    return {text.left(equals), QSize(sides[0].toInt(), sides[1].toInt())};
}

bool showing(const Shown &file)
{
    const QString &path = browser().rutaImagen;
    return path.endsWith(file.name) && path.size() > file.name.size()
           && path[path.size() - file.name.size() - 1] == QChar(u'/')
           && browser().Image1->pictureSize() == file.size;
}

// Until the preview has painted the file's picture; fails when it shows
// another size for the file or does not show it in time.
void waitUntilShown(const Shown &file)
{
    PaintWatch watch([&file](QObject *receiver) { return receiver == browser().Image1 && showing(file); });
    QElapsedTimer limit;
    limit.start();
    while (watch.count() == 0) {
        if (limit.elapsed() > AnswerLimitMs) {
            const QSize size = browser().Image1->pictureSize();
            fail(QStringLiteral("the preview shows %1 at %2x%3, not %4 at %5x%6")
                     .arg(browser().rutaImagen)
                     .arg(size.width())
                     .arg(size.height())
                     .arg(file.name)
                     .arg(file.size.width())
                     .arg(file.size.height()));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The idle browser's longest gap, printed as the figure's reference.
void reportIdle(Heartbeat &heartbeat)
{
    settle();
    heartbeat.restart();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    report("idle", heartbeat.longestMs());
}

int answer(int argc, char *argv[])
{
    if (argc < 5)
        return 2;
    const char *what = argv[2];
    // The folder is the program's current one (main() entered argv[3]).
    openBrowser();
    Heartbeat heartbeat;
    reportIdle(heartbeat);
    FileListBox *list = browser().File1;
    if (std::strcmp(what, "pick") == 0 || std::strcmp(what, "step") == 0) {
        const bool step = what[1] == 't';
        QList<Shown> files;
        for (int i = 4; i < argc; ++i)
            files.append(shownFrom(argv[i]));
        double longest = 0;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const int row = fileRow(files[i].name);
            heartbeat.restart();
            QElapsedTimer shown;
            shown.start();
            if (step && i > 0) {
                if (row != list->currentIndex().row() + 1)
                    fail(files[i].name + QStringLiteral(" is not listed right after ") + files[i - 1].name);
                QTest::keyClick(list, Qt::Key_Down);
            } else {
                clickFile(row);
                list->setFocus();
            }
            waitUntilShown(files[i]);
            const double gap = heartbeat.longestMs();
            longest = std::max(longest, gap);
            std::printf("each %.3f %s\n", gap, qPrintable(files[i].name));
            if (!step)
                report("ms", double(shown.nsecsElapsed()) / 1e6);
        }
        report("gap", longest);
        return 0;
    }
    if (std::strcmp(what, "open") == 0 && argc == 6) {
        const int files = fileCount(argv[5]);
        DirListBox *folders = browser().Dir1;
        const QString target = folders->path() + QLatin1Char('/') + QString::fromLocal8Bit(argv[4]);
        folders->setCurrentRow(rowOf(*folders, target, target + QStringLiteral(" is not in the folder list")));
        folders->setFocus();
        settle();
        heartbeat.restart();
        QElapsedTimer opened;
        opened.start();
        QTest::keyClick(folders, Qt::Key_Return);
        waitUntil([&] { return list->path() == target && list->count() == files; },
                  [&] {
                      return QStringLiteral("the folder did not open with its %1 files (%2 files in %3)")
                          .arg(files)
                          .arg(list->count())
                          .arg(list->path());
                  });
        settle();
        report("gap", heartbeat.longestMs());
        report("ms", double(opened.nsecsElapsed()) / 1e6);
        return 0;
    }
    return 2;
}

int argCount = 0;
char **args = nullptr;

// Runs inside the program's event loop, once the start is done.
void runFigure()
{
    const char *mode = args[1];
    int status = 2;
    if (std::strcmp(mode, "keys") == 0)
        status = keys(argCount, args);
    else if (std::strcmp(mode, "open") == 0)
        status = openFolder(argCount, args);
    else if (std::strcmp(mode, "preview") == 0)
        status = previewFigure(argCount, args);
    else if (std::strcmp(mode, "full") == 0)
        status = fullFigure(argCount, args);
    else if (std::strcmp(mode, "step") == 0)
        status = stepFigure(argCount, args);
    else if (std::strcmp(mode, "memory") == 0)
        status = memory(argCount, args);
    else if (std::strcmp(mode, "answer") == 0)
        status = answer(argCount, args);
    if (status == 2)
        std::fprintf(stderr, "usage: see the head of browserdriver.cpp\n");
    if (WindowRegistry::current()->hasEnded())
        fail(QStringLiteral("the program ended"));
    std::fflush(stdout);
    // The figures are taken; tearing the windows down is not part of them.
    std::_Exit(status);
}

// The figure runs from the program's own event loop once the start is done,
// outside any handler, as a person's first click comes.
void scheduleFigure()
{
    auto *start = new QTimer(qApp);
    start->setInterval(10);
    QObject::connect(start, &QTimer::timeout, qApp, [start] {
        if (handlerRunning() || !WindowRegistry::current() || !windowInstance<Form2>().isVisible())
            return;
        start->stop();
        runFigure();
    });
    start->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleFigure)

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    argCount = argc;
    args = argv;
    // The browser opens on the process's current folder.
    const char *folder = std::strcmp(argv[1], "answer") == 0 && argc > 3 ? argv[3] : argv[2];
    if (::chdir(folder) != 0)
        fail(QStringLiteral("cannot enter ") + QString::fromLocal8Bit(folder));
    setMessageBoxPresenter([](const MessageRequest &request) -> int {
        fail(QStringLiteral("message box: ") + request.prompt);
    });
    // The program's own start, as main.cpp makes it; the figure runs from
    // its event loop.
    static int programArgc = 1;
    return runProgram(programArgc, argv);
}
