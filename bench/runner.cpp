// SPDX-License-Identifier: GPL-3.0-or-later
// Runs every figure against its reference, alternating the two (A B A B ...)
// so that a change in the machine's load hits both alike, and prints one
// table of medians.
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
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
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
// or written to `file`; its errors go to the work folder's log.
Result run(const std::vector<std::string> &args, Output output, const std::string &file = {})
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

double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// --- The table -----------------------------------------------------------------

struct Row
{
    std::string figure;
    std::string program;
    std::string reference;
    std::string ratio;
    std::string target;
    bool ok = false;
};

std::vector<Row> rows;

std::string format(const char *fmt, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, v);
    return buffer;
}

// Adds a row to the table and shows it while the figures are taken.
void addRow(const Row &row)
{
    rows.push_back(row);
    std::fprintf(stderr, "  %-52s %s / %s\n", row.figure.c_str(), row.program.c_str(), row.reference.c_str());
}

void addRatioRow(const std::string &figure, const std::vector<double> &a, const std::vector<double> &b,
                 double target, const char *unit, double scale = 1.0)
{
    const double ma = median(a);
    const double mb = median(b);
    const double ratio = ma / mb;
    Row row;
    row.figure = figure;
    row.program = format("%.1f ", ma * scale) + unit;
    row.reference = format("%.1f ", mb * scale) + unit;
    row.ratio = format("%.3f", ratio);
    row.target = format("<= %.2f", target);
    row.ok = !a.empty() && !b.empty() && ratio <= target;
    addRow(row);
}

