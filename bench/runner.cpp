// SPDX-License-Identifier: GPL-3.0-or-later
// Runs every figure against its reference in rounds, each round a pair run
// back to back (the program, then its reference) so that a change in the
// machine's load hits both alike, and prints one table: the median of the
// per-round ratios with its spread (lowest to highest quartile), the medians
// of the times, and the load average at the start and the end of the figure.
//
//   lumenaro_bench <folder of the bench executables> <empty work folder> [rounds]
//
// Every measured process is started from here and waited for with wait4(),
// which gives its wall time and its peak resident memory. This program stays
// small (no Qt) so that what a child inherits at fork() never counts.
#include "benchdata.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using namespace lumenaro::bench;

std::string binDir;
std::string workDir;
std::string dataDir;
std::string picsDir;
std::string bigDir;
std::string hugeDir;
bool anyFailure = false;

struct Result
{
    double wallMs = 0;
    double peakKb = 0;
    std::string out;
    int status = 0;
};

enum class Output { Capture, DevNull, File };

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs a program to its end. Its standard output is captured, thrown away
// or written to `file`; its errors go to the work folder's log. `setting`
// ("NAME=value") is added to its environment.
Result run(const std::vector<std::string> &args, Output output, const std::string &file = {},
           const char *setting = nullptr)
{
    int pipeFds[2] = {-1, -1};
    if (output == Output::Capture && ::pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const std::string log = workDir + "/errors.log";

    Result result;
    const double start = now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        int out = -1;
        if (output == Output::Capture) {
            out = pipeFds[1];
            ::close(pipeFds[0]);
        } else if (output == Output::DevNull) {
            out = ::open("/dev/null", O_WRONLY);
        } else {
            out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out < 0 || err < 0)
            ::_exit(127);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (setting)
            ::putenv(const_cast<char *>(setting));
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (output == Output::Capture) {
        ::close(pipeFds[1]);
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0)
                result.out.append(buffer, size_t(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        ::close(pipeFds[0]);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.wallMs = now() - start;
    result.peakKb = double(usage.ru_maxrss);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

void mustSucceed(const Result &r, const std::string &what)
{
    if (r.status != 0) {
        std::fprintf(stderr, "%s: exit status %d (see %s/errors.log)\n", what.c_str(), r.status, workDir.c_str());
        anyFailure = true;
    }
}

// The numbers a driver printed after `unit` ("ms", "kb"); none when it failed.
std::vector<double> values(const Result &r, const std::string &unit, const std::string &what)
{
    std::vector<double> found;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(unit + " ", 0) == 0)
            found.push_back(std::atof(line.c_str() + unit.size() + 1));
        else if (line.rfind("error ", 0) == 0)
            std::fprintf(stderr, "%s: %s\n", what.c_str(), line.c_str() + 6);
    }
    mustSucceed(r, what);
    if (r.status != 0)
        return {};
    return found;
}

// The q-quantile (0.25, 0.5, 0.75), between neighbouring samples.
double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const size_t below = size_t(at);
    const size_t above = std::min(below + 1, v.size() - 1);
    return v[below] + (v[above] - v[below]) * (at - double(below));
}

double median(const std::vector<double> &v)
{
    return quantile(v, 0.5);
}

// --- The table -----------------------------------------------------------------

double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = std::nan("");
    in >> load;
    return load;
}

// What a figure's target bounds: the program's value as a ratio of the
// reference's; its difference from the reference's (the memory growth
// figures); the program's own time, where what counts is how long a person
// waits, or its own peak memory; in these two the reference is there to be
// read beside it; a count (of reads), read beside.
enum class Measure { Ratio, Difference, Time, Memory, Count };

// One figure's rounds: per round the program's value, the reference's, and
// the two compared as the figure's measure says.
struct Rounds
{
    std::vector<double> program;
    std::vector<double> reference;
    std::vector<double> ratios;   // program / reference, shown beside every figure
    std::vector<double> compared; // what the target bounds
    double loadStart = loadAverage();
    double loadEnd = 0;

    void add(double a, double b, Measure measure = Measure::Ratio)
    {
        if (std::isnan(a) || std::isnan(b))
            return;
        program.push_back(a);
        reference.push_back(b);
        ratios.push_back(a / b);
        compared.push_back(measure == Measure::Ratio ? a / b : measure == Measure::Difference ? a - b : a);
    }
    void finish() { loadEnd = loadAverage(); }
};

struct Row
{
    std::string figure;
    std::string program;
    std::string reference;
    std::string ratio;
    std::string compared;
    std::string spread;
    std::string target;
    std::string load;
    std::string verdict; // "yes", "NO" or "noisy"
};

std::vector<Row> rows;

std::string format(const char *fmt, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, v);
    return buffer;
}

