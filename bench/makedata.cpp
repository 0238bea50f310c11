// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the benchmark's folders and pictures under the folder it is given:
// folders of 100,000 and 1,000,000 empty files, large BMP, GIF and JPEG
// pictures, the pictures stepped through with Down, and what the slow share
// serves.
#include "benchdata.h"

#include "support/picturefixtures.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumenaro;
using namespace lumenaro::bench;

namespace {

// Mixes the two coordinates into 32 bits with wrapping unsigned arithmetic, so every run makes the
// same pixels and therefore the same files; photoRow uses only its low 4 bits.
quint32 hash(quint32 x, quint32 y)
{
    quint32 h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

// Something like a photograph for the encoders: smooth shading, edges and a
// little grain, so that the files are neither trivially small nor noise.
void photoRow(int width, int height, int y, uchar *rgb)
{
    for (int x = 0; x < width; ++x) {
        const quint32 n = hash(quint32(x), quint32(y));
        // The low 4 bits give 0..15, so the grain runs from -8 to 7.
        const int grain = int(n & 15) - 8;
        // Cells 97 columns wide and 61 rows high, one in five along each diagonal, get 40 more
        // red; the cell at x=0, y=0 is one of them.
        const bool stripe = ((x / 97) + (y / 61)) % 5 == 0;
        const int r = (x * 255) / width + grain + (stripe ? 40 : 0);
        const int g = (y * 255) / height + grain;
        // A triangle wave over x+y with a period of 512, halved and lifted by 64: for x+y=300,
        // 300%256=44, so 255-44=211, then 105+64=169 before the grain.
        const int b = ((x + y) % 512 < 256 ? (x + y) % 256 : 255 - (x + y) % 256) / 2 + 64 + grain;
        // The grain and the stripe can push a channel outside 0..255, hence the clamp.
        rgb[3 * x] = uchar(qBound(0, r, 255));
        rgb[3 * x + 1] = uchar(qBound(0, g, 255));
        rgb[3 * x + 2] = uchar(qBound(0, b, 255));
    }
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // An empty encoding counts as a failure as well, so no empty picture file is left behind.
    if (bytes.isEmpty() || !test::writeNativeFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    // Prints only the last part of the path, with the size in MB.
    std::printf("  %-22s %6.1f MB\n", qPrintable(path.section(QLatin1Char('/'), -1)),
                double(bytes.size()) / (1024.0 * 1024.0));
    // Flushed so that each line appears as soon as its file is written, even when stdout is a pipe
    // or a file.
    std::fflush(stdout);
    return true;
}

QByteArray jpeg(QSize size, bool progressive)
{
    // The encoder gets rows from photoRow through the callback, by row index.
    test::JpegOptions options{.progressive = progressive, .quality = 90};
    return test::jpegBytes(
        size, [size](int y, uchar *rgb) { photoRow(size.width(), size.height(), y, rgb); }, options);
}

bool writeJpeg(const QString &folder, const char *name, QSize size, bool progressive)
{
    return writeFile(folder + QLatin1Char('/') + QLatin1String(name), jpeg(size, progressive));
}

QImage photo(QSize size)
{
    // RGB888 has 3 bytes per pixel, the layout photoRow writes.
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        photoRow(size.width(), size.height(), y, image.scanLine(y));
    return image;
}

// A 256-colour picture: the photograph's shading on a fixed palette.
QImage palettePhoto(QSize size)
{
    QImage image(size, QImage::Format_Indexed8);
    QList<QRgb> colours;
    // A 3-3-2 palette: bits 7-5 of the index are red, 4-2 green, 1-0 blue; index 0xFF gives (0xE0,
    // 0xE0, 0xC0).
    for (int i = 0; i < 256; ++i)
        colours.append(qRgb((i & 0xE0), (i & 0x1C) << 3, (i & 0x03) << 6));
    image.setColorTable(colours);
    // One scratch row, reused for every line of the picture.
    std::vector<uchar> rgb(size_t(size.width()) * 3);
    for (int y = 0; y < size.height(); ++y) {
        photoRow(size.width(), size.height(), y, rgb.data());
        uchar *out = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            out[x] = uchar((rgb[3 * x] & 0xE0) | ((rgb[3 * x + 1] >> 3) & 0x1C) | (rgb[3 * x + 2] >> 6));
    }
    return image;
}

// The many-files folder: mostly JPEG names as cameras give them, some other
// kinds, a few names that are not plain ASCII.
bool makeManyFiles(const QString &folder, int files)
{
    const QByteArray native = folder.toUtf8();
    // The folder must not exist yet: mkdir fails on an existing one, and this returns false
    // without a message.
    if (::mkdir(native.constData(), 0755) != 0)
        return false;
    static const char *const prefixes[] = {"IMG_", "DSC", "Foto ", "Vacaciones_2019_"};
    // Chosen by i%10: six ".jpg" and one ".JPG", so 7 names in 10 are JPEG names.
    static const char *const endings[] = {".jpg", ".jpg", ".jpg", ".jpg", ".jpg", ".jpg",
                                          ".JPG", ".gif", ".bmp", ".txt"};
    int jpegs = 0;
    char name[128];
    for (int i = 0; i < files; ++i) {
        const char *ending = endings[i % 10];
        // One name in a hundred has no camera prefix and holds non-ASCII bytes.
        if (i % 100 == 42)
            std::snprintf(name, sizeof name, "%s/A\xC3\xB1o nuevo %06d%s", native.constData(), i, ending);
        else
            std::snprintf(name, sizeof name, "%s/%s%06d%s", native.constData(), prefixes[(i / 7) % 4], i, ending);
        // O_EXCL makes a repeated or already present name a failure; each file is closed at once
        // and stays empty.
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
        if (std::strcmp(ending, ".jpg") == 0 || std::strcmp(ending, ".JPG") == 0)
            ++jpegs;
    }
    std::printf("  %-22s %d files\n", qPrintable(folder.section(QLatin1Char('/'), -1)), files);
    std::fflush(stdout);
    // False when the number of JPEG names made differs from jpegsAmong(files).
    return jpegs == jpegsAmong(files);
}

QString under(const QString &folder, const char *name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}

bool makeFolder(const QString &folder)
{
    // 0755, like the other folders; an existing folder counts as a failure here.
    if (::mkdir(folder.toUtf8().constData(), 0755) == 0)
        return true;
    std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
    return false;
}

// The same file under a second name (a hard link: no second copy on the disc).
bool linkFile(const QString &from, const QString &to)
{
    // Both names must be on one file system, and `to` must not exist yet.
    if (::link(from.toUtf8().constData(), to.toUtf8().constData()) == 0)
        return true;
    std::fprintf(stderr, "cannot link %s to %s\n", qPrintable(to), qPrintable(from));
    return false;
}

QString stepName(int i)
{
    // Two digits, counted from 1: i=0 gives "paso01.jpg", i=19 gives "paso20.jpg".
    return QStringLiteral("paso%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'));
}

// The pictures stepped through with Down, and the slow share's folder.
bool makeStepsAndShare(const QString &root, const QByteArray &baseline6000)
{
    const QString steps = under(root, StepFolder);
    const QString remote = under(root, RemoteFolder);
    const QString remoteSteps = under(remote, RemoteSteps);
    if (!makeFolder(steps) || !makeFolder(remote) || !makeFolder(remoteSteps))
        return false;
    // Computed only to check that it matches the 6000x4000 JPEG passed in, which the even steps
    // reuse instead of a new encoding.
    const QSize first(pictureSide(StepWidth), pictureSide(StepHeights[0]));
    const QByteArray second = jpeg(QSize(pictureSide(StepWidth), pictureSide(StepHeights[1])), false);
    if (baseline6000.isEmpty() || second.isEmpty() || first != QSize(pictureSide(6000), pictureSide(4000)))
        return false;
    for (int i = 0; i < StepFiles; ++i) {
        const QString path = steps + QLatin1Char('/') + stepName(i);
        // Even steps get the baseline JPEG and odd ones the second size; each is hard-linked into
        // the share's steps folder, so both folders hold the same bytes.
        if (!writeFile(path, i % 2 == 0 ? baseline6000 : second)
            || !linkFile(path, remoteSteps + QLatin1Char('/') + stepName(i)))
            return false;
    }
    QImage bmp = photo(QSize(pictureSide(RemoteBmpWidth), pictureSide(RemoteBmpHeight)));
    if (!writeFile(under(remote, RemoteJpeg), baseline6000)
        || !writeFile(under(remote, RemoteBmp), test::bmpBytes(bmp, {.bitsPerPixel = 24, .topDown = false})))
        return false;
    // makeManyFiles makes this folder itself, so it is not made above.
    return makeManyFiles(under(remote, RemoteNames), folderFiles(RemoteNameFiles));
}

} // namespace

int main(int argc, char *argv[])
{
    // Exactly one argument: the folder the data goes under.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <empty folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString pics = root + QLatin1Char('/') + QLatin1String(PictureFolder);
    // The two many-files folders come first; the first failure skips the rest, pictures included.
    if (!makeManyFiles(root + QLatin1Char('/') + QLatin1String(BigFolder), folderFiles(BigFolderFiles))
        || !makeManyFiles(root + QLatin1Char('/') + QLatin1String(HugeFolder), folderFiles(HugeFolderFiles))
        || ::mkdir(pics.toUtf8().constData(), 0755) != 0) {
        std::fprintf(stderr, "cannot make the folders under %s\n", argv[1]);
        return 1;
    }
    // Encoded once and reused: under two names, with an EXIF orientation added, for the steps and
    // on the share.
    const QByteArray baseline6000 = jpeg(QSize(pictureSide(6000), pictureSide(4000)), false);
    // The && chain stops at the first failed write; writeFile has already printed which one.
    bool ok = writeFile(pics + QLatin1Char('/') + QLatin1String(Baseline6000), baseline6000)
              && writeFile(pics + QLatin1Char('/') + QLatin1String(NextBaseline6000), baseline6000)
              && writeFile(pics + QLatin1Char('/') + QLatin1String(Turned6000),
                           test::withExif(baseline6000, test::exifOrientation(6)))
              && writeJpeg(pics, Progressive6000, QSize(pictureSide(6000), pictureSide(4000)), true)
              && writeJpeg(pics, Baseline9000, QSize(pictureSide(9000), pictureSide(6000)), false)
              && writeJpeg(pics, Baseline12000, QSize(pictureSide(12000), pictureSide(12000)), false)
              && writeJpeg(pics, Progressive12000, QSize(pictureSide(12000), pictureSide(12000)), true);
    const QString gif = pics + QLatin1Char('/') + QLatin1String(Gif6000);
    const QString bmp = pics + QLatin1Char('/') + QLatin1String(Bmp6000);
    // `ok &&` skips the costly GIF and BMP encodes once anything has failed.
    ok = ok && writeFile(gif, test::gifBytes(palettePhoto(QSize(pictureSide(6000), pictureSide(4000)))));
    ok = ok && writeFile(bmp, test::bmpBytes(photo(QSize(pictureSide(6000), pictureSide(4000)))));
    ok = ok && makeStepsAndShare(root, baseline6000);
    // Any failure gives exit status 1.
    return ok ? 0 : 1;
}
