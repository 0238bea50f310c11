// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for the GIF and BMP figures, doing for those formats what
// djpeg does for JPEG: decodes the whole picture, row by row with small
// buffers, and writes it to standard output as a binary PPM.
//
//   lumenaro_bench_whole <picture.gif|picture.bmp> > picture.ppm
//
// GIF goes through giflib, the library the program uses; BMP is read as the
// uncompressed 24-bit bottom-up file lumenaro_bench_data writes (other kinds
// are refused). No Qt, so the process is as light as djpeg's.
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gif_lib.h>

namespace {

// Binary PPM (P6) header with largest sample 255, so each pixel that follows is three bytes: red,
// green, blue.
bool writePpmHeader(int width, int height)
{
    return std::printf("P6\n%d %d\n255\n", width, height) > 0;
}

// Only the first frame is decoded. Records are read in order and extensions skipped until the
// first image descriptor. Reaching the terminator first is a failure.
int wholeGif(const char *path)
{
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path, &error);
    if (!gif)
        return 1;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return 1;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return 1;
            // An extension is a chain of sub-blocks. giflib sets block to null after the last one,
            // and the chain must be consumed before the next record can be read.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return 1;
            }
        }
    } while (record != IMAGE_DESC_RECORD_TYPE && record != TERMINATE_RECORD_TYPE);
    if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR)
        return 1;
    const int width = gif->Image.Width;
    const int height = gif->Image.Height;
    // A frame's local colour table wins over the file's global one. With neither, there is nothing
    // to map indexes to.
    const ColorMapObject *map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    // Interlaced frames are refused because DGifGetLine returns rows in pass order, while the PPM
    // needs them top to bottom.
    if (!map || width <= 0 || height <= 0 || gif->Image.Interlace)
        return 1;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    std::vector<unsigned char> rgb(size_t(width) * 3);
    writePpmHeader(width, height);
    for (int y = 0; y < height; ++y) {
        if (DGifGetLine(gif, line.data(), width) == GIF_ERROR)
            return 1;
        for (int x = 0; x < width; ++x) {
            // An index past the end of the table takes entry 0 instead of reading beyond the
            // colours.
            const GifColorType &c = map->Colors[line[size_t(x)] < map->ColorCount ? line[size_t(x)] : 0];
            rgb[size_t(3 * x)] = c.Red;
            rgb[size_t(3 * x + 1)] = c.Green;
            rgb[size_t(3 * x + 2)] = c.Blue;
        }
        std::fwrite(rgb.data(), 1, rgb.size(), stdout);
    }
    DGifCloseFile(gif, &error);
    return 0;
}

unsigned le32(const unsigned char *p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
}

int wholeBmp(const char *path)
{
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return 1;
    unsigned char header[54];
    // The 54 bytes are the 14-byte file header plus the 40-byte info header. The width, height,
    // bit count and compression fields sit at fixed offsets in them.
    if (::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header) || header[0] != 'B' || header[1] != 'M')
        return 1;
    const unsigned offset = le32(header + 10);
    const int width = int(le32(header + 18));
    const int height = int(le32(header + 22));
    const int bits = header[28] | header[29] << 8;
    // Only uncompressed (compression 0), 24-bit files with a positive height, meaning bottom-up,
    // get past this check.
    if (width <= 0 || height <= 0 || bits != 24 || le32(header + 30) != 0)
        return 1;
    // Rows are padded to a multiple of four bytes: a width of 19 needs 57 bytes, which round up to
    // 60.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    std::vector<unsigned char> row(stride);
    std::vector<unsigned char> rgb(size_t(width) * 3);
    writePpmHeader(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so output row 0 is the file's last row. With height 7 it is
        // read at offset + 6 * stride. The bytes are blue, green, red, so the outer two swap.
        const off_t at = off_t(offset) + off_t(height - 1 - y) * off_t(stride);
        if (::pread(fd, row.data(), stride, at) != ssize_t(stride))
            return 1;
        for (int x = 0; x < width; ++x) {
            rgb[size_t(3 * x)] = row[size_t(3 * x + 2)];
            rgb[size_t(3 * x + 1)] = row[size_t(3 * x + 1)];
            rgb[size_t(3 * x + 2)] = row[size_t(3 * x)];
        }
        std::fwrite(rgb.data(), 1, rgb.size(), stdout);
    }
    ::close(fd);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <picture.gif|picture.bmp>\n", argv[0]);
        return 2;
    }
    const char *path = argv[1];
    const size_t n = std::strlen(path);
    // Only a name ending exactly in ".gif" goes to giflib. Anything else, "x.GIF" included, is
    // tried as BMP and fails there unless it starts with "BM".
    const int status = n > 4 && std::strcmp(path + n - 4, ".gif") == 0 ? wholeGif(path) : wholeBmp(path);
    if (status != 0)
        std::fprintf(stderr, "%s: cannot decode %s\n", argv[0], path);
    return status;
}