// Adds a row to the table and shows it while the figures are taken. Within
// the target when the highest quartile is; "noisy" when the spread crosses
// it, "NO" when even the lowest quartile is above.
void addRow(const std::string &figure, Rounds &r, double target, const char *valueFormat, double scale,
            Measure measure = Measure::Ratio)
{
    r.finish();
    const bool difference = measure == Measure::Difference;
    const bool ratio = measure == Measure::Ratio;
    const bool ownMemory = measure == Measure::Memory;
    const bool count = measure == Measure::Count;
    const char *comparedFormat = ratio        ? "%.3f"
                                 : difference ? "%+.1f MB"
                                 : ownMemory  ? "%.1f MB"
                                 : count      ? "%.0f"
                                              : "%.1f ms";
    const char *spreadFormat = ratio ? "%.3f" : difference ? "%+.1f" : count ? "%.0f" : "%.1f";
    // A difference or a time is in the unit of the values, shown scaled as they are.
    const double comparedScale = ratio ? 1.0 : scale;
    const double low = quantile(r.compared, 0.25) * comparedScale;
    const double mid = median(r.compared) * comparedScale;
    const double high = quantile(r.compared, 0.75) * comparedScale;
    Row row;
    row.figure = figure;
    row.program = format(valueFormat, median(r.program) * scale);
    row.reference = format(valueFormat, median(r.reference) * scale);
    row.ratio = format("%.3f", median(r.ratios));
    row.compared = format(comparedFormat, mid);
    row.spread = format(spreadFormat, low) + " - " + format(spreadFormat, high);
    // A figure without a target (NaN) is there to be read beside the one
    // before it.
    const bool reported = std::isnan(target);
    row.target = reported     ? std::string("read beside")
                 : ratio      ? format("<= %.2f", target)
                 : difference ? format("<= %+.0f MB", target)
                 : ownMemory  ? format("<= %.0f MB", target)
                 : count      ? format("<= %.0f", target)
                              : format("<= %.0f ms", target);
    row.load = format("%.2f", r.loadStart) + " -> " + format("%.2f", r.loadEnd);
    if (reported)
        row.verdict = "-";
    else if (r.compared.empty())
        row.verdict = "NO";
    else
        row.verdict = high <= target ? "yes" : low > target ? "NO" : "noisy";
    rows.push_back(row);
    std::fprintf(stderr, "  %-58s %s / %s = %s; %s (%s) %s %s\n", row.figure.c_str(), row.program.c_str(),
                 row.reference.c_str(), row.ratio.c_str(), row.compared.c_str(), row.spread.c_str(),
                 row.target.c_str(), row.verdict.c_str());
}

void printTable()
{
    constexpr int columns = 9;
    const std::string head[columns] = {"figure", "this program (median)", "reference (median)", "ratio (median)",
                                       "against the target (median)", "spread (quartiles)", "target",
                                       "load start -> end", "ok?"};
    size_t widths[columns];
    for (int i = 0; i < columns; ++i)
        widths[i] = head[i].size();
    auto cellsOf = [](const Row &r) {
        return std::vector<std::string>{r.figure, r.program, r.reference, r.ratio, r.compared,
                                        r.spread, r.target, r.load, r.verdict};
    };
    for (const Row &r : rows) {
        const std::vector<std::string> cells = cellsOf(r);
        for (int i = 0; i < columns; ++i)
            widths[i] = std::max(widths[i], cells[size_t(i)].size());
    }
    auto line = [&](const std::string *cells) {
        std::printf("|");
        for (int i = 0; i < columns; ++i)
            std::printf(" %-*s |", int(widths[i]), cells[i].c_str());
        std::printf("\n");
    };
    line(head);
    std::printf("|");
    for (int i = 0; i < columns; ++i)
        std::printf("%s|", std::string(widths[i] + 2, '-').c_str());
    std::printf("\n");
    for (const Row &r : rows)
        line(cellsOf(r).data());
}

// --- The machine -----------------------------------------------------------------

std::string firstMatch(const char *path, const char *key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            const size_t colon = line.find(':');
            std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    }
    return "?";
}

void printMachine()
{
    utsname names{};
    ::uname(&names);
    const double memKb = std::atof(firstMatch("/proc/meminfo", "MemTotal").c_str());
    std::printf("machine: %s | %ld cores | %.1f GB memory | %s %s %s\n",
                firstMatch("/proc/cpuinfo", "model name").c_str(), ::sysconf(_SC_NPROCESSORS_ONLN),
                memKb / (1024.0 * 1024.0), names.sysname, names.release, names.machine);
}

// --- The figures -------------------------------------------------------------------

// With LUMENARO_BENCH_ONLY=<text>, only the figures whose names hold that text
// are taken: one can be measured again without the rest. `figure` may name a
// group of figures by the start of their names ("open a folder"), which a
// text naming one of them also selects.
bool wanted(const std::string &figure)
{
    const char *only = std::getenv("LUMENARO_BENCH_ONLY");
    return !only || !*only || figure.find(only) != std::string::npos
        || std::string_view(only).find(figure) != std::string_view::npos;
}

std::string bin(const char *name)
{
    return binDir + "/" + name;
}

std::string pic(const char *name)
{
    return picsDir + "/" + name;
}

// The median of the driver's timings of one run; NaN when it failed.
double medianMs(const Result &r, const std::string &what)
{
    const std::vector<double> ms = values(r, "ms", what);
    return ms.empty() ? std::nan("") : median(ms);
}

double wallOf(const Result &r, const std::string &what)
{
    mustSucceed(r, what);
    return r.status == 0 ? r.wallMs : std::nan("");
}

