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

    // libpng's own rows (this one and the one before, at the file's depth
    // of up to 8 bytes a pixel, allocated below), the scratch row and the
    // visible part.
    const qint64 visibleBytes = qint64(visible.width()) * visible.height() * 4;
    if (2 * qint64(width) * 8 + qint64(width) * 4 + visibleBytes > memoryBudget())
        failJob(png, Err::OutOfMemory);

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
        for (int y = 0; y < visible.height(); ++y) {
            png_read_row(png, job->row.data(), nullptr);
            std::memcpy(job->image.scanLine(y), job->row.data(), size_t(visible.width()) * 4);
        }
        return;
    }
    // Each pass of an interlaced picture runs over all of it; libpng puts
    // the pass's pixels in place in the scratch row, and the visible ones
    // are copied out. Rows past the visible part are read through and
    // dropped.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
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
    const auto job = std::make_unique<PngJob>();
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
