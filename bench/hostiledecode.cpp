// SPDX-License-Identifier: GPL-3.0-or-later
// The crafted pictures of the tests, measured as the program loads them.
//
//   lumenaro_bench_hostile write <folder>
//       writes every crafted picture, and a valid JPEG of about a megabyte
//       to compare with, into the folder; prints "file <path>" for each
//       crafted one and "valid <path>" for the JPEG
//   lumenaro_bench_hostile load <path> <width> <height>
//       loads one file as the windows do (pictureFromFile) for a region of
//       that size, on this thread, and prints "ms <time>" and "result <the
//       error number, 0 when shown>"; the runner starts one process a file,
//       so that its peak memory is that file's
//   lumenaro_bench_hostile
//       what the worst crafted picture of at least 64 KB costs per megabyte
//       of file against the valid JPEG, each loaded as the full view loads
//       it (1920x1080) from memory, the median of three loads each (smaller
//       files cost the loader's fixed start, which per megabyte means
//       nothing); prints
//         ms <the worst crafted file, per megabyte>
//         ms <the valid picture, per megabyte>
#include "support/craftedpictures.h"
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"

#include "platform/pictures/picture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace lumenaro;

namespace {

// A photo-like picture at high quality: about a megabyte.
QByteArray validJpeg()
{
    return test::jpegBytes(test::blockPicture(QSize(1400, 1000), 2), {.quality = 97});
}

double msPerMegabyte(const QByteArray &bytes)
{
    std::array<double, 3> ms{};
    for (double &m : ms) {
        QElapsedTimer timer;
        timer.start();
        test::errorOf([&] { pictureFromData(bytes, QSize(1920, 1080)); });
        m = double(timer.nsecsElapsed()) / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return ms[1] / (double(bytes.size()) / (1024.0 * 1024.0));
}

int perMegabyte()
{
    double worst = 0;
    QString worstName;
    for (const test::CraftedPicture &c : test::craftedPictures()) {
        if (c.bytes.size() < 64 * 1024 || c.budget != 0)
            continue;
        const double cost = msPerMegabyte(c.bytes);
        if (cost > worst) {
            worst = cost;
            worstName = c.name;
        }
    }
    std::fprintf(stderr, "worst per megabyte: %s\n", qPrintable(worstName));
    std::printf("ms %.3f\nms %.3f\n", worst, msPerMegabyte(validJpeg()));
    return 0;
}

bool save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

int writeAll(const QString &folder)
{
    const QDir dir(folder);
    for (const test::CraftedPicture &c : test::craftedPictures()) {
        // Those made for a lowered memory budget are valid pictures here.
        const QString path = dir.filePath(c.name);
        if (!save(path, c.bytes)) {
            std::printf("error cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("file %s\n", qPrintable(path));
    }
    const QString valid = dir.filePath(QStringLiteral("valid-reference.jpg"));
    if (!save(valid, validJpeg())) {
        std::printf("error cannot write %s\n", qPrintable(valid));
        return 1;
    }
    std::printf("valid %s\n", qPrintable(valid));
    return 0;
}

int loadOne(const QString &path, QSize region)
{
    QElapsedTimer timer;
    timer.start();
    const int error = test::errorOf([&] { pictureFromFile(path, region); });
    std::printf("ms %.3f\nresult %d\n", double(timer.nsecsElapsed()) / 1e6, error);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        return writeAll(QString::fromLocal8Bit(argv[2]));
    if (argc == 5 && std::strcmp(argv[1], "load") == 0)
        return loadOne(QString::fromLocal8Bit(argv[2]), QSize(std::atoi(argv[3]), std::atoi(argv[4])));
    if (argc == 1)
        return perMegabyte();
    std::fprintf(stderr, "usage: %s [write <folder> | load <file> <width> <height>]\n", argv[0]);
    return 2;
}