void startFigures(int rounds)
{
    // One of each first, untimed: the first start after a build reads the
    // libraries from the disc.
    run({bin("lumenaro_bench_start")}, Output::DevNull);
    run({bin("lumenaro_bench_button")}, Output::DevNull);
    Rounds wall, memory;
    for (int i = 0; i < rounds; ++i) {
        const Result a = run({bin("lumenaro_bench_start")}, Output::DevNull);
        const Result b = run({bin("lumenaro_bench_button")}, Output::DevNull);
        wall.add(wallOf(a, "start"), wallOf(b, "button"));
        memory.add(a.status == 0 ? a.peakKb : std::nan(""), b.status == 0 ? b.peakKb : std::nan(""));
    }
    memory.loadStart = wall.loadStart;
    addRow("start to the main menu shown: wall time", wall, 1.15, "%.1f ms", 1.0);
    addRow("start to the main menu shown: peak memory", memory, 1.15, "%.1f MB", 1.0 / 1024.0);
}

// `ls -1` of a folder into a file, as `ls -1 folder > list` does.
double lsMs(const std::string &folder)
{
    return wallOf(run({"ls", "-1", folder}, Output::File, workDir + "/ls-output.txt"), "ls");
}

// The least any lister does: opendir() and readdir() to the end, in this
// process, the folder already in the cache.
double readdirMs(const std::string &folder)
{
    const double start = now();
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nan("");
    size_t entries = 0;
    while (::readdir(dir))
        ++entries;
    ::closedir(dir);
    return entries > 0 ? now() - start : std::nan("");
}

// The bounds the README quotes: the open-folder figures as multiples of a
// bare readdir() loop over the same folder.
std::vector<std::string> bounds;

struct Target
{
    double value;
    Measure measure;
};

struct ListTargets
{
    Target keystroke;
    Target open;           // against `ls -1`
    double openToReaddir;  // the ratio to a bare readdir() loop; NaN: read beside
};

void listFigures(const std::string &folder, int files, const std::string &count, int rounds, ListTargets targets,
                 bool withMemory)
{
    const std::string filesArg = std::to_string(files);
    Rounds keys;
    for (int i = 0; i < rounds; ++i) {
        const double a = medianMs(run({bin("lumenaro_bench_browser"), "keys", folder, filesArg}, Output::Capture),
                                  "keystroke");
        keys.add(a, lsMs(folder), targets.keystroke.measure);
    }
    addRow("filter box keystroke, " + count + " files (per key)", keys, targets.keystroke.value, "%.1f ms", 1.0,
           targets.keystroke.measure);

    const std::string sub = folder.substr(folder.rfind('/') + 1);
    Rounds open, memory, readdirs;
    for (int i = 0; i < rounds; ++i) {
        const Result r = run({bin("lumenaro_bench_browser"), "open", dataDir, sub, "2", filesArg}, Output::Capture);
        const double a = medianMs(r, "open folder");
        const double b = lsMs(folder);
        open.add(a, b, targets.open.measure);
        readdirs.add(a, readdirMs(folder));
        const std::vector<double> kb = values(r, "kb", "open folder");
        if (kb.size() == 2)
            memory.add(kb[1], kb[0], Measure::Difference);
    }
    memory.loadStart = readdirs.loadStart = open.loadStart;
    addRow("open a folder of " + count + " files (folder list)", open, targets.open.value, "%.1f ms", 1.0,
           targets.open.measure);
    addRow("open a folder of " + count + " files, against a bare readdir() loop", readdirs, targets.openToReaddir,
           "%.1f ms", 1.0);
    bounds.push_back("open a folder of " + count + " files: " + format("%.1f", median(readdirs.compared))
                     + " times a bare readdir() loop (" + format("%.1f ms", median(readdirs.reference)) + ")");
    if (withMemory)
        addRow("peak memory above the idle browser, open " + count + " files", memory, 150.0, "%.1f MB",
               1.0 / 1024.0, Measure::Difference);
}

// The picture figures time the first showing in a freshly started browser:
// the one a person waits for longest, since the decoder's memory is still to
// be had; later showings reuse it, and a median over several showings hides
// what backing that memory is worth.
const char *const FirstShowingOnly = "1";

// A picture figure: the driver's timing against a whole-file tool. With a
// memory target (MB, preview only), a second row: the peak memory above the
// idle browser's.
void pictureFigure(const std::string &figure, const char *mode, const char *file, int rounds, Target target,
                   const std::vector<std::string> &reference, double memoryTarget = std::nan(""))
{
    if (!wanted(figure))
        return;
    run(reference, Output::DevNull); // the file into the page cache
    Rounds r, memory;
    for (int i = 0; i < rounds; ++i) {
        const Result driver = run({bin("lumenaro_bench_browser"), mode, picsDir, file, FirstShowingOnly}, Output::Capture);
        r.add(medianMs(driver, figure), wallOf(run(reference, Output::DevNull), reference.front()), target.measure);
        const std::vector<double> kb = values(driver, "kb", figure);
        if (kb.size() == 2)
            memory.add(kb[1], kb[0], Measure::Difference);
    }
    memory.loadStart = r.loadStart;
    addRow(figure, r, target.value, "%.1f ms", 1.0, target.measure);
    if (!std::isnan(memoryTarget))
        addRow("peak memory above the idle browser, " + figure, memory, memoryTarget, "%.1f MB", 1.0 / 1024.0,
               Measure::Difference);
}

