// SPDX-License-Identifier: GPL-3.0-or-later
// Times sending one file to a home trash that already holds <entries>
// entries of the same name ("f.jpg", "f.2.jpg", ...), the worst a person's
// trash can make of the search for a free name, against the same with an
// empty trash. Everything lives in a folder of its own under $TMPDIR.
//
//   lumenaro_bench_trash <entries>
//
// Prints "ms <milliseconds>" for the crowded trash, then for the empty one,
// each the best of five.
#include "platform/system/nativesystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using lumenaro::native::HeldFile;

bool touch(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    return fd >= 0 && ::close(fd) == 0;
}

int removeEntry(const char *path, const struct stat *, int type, FTW *)
{
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

// One trashing into a trash of `entries` same-named entries; milliseconds,
// or a negative number when it failed.
double trashOnce(const std::string &box, int entries)
{
    const std::string trash = box + "/datos/Trash", pictures = box + "/fotos";
    for (const std::string &folder : {box, box + "/datos", trash, trash + "/files", trash + "/info", pictures})
        ::mkdir(folder.c_str(), 0700);
    for (int n = 1; n <= entries; ++n) {
        const std::string entry = n == 1 ? "f.jpg" : "f." + std::to_string(n) + ".jpg";
        if (!touch(trash + "/info/" + entry + ".trashinfo"))
            return -1;
    }
    ::setenv("XDG_DATA_HOME", (box + "/datos").c_str(), 1);
    if (!touch(pictures + "/f.jpg"))
        return -1;
    HeldFile held;
    if (held.take(pictures, "f.jpg") != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const bool moved = held.discard().moved();
    const auto end = std::chrono::steady_clock::now();
    ::nftw(box.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return moved ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
}

double bestOfFive(const std::string &box, int entries)
{
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const double ms = trashOnce(box, entries);
        if (ms < 0)
            return ms;
        best = std::min(best, ms);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || std::atoi(argv[1]) < 0) {
        std::fprintf(stderr, "usage: %s <entries>\n", argv[0]);
        return 2;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string box = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumenaro-bench-trash-XXXXXX";
    if (!::mkdtemp(box.data()))
        return 1;
    const double crowded = bestOfFive(box, std::atoi(argv[1]));
    const double empty = bestOfFive(box, 0);
    ::rmdir(box.c_str());
    if (crowded < 0 || empty < 0) {
        std::printf("error the file did not go to the trash\n");
        return 1;
    }
    std::printf("ms %.3f\nms %.3f\n", crowded, empty);
    return 0;
}
