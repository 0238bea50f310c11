// SPDX-License-Identifier: GPL-3.0-or-later
// Measures what the crafted hostile pictures of the tests cost to load.
//
//   crafted write <folder>              writes them, one file each, and lists
//                                       name, expected error and budget
//   crafted load <file> [budget] [WxH]  loads one as the browser would
//                                       (region 1920x1080 unless given) and
//                                       prints the error number and the time
//
// Run "load" under /usr/bin/time -v for the peak memory. Not instrumented.
#include "support/craftedpictures.h"
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"

#include "platform/pictures/budget.h"
#include "platform/pictures/picture.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

using namespace lumenaro;

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "write") {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        for (const test::CraftedPicture &c : test::craftedPictures()) {
            const QString path = folder + QLatin1Char('/') + c.name;
            if (!test::writeNativeFile(path, c.bytes)) {
                std::fprintf(stderr, "crafted: cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("%s %d %lld %lld\n", qPrintable(c.name), c.error, static_cast<long long>(c.budget),
                        static_cast<long long>(c.bytes.size()));
        }
        return 0;
    }
    if (argc >= 3 && QByteArray(argv[1]) == "load") {
        const QString path = QString::fromLocal8Bit(argv[2]);
        const qint64 budget = argc >= 4 ? QByteArray(argv[3]).toLongLong() : 0;
        QSize region(1920, 1080);
        if (argc >= 5) {
            const QList<QByteArray> parts = QByteArray(argv[4]).split('x');
            if (parts.size() == 2)
                region = QSize(parts[0].toInt(), parts[1].toInt());
        }
        if (budget > 0)
            decode::setMemoryBudget(budget);
        QElapsedTimer timer;
        timer.start();
        QSize size;
        const int error = test::errorOf([&] { size = pictureFromFile(path, region).size(); });
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%s: error %d, %dx%d, %.2f ms\n", argv[2], error, size.width(), size.height(), ms);
        return 0;
    }
    std::fprintf(stderr, "usage: crafted write <folder> | crafted load <file> [budget] [WxH]\n");
    return 2;
}