// A Down key in the file list, from one 6000x4000 baseline JPEG to the next,
// until the preview has painted it (then Up, back again): what a person
// holding an arrow key waits for at each step, against one frame at 60 Hz.
void stepFigure(int rounds, const std::vector<std::string> &reference)
{
    const std::string figure = "step with Down to the next 6000x4000 baseline JPEG, preview painted";
    if (!wanted(figure))
        return;
    run(reference, Output::DevNull); // the file into the page cache
    Rounds r;
    for (int i = 0; i < rounds; ++i) {
        const Result driver =
            run({bin("lumenaro_bench_browser"), "step", picsDir, Baseline6000, NextBaseline6000, "6"}, Output::Capture);
        r.add(medianMs(driver, figure), wallOf(run(reference, Output::DevNull), reference.front()), Measure::Time);
    }
    addRow(figure, r, 16.0, "%.1f ms", 1.0, Measure::Time);
}

// The page memory's worth: the driver as it is against the driver with
// LUMENARO_NO_PAGEMEMORY=1 (pagememory.h). `what` names the timing for messages.
void onOffFigure(const std::string &row, const std::vector<std::string> &driver, const std::string &what,
                 char *off, int rounds)
{
    Rounds r;
    for (int i = 0; i < rounds; ++i) {
        const double a = medianMs(run(driver, Output::Capture), what);
        r.add(a, medianMs(run(driver, Output::Capture, {}, off), what));
    }
    addRow(row, r, 1.0, "%.1f ms", 1.0);
}

char allOff[] = "LUMENARO_NO_PAGEMEMORY=1";

void pageMemoryFigure(const std::string &figure, const char *mode, const char *file, int rounds)
{
    onOffFigure(figure + ", page memory on / off",
                {bin("lumenaro_bench_browser"), mode, picsDir, file, FirstShowingOnly}, figure, allOff, rounds);
}

void memoryFigure(int rounds)
{
    Rounds r;
    for (int i = 0; i < rounds; ++i) {
        const Result result = run({bin("lumenaro_bench_browser"), "memory", picsDir, Baseline9000, Baseline12000},
                                  Output::Capture);
        const std::vector<double> kb = values(result, "kb", "memory");
        if (kb.size() == 2)
            r.add(kb[1], kb[0], Measure::Difference);
    }
    addRow("peak memory, preview + full view of 9000x6000 and 12000x12000 JPEG (above the idle browser)", r, 40.0,
           "%.1f MB", 1.0 / 1024.0, Measure::Difference);
}

// The lines of a driver's output that begin with `key` and a space, without it.
std::vector<std::string> linesOf(const Result &r, const std::string &key)
{
    std::vector<std::string> found;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + " ", 0) == 0)
            found.push_back(line.substr(key.size() + 1));
    }
    return found;
}

// --- The window's answer ------------------------------------------------------------

// The answer figures: the longest time the browser's event loop went without
// answering (the driver's heartbeat, a timer every 5 ms on the main thread)
// while it did what a person does, against 50 ms; the idle browser's longest
// gap is the reference, the timer's own jitter.
const double AnswerTarget = 50.0;
const std::string Unanswered = "longest unanswered time, ";

// "<name>=<W>x<H>": a file and the size its picture is shown at.
std::string shownAs(const std::string &name, int width, int height)
{
    return name + "=" + std::to_string(width) + "x" + std::to_string(height);
}

// One run of the answer driver: its longest gap and the idle one; NaN when it failed.
std::pair<double, double> gapOf(const Result &r, const std::string &what)
{
    const std::vector<double> gap = values(r, "gap", what);
    const std::vector<double> idle = values(r, "idle", what);
    if (gap.size() != 1 || idle.size() != 1)
        return {std::nan(""), std::nan("")};
    return {gap[0], idle[0]};
}

// The file whose selection held the window longest in any round, from the
// driver's "each <ms> <file>" lines.
struct Worst
{
    double ms = -1;
    std::string file;

    void take(const Result &r)
    {
        for (const std::string &line : linesOf(r, "each")) {
            const double ms = std::atof(line.c_str());
            const size_t space = line.find(' ');
            if (ms > this->ms && space != std::string::npos) {
                this->ms = ms;
                file = line.substr(space + 1);
            }
        }
    }
    void show() const
    {
        if (ms >= 0)
            std::fprintf(stderr, "    longest at %s: %.1f ms\n", file.c_str(), ms);
    }
};

void answerFigure(const std::string &figure, const std::vector<std::string> &driver, int rounds)
{
    if (!wanted(figure))
        return;
    Rounds r;
    Worst worst;
    for (int i = 0; i < rounds; ++i) {
        const Result result = run(driver, Output::Capture);
        const auto [gap, idle] = gapOf(result, figure);
        r.add(gap, idle, Measure::Time);
        worst.take(result);
    }
    addRow(figure, r, AnswerTarget, "%.1f ms", 1.0, Measure::Time);
    worst.show();
}