void printTable()
{
    const std::string head[6] = {"figure", "this program (median)", "reference (median)", "ratio", "target", "ok?"};
    size_t widths[6];
    for (int i = 0; i < 6; ++i)
        widths[i] = head[i].size();
    for (const Row &r : rows) {
        widths[0] = std::max(widths[0], r.figure.size());
        widths[1] = std::max(widths[1], r.program.size());
        widths[2] = std::max(widths[2], r.reference.size());
        widths[3] = std::max(widths[3], r.ratio.size());
        widths[4] = std::max(widths[4], r.target.size());
    }
    auto line = [&](const std::string *cells) {
        std::printf("|");
        for (int i = 0; i < 6; ++i)
            std::printf(" %-*s |", int(widths[i]), cells[i].c_str());
        std::printf("\n");
    };
    line(head);
    std::printf("|");
    for (int i = 0; i < 6; ++i)
        std::printf("%s|", std::string(widths[i] + 2, '-').c_str());
    std::printf("\n");
    for (const Row &r : rows) {
        const std::string cells[6] = {r.figure, r.program, r.reference, r.ratio, r.target, r.ok ? "yes" : "NO"};
        line(cells);
    }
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

std::string bin(const char *name)
{
    return binDir + "/" + name;
}

std::string pic(const char *name)
{
    return picsDir + "/" + name;
}

// Alternates A and B for `rounds` rounds; each collects its own samples.
void alternate(int rounds, const std::function<void()> &a, const std::function<void()> &b)
{
    for (int i = 0; i < rounds; ++i) {
        a();
        b();
    }
}

void startFigures(int rounds)
{
    std::vector<double> wallA, wallB, memA, memB;
    // One of each first, untimed: the first start after a build reads the
    // libraries from the disc.
    run({bin("lumenaro_bench_start")}, Output::DevNull);
    run({bin("lumenaro_bench_button")}, Output::DevNull);
    alternate(
        rounds,
        [&] {
            const Result r = run({bin("lumenaro_bench_start")}, Output::DevNull);
            mustSucceed(r, "start");
            wallA.push_back(r.wallMs);
            memA.push_back(r.peakKb);
        },
        [&] {
            const Result r = run({bin("lumenaro_bench_button")}, Output::DevNull);
            mustSucceed(r, "button");
            wallB.push_back(r.wallMs);
            memB.push_back(r.peakKb);
        });
    addRatioRow("start to the main menu shown: wall time", wallA, wallB, 1.25, "ms");
    addRatioRow("start to the main menu shown: peak memory", memA, memB, 1.25, "MB", 1.0 / 1024.0);
}

// `ls -1` of the big folder into a file, as `ls -1 folder > list` does.
void runLs(std::vector<double> &samples)
{
    const Result r = run({"ls", "-1", bigDir}, Output::File, workDir + "/ls-output.txt");
    mustSucceed(r, "ls");
    samples.push_back(r.wallMs);
}

void listFigures(int rounds)
{
    std::vector<double> keysA, keysB, openA, openB;
    alternate(
        rounds,
        [&] {
            const Result r = run({bin("lumenaro_bench_browser"), "keys", bigDir}, Output::Capture);
            for (double v : values(r, "ms", "keystroke"))
                keysA.push_back(v);
        },
        [&] { runLs(keysB); });
    addRatioRow("filter box keystroke, 100,000 files (per key)", keysA, keysB, 1.0, "ms");

    alternate(
        rounds,
        [&] {
            const Result r = run({bin("lumenaro_bench_browser"), "open", dataDir, BigFolder, "2"}, Output::Capture);
            for (double v : values(r, "ms", "open folder"))
                openA.push_back(v);
        },
        [&] { runLs(openB); });
    addRatioRow("open a folder of 100,000 files (folder list)", openA, openB, 1.0, "ms");
}

// A picture figure: the driver's timings against a whole-file tool.
void pictureFigure(const std::string &figure, const char *mode, const char *file, int rounds, double target,
                   const std::vector<std::string> &reference)
{
    std::vector<double> a, b;
    run(reference, Output::DevNull); // the file into the page cache
    alternate(
        rounds,
        [&] {
            const Result r = run({bin("lumenaro_bench_browser"), mode, picsDir, file, "3"}, Output::Capture);
            for (double v : values(r, "ms", figure))
                a.push_back(v);
        },
        [&] {
            const Result r = run(reference, Output::DevNull);
            mustSucceed(r, reference.front());
            b.push_back(r.wallMs);
        });
    addRatioRow(figure, a, b, target, "ms");
}

void memoryFigure(int rounds)
{
    std::vector<double> opened, peak, growth;
    for (int i = 0; i < rounds; ++i) {
        const Result r = run({bin("lumenaro_bench_browser"), "memory", picsDir, Baseline9000, Baseline12000},
                             Output::Capture);
        const std::vector<double> kb = values(r, "kb", "memory");
        if (kb.size() != 2)
            continue;
        opened.push_back(kb[0]);
        peak.push_back(kb[1]);
        growth.push_back(kb[1] - kb[0]);
    }
    const double more = median(growth) / 1024.0;
    Row row;
    row.figure = "peak memory, preview + full view of 9000x6000 and 12000x12000 JPEG";
    row.program = format("%.1f MB", median(peak) / 1024.0);
    row.reference = format("%.1f MB", median(opened) / 1024.0);
    row.ratio = format("%+.1f MB", more);
    row.target = "<= +40 MB";
    row.ok = !growth.empty() && more <= 40.0;
    addRow(row);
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
    setEnvironment();

    printMachine();
    std::fflush(stdout);

    std::fprintf(stderr, "Making the data in %s\n", dataDir.c_str());
    ::mkdir(dataDir.c_str(), 0755);
    const Result made = run({bin("lumenaro_bench_data"), dataDir}, Output::DevNull);
    if (made.status != 0) {
        std::fprintf(stderr, "making the data failed (see %s/errors.log)\n", workDir.c_str());
        return 1;
    }
    std::fprintf(stderr, "Measuring, %d rounds each\n", rounds);

    startFigures(rounds * 2);
    listFigures(rounds);
    const std::vector<std::string> djpegBase = {"djpeg", pic(Baseline6000)};
    const std::vector<std::string> djpegProg = {"djpeg", pic(Progressive6000)};
    pictureFigure("preview, 6000x4000 baseline JPEG", "preview", Baseline6000, rounds, 0.15, djpegBase);
    pictureFigure("full view 1920x1080, 6000x4000 baseline JPEG", "full", Baseline6000, rounds, 0.35, djpegBase);
    pictureFigure("preview, 6000x4000 progressive JPEG", "preview", Progressive6000, rounds, 1.3, djpegProg);
    memoryFigure(std::max(3, rounds / 2));
    const std::vector<std::string> wholeGif = {bin("lumenaro_bench_whole"), pic(Gif6000)};
    const std::vector<std::string> wholeBmp = {bin("lumenaro_bench_whole"), pic(Bmp6000)};
    pictureFigure("preview, 6000x4000 GIF", "preview", Gif6000, rounds, 0.15, wholeGif);
    pictureFigure("full view 1920x1080, 6000x4000 GIF", "full", Gif6000, rounds, 0.35, wholeGif);
    pictureFigure("preview, 6000x4000 BMP", "preview", Bmp6000, rounds, 0.15, wholeBmp);
    pictureFigure("full view 1920x1080, 6000x4000 BMP", "full", Bmp6000, rounds, 0.35, wholeBmp);

    std::printf("\n");
    printTable();
    std::printf("\n");
    std::printf("Windows on Qt's offscreen platform with one 1920x1080 screen; times are medians of every sample,\n"
                "taken alternately with the reference. References: a Qt Widgets program showing one button\n"
                "(the start); `ls -1 <folder> > file` with LC_ALL=C.UTF-8 (the lists); `djpeg <file> > /dev/null`\n"
                "(JPEG); lumenaro_bench_whole <file> > /dev/null, which decodes a whole GIF (giflib) or BMP to PPM\n"
                "as djpeg does a JPEG (GIF, BMP). Memory: peak resident size (whole process for the start).\n\n");
    bool allOk = !anyFailure;
    for (const Row &r : rows)
        allOk = allOk && r.ok;
    std::printf("%s\n", allOk ? "Every figure is within its target." : "Some figures miss their target.");
    return allOk ? 0 : 1;
}
