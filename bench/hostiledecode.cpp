// SPDX-License-Identifier: GPL-3.0-or-later
// What the worst hostile picture costs against a valid one, per megabyte of
// file: every crafted picture of the tests of at least 64 KB (smaller ones
// cost the loader's fixed start, which per megabyte means nothing), and a
// valid JPEG of about a megabyte, each loaded as the full view loads it
// (1920x1080), the median of three loads each. Prints
//
//   ms <the worst hostile file, per megabyte>
//   ms <the valid picture, per megabyte>
#include "support/craftedpictures.h"
#include "support/picturefixtures.h"
#include "support/runtimefixture.h"

#include "platform/pictures/picture.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cstdio>

using namespace lumenaro;

namespace {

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

} // namespace

int main()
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
    // A photo-like picture at high quality: about a megabyte.
    const QByteArray valid = test::jpegBytes(test::blockPicture(QSize(1400, 1000), 2), {.quality = 97});
    std::fprintf(stderr, "worst: %s\n", qPrintable(worstName));
    std::printf("ms %.3f\nms %.3f\n", worst, msPerMegabyte(valid));
    return 0;
}