std::string dataPath(const char *name)
{
    return dataDir + "/" + name;
}

// The steps with Down: "paso01.jpg" to "paso20.jpg", next ones of other sizes.
std::vector<std::string> stepFiles()
{
    std::vector<std::string> files;
    for (int i = 0; i < StepFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "paso%02d.jpg", i + 1);
        files.push_back(shownAs(name, pictureSide(StepWidth), pictureSide(StepHeights[i % 2])));
    }
    return files;
}

std::vector<std::string> joinedArgs(std::vector<std::string> head, const std::vector<std::string> &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

void localAnswerFigures(int rounds)
{
    const int w = pictureSide(6000), h = pictureSide(4000);
    // Next pictures differ in size, so that the driver sees each one shown.
    const std::vector<std::string> pictures = {
        shownAs(Baseline6000, w, h),
        shownAs(Baseline9000, pictureSide(9000), pictureSide(6000)),
        shownAs(Progressive6000, w, h),
        shownAs(Baseline12000, pictureSide(12000), pictureSide(12000)),
        shownAs(Gif6000, w, h),
        shownAs(Progressive12000, pictureSide(12000), pictureSide(12000)),
        shownAs(Bmp6000, w, h),
        shownAs(Turned6000, h, w),
    };
    const std::string browser = bin("lumenaro_bench_browser");
    answerFigure(Unanswered + "selecting each picture (" + std::to_string(pictures.size()) + ", each shown)",
                 joinedArgs({browser, "answer", "pick", picsDir}, pictures), rounds);
    answerFigure(Unanswered + "Down through " + std::to_string(StepFiles) + " 6000x4000 JPEGs, each shown",
                 joinedArgs({browser, "answer", "step", dataPath(StepFolder)}, stepFiles()), rounds);
    answerFigure(Unanswered + "opening a folder of 100,000 files",
                 {browser, "answer", "open", dataDir, BigFolder, std::to_string(folderFiles(BigFolderFiles))},
                 rounds);
}

// --- The slow share -----------------------------------------------------------------

// The share far away: lumenaro_bench_share (the tests' nevershare.c) serving
// <data>/remote at <work>/share, each request answered after the delay, in a
// mount namespace of the runner's own, which goes with the runner.
struct SlowShare
{
    std::string mount;
    std::string log;
    int delayMs = 0;
    pid_t pid = -1;
} share;

bool shareMounted()
{
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" " + share.mount + " ") != std::string::npos && line.find("nevershare") != std::string::npos)
            return true;
    }
    return false;
}

