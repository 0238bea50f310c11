// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures/pngdecoder.h"

#include "platform/pictures/budget.h"
#include "platform/pictures/bytesource.h"

#include "platform/errors/runtimeerror.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

namespace lumenaro::decode {

namespace {

// The largest ancillary chunk libpng may keep in memory. The only one it
// reads is the transparency table (at most 256 entries); every other one
// is skipped with its checksum alone.
constexpr png_alloc_size_t MaxChunkBytes = 64 * 1024;

// Everything the decoding needs lives here, on the heap, so that a longjmp
// out of libpng back into decodePng() finds it intact and skips no
// destructor.
struct PngJob
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    ByteSource *source = nullptr;
    int failure = 0; // error number to report after the jump
    QImage image;
    std::vector<uchar> row;
    WorkMeter work;

    explicit PngJob(qint64 fileBytes) : work(fileBytes) {}

    ~PngJob() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

PngJob *jobOf(png_structp png)
{
    return static_cast<PngJob *>(png_get_error_ptr(png));
}

[[noreturn]] void failJob(png_structp png, int number)
{
    PngJob *job = jobOf(png);
    if (job->failure == 0)
        job->failure = number;
    png_longjmp(png, 1);
}

[[noreturn]] void onError(png_structp png, png_const_charp)
{
    failJob(png, Err::PictureLoadFailed);
}

// Warnings (a bad checksum on a skipped chunk, say) leave the pixels whole.
void onWarning(png_structp, png_const_charp)
{
}

void readData(png_structp png, png_bytep data, size_t length)
{
    PngJob *job = jobOf(png);
    if (job->source->read(data, qint64(length)) != qint64(length))
        failJob(png, job->source->errorNumber() != 0 ? job->source->errorNumber() : int(Err::PictureLoadFailed));
}

// Adam7: where each pass's pixels lie.
constexpr int PassX[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int PassDx[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int PassY[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int PassDy[7] = {8, 8, 8, 4, 4, 2, 2};

// The work of one row libpng hands out (WorkMeter's units): every row
// costs a call, even one that holds none of the pass's pixels; a row of
// the pass's pixels costs more for each byte of it in the file, inflated
// and unfiltered, and for each pixel, turned into 8-bit samples and copied.
// A row too wide to stay in the processor's caches while libpng passes
// over it again and again costs three times as much for each.
constexpr qint64 RowCallWork = 16;
constexpr qint64 PixelRowWork = 48;
constexpr qint64 FileByteWork = 4;
constexpr qint64 PixelWork = 5;
constexpr qint64 CachedRowBytes = 1024 * 1024;
constexpr qint64 WideRowFactor = 3;

struct RowWork
{
    int pixelBits = 0; // bits a pixel takes in the file

    qint64 of(qint64 pixels) const
    {
        if (pixels <= 0)
            return RowCallWork;
        const qint64 fileBytes = 1 + (pixels * pixelBits + 7) / 8; // the filter byte first
        const qint64 factor = fileBytes + 4 * pixels > CachedRowBytes ? WideRowFactor : 1;
        return RowCallWork + PixelRowWork + factor * (FileByteWork * fileBytes + PixelWork * pixels);
    }
};

// Pixels of a row of the picture that a pass holds: 0 when the row is not
// one of the pass's.
qint64 passPixels(png_uint_32 width, png_uint_32 y, int pass)
{
    if (int(y % PassDy[pass]) != PassY[pass] || width <= png_uint_32(PassX[pass]))
        return 0;
    return (qint64(width) - PassX[pass] + PassDx[pass] - 1) / PassDx[pass];
}

// The pixels of the widest row read to show the top `visibleRows` rows:
// every row of an interlaced picture's passes is read but for the last
// pass's below the visible ones.
qint64 widestRowNeeded(png_uint_32 width, png_uint_32 height, int visibleRows, bool interlaced)
{
    if (!interlaced)
        return width;
    qint64 widest = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 rows = qMin<png_uint_32>(pass == 6 ? png_uint_32(visibleRows) : height, 8);
        for (png_uint_32 y = 0; y < rows; ++y)
            widest = qMax(widest, passPixels(width, y, pass));
    }
    return widest;
}

// Runs the decoding; the caller catches the jump.
void runPng(PngJob *job, QSize region)
{
    png_structp png = job->png;
    png_infop info = job->info;
    png_set_read_fn(png, job, readData);
    // Any size PNG allows; only one row of it is ever held.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, MaxChunkBytes);
    // Every chunk libpng does not need for the pixels (text, colour
    // profiles, unknown chunks...) is skipped: only IHDR, PLTE, tRNS, IDAT
    // and IEND are read.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const QSize full{int(width), int(height)};
    const QSize visible = visibleSize(full, region);
    const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0
        || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;

    // libpng's own rows (this one and the one before, at the file's depth
    // of up to 8 bytes a pixel, allocated below), the scratch row and the
    // visible part.
    const qint64 visibleBytes = qint64(visible.width()) * visible.height() * 4;
    if (2 * qint64(width) * 8 + qint64(width) * 4 + visibleBytes > memoryBudget())
        failJob(png, Err::OutOfMemory);

    // A picture whose widest row needed would alone take more than the
    // allowance is refused before libpng takes the memory for its rows.
    const RowWork rowWork{png_get_bit_depth(png, info) * png_get_channels(png, info)};
    job->work.require(rowWork.of(widestRowNeeded(width, height, visible.height(), interlaced)));

    // Every kind of PNG as 8-bit samples in the byte order of QImage's
    // 32-bit formats.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
#else
    png_set_swap_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
#endif
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const qint64 rowBytes = qint64(png_get_rowbytes(png, info));
    if (rowBytes != qint64(width) * 4)
        failJob(png, Err::PictureLoadFailed);
    job->image = allocateVisible(visible, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    job->row.resize(size_t(rowBytes));

    if (passes == 1) {
        // The rows below the visible part are never decoded.
        const qint64 work = rowWork.of(width);
        for (int y = 0; y < visible.height(); ++y) {
            job->work.spend(work);
            png_read_row(png, job->row.data(), nullptr);
            std::memcpy(job->image.scanLine(y), job->row.data(), size_t(visible.width()) * 4);
        }
        return;
    }
    // Each pass of an interlaced picture runs over all of it, and libpng
    // hands out every row of the picture in each; it puts the pass's pixels
    // in place in the scratch row, and the visible ones are copied out.
    // Rows past the visible part are read through and dropped, but for the
    // last pass's, which nothing needs.
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 rows = pass == passes - 1 ? png_uint_32(visible.height()) : height;
        for (png_uint_32 y = 0; y < rows; ++y) {
            job->work.spend(rowWork.of(passPixels(width, y, pass)));
            png_read_row(png, job->row.data(), nullptr);
            if (y >= png_uint_32(visible.height()) || int(y % PassDy[pass]) != PassY[pass])
                continue;
            const auto *in = reinterpret_cast<const quint32 *>(job->row.data());
            auto *out = reinterpret_cast<quint32 *>(job->image.scanLine(int(y)));
            for (int x = PassX[pass]; x < visible.width(); x += PassDx[pass])
                out[x] = in[x];
        }
    }
}

} // namespace

Picture decodePng(ByteSource &source, QSize region)
{
    const auto job = std::make_unique<PngJob>(source.size());
    job->source = &source;
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job.get(), onError, onWarning);
    if (job->png)
        job->info = png_create_info_struct(job->png);
    if (!job->png || !job->info)
        raiseError(Err::OutOfMemory);

    if (setjmp(png_jmpbuf(job->png))) {
        const int number = source.errorNumber() != 0 ? source.errorNumber() : job->failure;
        throw RuntimeError(number != 0 ? number : int(Err::PictureLoadFailed));
    }
    runPng(job.get(), region);
    const QSize full(int(png_get_image_width(job->png, job->info)), int(png_get_image_height(job->png, job->info)));
    QImage image = std::move(job->image);
    if (image.format() == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return Picture(std::move(image), full);
}

} // namespace lumenaro::decode
