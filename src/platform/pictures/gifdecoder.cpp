// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures/gifdecoder.h"

#include "platform/pictures/budget.h"
#include "platform/pictures/bytesource.h"

#include "platform/errors/runtimeerror.h"

#include <array>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace lumenaro::decode {

namespace {

int readGif(GifFileType *gif, GifByteType *buffer, int count)
{
    if (count <= 0)
        return 0;
    return int(static_cast<ByteSource *>(gif->UserData)->read(buffer, count));
}

struct GifCloser
{
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// A giflib call failed: a read error if there was one, else damaged data.
[[noreturn]] void raiseGifFailure(const ByteSource &source)
{
    if (source.errorNumber() != 0)
        raiseError(source.errorNumber());
    raiseDamaged();
}

// The colours of the frame's indices, premultiplied; indices the colour
// map does not reach are opaque black.
std::array<QRgb, 256> frameColours(const GifFileType &gif, int transparent)
{
    std::array<QRgb, 256> colours;
    colours.fill(qRgb(0, 0, 0));
    const ColorMapObject *map = gif.Image.ColorMap ? gif.Image.ColorMap : gif.SColorMap;
    if (map && map->Colors) {
        const int count = qBound(0, map->ColorCount, 256);
        for (int i = 0; i < count; ++i)
            colours[size_t(i)] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    } else {
        // No colour map at all: show the indices as grey levels.
        for (int i = 0; i < 256; ++i)
            colours[size_t(i)] = qRgb(i, i, i);
    }
    if (transparent >= 0 && transparent < 256)
        colours[size_t(transparent)] = 0;
    return colours;
}

// The work of a line (WorkMeter's units): a call, and each pixel decoded.
constexpr qint64 LineCallWork = 256;
constexpr qint64 PixelWork = 4;

// The frame row that the n-th stored line holds.
int frameRow(int line, int height, bool interlaced)
{
    if (!interlaced)
        return line;
    static constexpr int start[4] = {0, 4, 2, 1};
    static constexpr int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = height > start[pass] ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (line < rows)
            return start[pass] + line * step[pass];
        line -= rows;
    }
    return height; // past the frame; not reached for line < height
}

} // namespace

Picture decodeGif(ByteSource &source, QSize region)
{
    int error = 0;
    GifHandle gif(DGifOpen(&source, readGif, &error));
    if (!gif)
        raiseGifFailure(source);

    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            raiseGifFailure(source);
        if (record == TERMINATE_RECORD_TYPE)
            raiseDamaged(); // a GIF without a single frame
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                raiseGifFailure(source);
            // The graphic control extension before the frame holds its
            // transparent index: flags bit 0, index in the fourth byte.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                transparent = (block[1] & 0x01) ? block[4] : -1;
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    raiseGifFailure(source);
            }
            continue;
        }
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
        raiseDamaged();
    }

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
        raiseGifFailure(source);
    const GifImageDesc &frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0)
        raiseDamaged();

    // A logical screen of no size takes the first frame's.
    QSize screen(gif->SWidth, gif->SHeight);
    if (screen.width() <= 0 || screen.height() <= 0)
        screen = QSize(frame.Left + frame.Width, frame.Top + frame.Height);
    if (screen.width() <= 0 || screen.height() <= 0)
        raiseDamaged();

    const QSize visible = visibleSize(screen, region);
    checkVisibleBudget(visible);
    QImage image;
    // Allocated once the first line has decoded, so that a frame of a huge
    // declared size without data fails before taking any memory.
    auto allocate = [&image, visible] {
        if (image.isNull()) {
            image = allocateVisible(visible, QImage::Format_ARGB32_Premultiplied);
            image.fill(0); // what the frame does not cover stays transparent
        }
    };

    // The part of the frame on view; the rest of the frame is decoded into
    // the line buffer and dropped.
    const int firstColumn = frame.Left;
    const int lastColumn = qMin(frame.Left + frame.Width, visible.width()); // exclusive
    const int lastRow = qMin(frame.Top + frame.Height, visible.height());   // exclusive
    int rowsToFill = lastColumn > firstColumn ? qMax(0, lastRow - frame.Top) : 0;

    if (rowsToFill > 0) {
        // Every pixel of every line decoded counts, those that LZW codes
        // repeat from a few bytes included: an interlaced frame is read
        // through its earlier passes, across the whole frame, to its last
        // visible row.
        WorkMeter work(source.size());
        const qint64 lineWork = LineCallWork + PixelWork * frame.Width;
        const std::array<QRgb, 256> colours = frameColours(*gif, transparent);
        std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
        const bool interlaced = frame.Interlace;
        for (int n = 0; n < frame.Height && rowsToFill > 0; ++n) {
            work.spend(lineWork);
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
                raiseGifFailure(source);
            const int y = frame.Top + frameRow(n, frame.Height, interlaced);
            if (y >= lastRow)
                continue;
            allocate();
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = firstColumn; x < lastColumn; ++x)
                out[x] = colours[line[size_t(x - firstColumn)]];
            --rowsToFill;
        }
    }
    allocate();
    return Picture(std::move(image), screen);
}

} // namespace lumenaro::decode