// Mounts the share; the reason when it cannot.
std::string mountShare(int delayMs)
{
    const std::string server = bin("lumenaro_bench_share");
    if (::geteuid() != 0)
        return "mounting it needs root (and a mount namespace of its own)";
    if (::access(server.c_str(), X_OK) != 0)
        return "lumenaro_bench_share was not built (it needs libfuse3-dev)";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "there is no /dev/fuse";
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("no mount namespace of its own: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mounts cannot be made private: ") + std::strerror(errno);
    share.mount = workDir + "/share";
    share.log = workDir + "/share.log";
    share.delayMs = delayMs;
    ::mkdir(share.mount.c_str(), 0755);
    const std::string source = dataPath(RemoteFolder);
    const std::string delay = std::to_string(delayMs);
    const std::string errors = workDir + "/errors.log";
    share.pid = ::fork();
    if (share.pid < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (share.pid == 0) {
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (err >= 0) {
            ::dup2(err, 1);
            ::dup2(err, 2);
        }
        ::execl(server.c_str(), server.c_str(), "slow", share.mount.c_str(), share.log.c_str(), source.c_str(),
                delay.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 200 && !shareMounted(); ++i) {
        int status = 0;
        if (::waitpid(share.pid, &status, WNOHANG) == share.pid) {
            share.pid = -1;
            return "lumenaro_bench_share could not mount it (see " + errors + ")";
        }
        ::usleep(50000);
    }
    return shareMounted() ? std::string() : "it did not mount within 10 s";
}

void unmountShare()
{
    if (share.pid > 0) {
        ::kill(share.pid, SIGKILL);
        ::waitpid(share.pid, nullptr, 0);
        share.pid = -1;
    }
    if (!share.mount.empty())
        ::umount2(share.mount.c_str(), MNT_DETACH);
}

// The reads of `name` (from the share's top) the share has answered so far.
double readsOf(const std::string &name)
{
    std::ifstream in(share.log);
    const std::string start = "READ " + name + " ";
    std::string line;
    double reads = 0;
    while (std::getline(in, line))
        reads += line.rfind(start, 0) == 0;
    return reads;
}

struct Counted
{
    Result result;
    double reads;
};

Counted countingReads(const std::string &name, const std::vector<std::string> &args, Output output)
{
    const double before = readsOf(name);
    Counted counted{run(args, output), 0};
    counted.reads = readsOf(name) - before;
    return counted;
}

// The preview of a picture on the share in a freshly started browser: the
// time from the click until it is shown, against `limitReads` reads' time,
// and the share's reads, each against `cat` reading the whole file from the
// same share (forward, through the kernel's read-ahead, as a viewer that
// reads a file whole does). The longest gap of the window in each round
// (and the idle one) goes to `gaps`, kept where it is longer.
void sharePreviewFigure(const std::string &what, const std::string &file, int width, int height, int limitReads,
                        int rounds, std::vector<std::pair<double, double>> &gaps, Worst &worst)
{
    const std::string reference = "cat";
    const std::string figure = "slow share, preview of " + what;
    const std::string path = share.mount + "/" + file;
    Rounds time, reads;
    for (int i = 0; i < rounds; ++i) {
        const Counted driver = countingReads(
            file, {bin("lumenaro_bench_browser"), "answer", "pick", share.mount, shownAs(file, width, height)},
            Output::Capture);
        const Counted whole = countingReads(file, {reference, path}, Output::DevNull);
        const std::vector<double> ms = values(driver.result, "ms", figure);
        const auto [gap, idle] = gapOf(driver.result, figure);
        if (ms.size() != 1 || std::isnan(gap))
            continue;
        time.add(ms[0], wallOf(whole.result, reference), Measure::Time);
        reads.add(driver.reads, whole.reads, Measure::Count);
        gaps.resize(size_t(rounds), {std::nan(""), std::nan("")});
        if (!(gap <= gaps[size_t(i)].first))
            gaps[size_t(i)] = {gap, idle};
        worst.take(driver.result);
    }
    reads.loadStart = time.loadStart;
    addRow(figure + ": selection to shown", time, limitReads * share.delayMs, "%.1f ms", 1.0, Measure::Time);
    addRow(figure + ": reads", reads, std::nan(""), "%.0f", 1.0, Measure::Count);
}

// Why the share's figures were not taken; empty when they were.
std::string shareSkipped;

void shareFigures(int rounds)
{
    const std::string group = "slow share";
    const std::string onShare = Unanswered + "on the slow share, ";
    if (!wanted(group) && !wanted(onShare))
        return;
    // A NAS far away; on tiny data, where the figures only show that they
    // still run, a near one.
    const int delayMs = tinyData() ? 20 : 300;
    shareSkipped = mountShare(delayMs);
    if (!shareSkipped.empty()) {
        std::fprintf(stderr, "  the slow share's figures are skipped: %s\n", shareSkipped.c_str());
        unmountShare();
        return;
    }
    std::fprintf(stderr, "  the slow share: %s answering each request after %d ms\n", share.mount.c_str(), delayMs);
    const std::string browser = bin("lumenaro_bench_browser");
    const std::string picks = onShare + "selecting the JPEG and the BMP, each shown";
    if (wanted(group) || wanted(picks)) {
        std::vector<std::pair<double, double>> longest;
        Rounds gaps;
        // What a person waits for: the JPEG within 4 reads' time, the BMP within 3.
        Worst worst;
        sharePreviewFigure("6000x4000 baseline JPEG", RemoteJpeg, pictureSide(6000), pictureSide(4000), 4, rounds,
                           longest, worst);
        sharePreviewFigure("2000x1500 24-bit bottom-up BMP", RemoteBmp, pictureSide(RemoteBmpWidth),
                           pictureSide(RemoteBmpHeight), 3, rounds, longest, worst);
        for (const auto &[gap, idle] : longest)
            gaps.add(gap, idle, Measure::Time);
        addRow(picks, gaps, AnswerTarget, "%.1f ms", 1.0, Measure::Time);
        worst.show();
    }
    answerFigure(onShare + "Down through " + std::to_string(StepFiles) + " 6000x4000 JPEGs, each shown",
                 joinedArgs({browser, "answer", "step", share.mount + "/" + RemoteSteps}, stepFiles()), rounds);
    answerFigure(onShare + "opening a folder of " + (tinyData() ? std::string("20") : std::string("2,000")) + " files",
                 {browser, "answer", "open", share.mount, RemoteNames, std::to_string(folderFiles(RemoteNameFiles))},
                 rounds);
    unmountShare();
}

// Every crafted picture of the tests, each loaded in a process of its own
// as the preview and as the full view load it: the worst main-thread time
// and the worst peak memory of any, against a valid JPEG of about a
// megabyte loaded as the full view loads it. Then the worst per megabyte of
// file against the same JPEG, both in one process per round.
void hostileFigures(int rounds)
{
    const std::string folder = workDir + "/hostile";
    ::mkdir(folder.c_str(), 0755);
    const Result written = run({bin("lumenaro_bench_hostile"), "write", folder}, Output::Capture);
    mustSucceed(written, "writing the crafted pictures");
    const std::vector<std::string> files = linesOf(written, "file");
    const std::vector<std::string> valid = linesOf(written, "valid");
    if (files.empty() || valid.size() != 1) {
        anyFailure = true;
        return;
    }
    const std::vector<std::pair<std::string, std::string>> regions = {{"465", "427"}, {"1920", "1080"}};

    Rounds time;
    Rounds memory;
    std::string slowest, largest;
    for (int i = 0; i < rounds; ++i) {
        double worstMs = 0, worstKb = 0;
        bool complete = true;
        for (const std::string &file : files) {
            for (const auto &[width, height] : regions) {
                const Result r = run({bin("lumenaro_bench_hostile"), "load", file, width, height}, Output::Capture);
                const std::vector<double> ms = values(r, "ms", file);
                if (ms.size() != 1) {
                    complete = false;
                    continue;
                }
                const std::string which = file.substr(folder.size() + 1) + " at " + width + "x" + height;
                if (ms[0] > worstMs) {
                    worstMs = ms[0];
                    slowest = which;
                }
                if (r.peakKb > worstKb) {
                    worstKb = r.peakKb;
                    largest = which;
                }
            }
        }
        const Result reference = run({bin("lumenaro_bench_hostile"), "load", valid[0], "1920", "1080"},
                                     Output::Capture);
        const std::vector<double> ms = values(reference, "ms", valid[0]);
        if (!complete || ms.size() != 1)
            continue;
        time.add(worstMs, ms[0], Measure::Time);
        memory.add(worstKb, reference.peakKb, Measure::Memory);
    }
    std::fprintf(stderr, "  slowest: %s; largest peak: %s\n", slowest.c_str(), largest.c_str());
    addRow("worst hostile file, main-thread time (preview and full view)", time, 1000.0, "%.1f ms", 1.0,
           Measure::Time);
    addRow("worst hostile file, peak memory of its process", memory, 600.0, "%.1f MB", 1.0 / 1024.0,
           Measure::Memory);

    Rounds r;
    for (int i = 0; i < rounds; ++i) {
        const std::vector<double> ms = values(run({bin("lumenaro_bench_hostile")}, Output::Capture), "ms", "hostile");
        if (ms.size() == 2)
            r.add(ms[0], ms[1]);
    }
    addRow("worst hostile file per megabyte against a valid picture of the same size", r, std::nan(""), "%.1f ms",
           1.0);
}

// The file list's name sort against std::sort over folded keys, both in one
// process per round.
void sortFigure(int names, const std::string &count, int rounds, double target)
{
    Rounds r;
    for (int i = 0; i < rounds; ++i) {
        const std::vector<double> ms =
            values(run({bin("lumenaro_bench_sort"), std::to_string(names)}, Output::Capture), "ms", "sort");
        if (ms.size() == 2)
            r.add(ms[0], ms[1]);
    }
    addRow("name sort, " + count + " names \"IMG_0...\", against std::sort", r, target, "%.1f ms", 1.0);
}

void setEnvironment()
{
    const std::string screen = workDir + "/screen.json";
    std::ofstream(screen) << R"({"screens":[{"name":"bench","x":0,"y":0,"width":1920,"height":1080,)"
                          << R"("logicalDpi":96,"logicalBpi":96,"dpr":1}]})" << "\n";
    const std::string runtime = workDir + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("QT_SCALE_FACTOR");
    ::unsetenv("QT_DEBUG_PLUGINS");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <bench executables folder> <empty work folder> [rounds]\n", argv[0]);
        return 2;
    }
    binDir = argv[1];
    workDir = argv[2];
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    dataDir = workDir + "/data";
    picsDir = dataDir + "/" + PictureFolder;
    bigDir = dataDir + "/" + BigFolder;
    hugeDir = dataDir + "/" + HugeFolder;
    setEnvironment();

    printMachine();
    if (tinyData())
        std::printf("Tiny data (LUMENARO_BENCH_TINY): every figure runs, and its numbers mean nothing.\n");
    std::fflush(stdout);

    std::fprintf(stderr, "Making the data in %s\n", dataDir.c_str());
    ::mkdir(dataDir.c_str(), 0755);
    const Result made = run({bin("lumenaro_bench_data"), dataDir}, Output::DevNull);
    if (made.status != 0) {
        std::fprintf(stderr, "making the data failed (see %s/errors.log)\n", workDir.c_str());
        return 1;
    }
    std::fprintf(stderr, "Measuring, %d rounds each\n", rounds);

    if (wanted("start to the main menu"))
        startFigures(rounds * 2);
    // A keystroke reads the folder again: at 100,000 files it must stay
    // below what a person notices.
    if (wanted("open a folder")) {
        listFigures(bigDir, folderFiles(BigFolderFiles), "100,000", rounds,
                    {{50.0, Measure::Time}, {100.0, Measure::Time}, 2.5}, false);
        listFigures(hugeDir, folderFiles(HugeFolderFiles), "1,000,000", std::max(3, rounds / 2),
                    {{0.5, Measure::Ratio}, {0.5, Measure::Ratio}, std::nan("")}, true);
    }
    if (wanted("name sort")) {
        sortFigure(100000, "100,000", rounds, 0.85);
        sortFigure(1000000, "1,000,000", std::max(3, rounds / 2), 0.85);
    }
    const std::vector<std::string> djpegBase = {"djpeg", pic(Baseline6000)};
    const std::vector<std::string> djpegProg = {"djpeg", pic(Progressive6000)};
    const std::vector<std::string> djpegProg12000 = {"djpeg", pic(Progressive12000)};
    const std::vector<std::string> djpegTurned = {"djpeg", pic(Turned6000)};
    // What a person waits for: a preview within 50 ms, a full view of a
    // baseline JPEG, GIF or BMP within 100 ms. A progressive file must be
    // read through all its scans, so its figures stay ratios to djpeg's.
    const Target preview{50.0, Measure::Time}, fullView{100.0, Measure::Time};
    pictureFigure("preview, 6000x4000 baseline JPEG", "preview", Baseline6000, rounds, preview, djpegBase);
    pictureFigure("full view 1920x1080, 6000x4000 baseline JPEG", "full", Baseline6000, rounds, fullView, djpegBase);
    stepFigure(rounds, djpegBase);
    pictureFigure("preview, 6000x4000 progressive JPEG", "preview", Progressive6000, rounds, {0.2, Measure::Ratio},
                  djpegProg);
    pictureFigure("full view 1920x1080, 6000x4000 progressive JPEG", "full", Progressive6000, rounds,
                  {0.4, Measure::Ratio}, djpegProg);
    pictureFigure("preview, 12000x12000 progressive JPEG", "preview", Progressive12000, std::max(3, rounds / 2),
                  {0.1, Measure::Ratio}, djpegProg12000, 40.0);
    pictureFigure("preview, 6000x4000 baseline JPEG of EXIF orientation 6", "preview", Turned6000, rounds, preview,
                  djpegTurned);
    if (wanted("page memory"))
        pageMemoryFigure("full view 1920x1080, 6000x4000 baseline JPEG", "full", Baseline6000, rounds);
    if (wanted("peak memory, preview + full view"))
        memoryFigure(std::max(3, rounds / 2));
    const std::vector<std::string> wholeGif = {bin("lumenaro_bench_whole"), pic(Gif6000)};
    const std::vector<std::string> wholeBmp = {bin("lumenaro_bench_whole"), pic(Bmp6000)};
    pictureFigure("preview, 6000x4000 GIF", "preview", Gif6000, rounds, preview, wholeGif);
    pictureFigure("full view 1920x1080, 6000x4000 GIF", "full", Gif6000, rounds, fullView, wholeGif);
    pictureFigure("preview, 6000x4000 BMP", "preview", Bmp6000, rounds, preview, wholeBmp);
    pictureFigure("full view 1920x1080, 6000x4000 BMP", "full", Bmp6000, rounds, fullView, wholeBmp);
    if (wanted(Unanswered))
        localAnswerFigures(rounds);
    // The share's figures take minutes a round while each read holds the window.
    shareFigures(std::max(1, rounds / 4));
    if (wanted("worst hostile"))
        hostileFigures(rounds);

    std::printf("\n");
    printTable();
    std::printf("\n");
    for (const std::string &bound : bounds)
        std::printf("%s\n", bound.c_str());
    std::printf("\n");
    std::printf("Windows on Qt's offscreen platform with one 1920x1080 screen. Each round runs the program and its\n"
                "reference back to back; the ratio is the median of the per-round ratios, shown for every figure, the\n"
                "times the medians of each side. A target in ms bounds the program's own time (what a person waits\n"
                "for), a ratio target the ratio, a target in MB the difference; the spread is the lowest and highest\n"
                "quartile of what the target bounds. \"noisy\": the spread crosses the target. Load: /proc/loadavg\n"
                "(1 minute) at the start and the end of the figure. References: a Qt Widgets program showing one\n"
                "button (the start); `ls -1 <folder> > file` with LC_ALL=C.UTF-8 (the lists), a bare\n"
                "opendir()/readdir() loop in the runner (the open-folder bound); `djpeg <file> > /dev/null` (JPEG,\n"
                "and the step with Down); lumenaro_bench_whole <file> > /dev/null, which decodes a whole GIF (giflib)\n"
                "or BMP to PPM as djpeg does a JPEG (GIF, BMP); std::sort over precomputed case-folded keys (the name sort); the same driver with\n"
                "LUMENARO_NO_PAGEMEMORY=1 (page memory).\n"
                "Pictures: the first showing in a freshly started browser.\n"
                "Memory: peak resident size (whole process for the start).\n"
                "Longest unanswered time: the longest gap between the ticks of a 5 ms timer on the browser's main\n"
                "thread, from the first input to the last result shown; reference: the idle browser's over 0.5 s.\n"
                "Slow share: the tests' FUSE file system (nevershare.c, slow mode) serving the data's remote\n"
                "folder, every request answered after the delay, in the runner's own mount namespace; its reads\n"
                "are the READ requests it answered for the file; reference: `cat <file> > /dev/null` reading the\n"
                "whole file from the share; the preview's target is 4 reads' time for the JPEG and 3 for the BMP.\n");
    if (!shareSkipped.empty())
        std::printf("The slow share's figures were skipped: %s.\n", shareSkipped.c_str());
    std::printf("\n");
    int missed = 0, noisy = 0;
    for (const Row &r : rows) {
        missed += r.verdict == "NO";
        noisy += r.verdict == "noisy";
    }
    if (anyFailure || missed > 0)
        std::printf("Some figures miss their target.\n");
    else if (noisy > 0)
        std::printf("No figure misses its target; %d are noisy.\n", noisy);
    else
        std::printf("Every figure is within its target.\n");
    if (tinyData()) // a run on tiny data only shows that every figure still runs
        return anyFailure ? 1 : 0;
    return anyFailure || missed > 0 ? 1 : 0;
}
