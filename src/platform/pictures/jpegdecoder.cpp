// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures/jpegdecoder.h"

#include "platform/pictures/budget.h"
#include "platform/pictures/bytesource.h"

#include "platform/errors/runtimeerror.h"

#include <array>
#include <climits>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace lumenaro::decode {

namespace {

// How much the source manager asks for at a time.
constexpr qint64 InputChunk = 64 * 1024;
// A stream that keeps asking for data past its end is looping on garbage.
constexpr int MaxFakeEnds = 64;
// Scans past this many make a file this program does not show: each scan
// of a progressive file walks every block of its components, so a file
// that repeats one scan thousands of times would take minutes. libjpeg-
// turbo's own tools stop at the same number; valid files have about ten.
constexpr int MaxScans = 500;

// Everything the decoding needs lives here, on the heap, so that a longjmp
// back into decodeJpeg() finds it intact and skips no destructor.
struct JpegJob
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr sourceManager{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    bool created = false;

    ByteSource *source = nullptr;
    int fakeEnds = 0;
    JDIMENSION endRow = 0; // the row of blocks being read when the data ended
    std::array<bool, MAX_COMPONENTS> scanned{}; // components some scan has carried
    int failure = 0; // error number to report after the jump

    QImage image;
    std::vector<JSAMPLE> row;

    ~JpegJob()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

JpegJob *jobOf(j_common_ptr cinfo)
{
    return static_cast<JpegJob *>(cinfo->client_data);
}

[[noreturn]] void failJob(j_common_ptr cinfo, int number)
{
    JpegJob *job = jobOf(cinfo);
    if (job->failure == 0)
        job->failure = number;
    std::longjmp(job->jump, 1);
}

// Markers of JPEG processes libjpeg does not know at all: the header that
// announces the frames of a hierarchical file, its expansion marker, and
// the frame and parameter markers of JPEG-LS.
constexpr int MarkerDhp = 0xDE;
constexpr int MarkerExp = 0xDF;
constexpr int MarkerSof55 = 0xF7;
constexpr int MarkerLse = 0xF8;

// The error tells of a well-formed JPEG of a kind this program does not
// decode (12-bit samples, lossless, hierarchical, JPEG-LS), not of damage.
bool unsupportedKind(const jpeg_error_mgr &err)
{
    const int parameter = err.msg_parm.i[0];
    switch (err.msg_code) {
    case JERR_SOF_UNSUPPORTED: // a frame marker of a process libjpeg lacks
    case JERR_ARITH_NOTIMPL:
        return true;
    case JERR_BAD_PRECISION:
        return parameter == 12; // the only other precision of DCT coding
    case JERR_UNKNOWN_MARKER:
        return parameter == MarkerDhp || parameter == MarkerExp || parameter == MarkerSof55
            || parameter == MarkerLse;
    default:
        return false;
    }
}

void onError(j_common_ptr cinfo)
{
    const int code = cinfo->err->msg_code;
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
        failJob(cinfo, Err::OutOfMemory);
    failJob(cinfo, unsupportedKind(*cinfo->err) ? Err::InvalidPicture : Err::PictureLoadFailed);
}

// Warnings that leave the decoded pixels as the file means them.
bool harmlessWarning(int code)
{
    switch (code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
    case JWRN_EXTRANEOUS_DATA: // junk between segments; the data itself is whole
    case JWRN_JFIF_MAJOR:
    case JWRN_TOO_MUCH_DATA:
        return true;
    default:
        return false;
    }
}

void onMessage(j_common_ptr cinfo, int level)
{
    // Level -1 is a warning; any other level is trace output.
    if (level < 0 && !harmlessWarning(cinfo->err->msg_code))
        failJob(cinfo, Err::PictureLoadFailed);
}

void outputNothing(j_common_ptr)
{
}

void initSource(j_decompress_ptr)
{
}

boolean fillInput(j_decompress_ptr cinfo)
{
    JpegJob *job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
    const std::span<const uchar> chunk = job->source->next(InputChunk);
    if (!chunk.empty()) {
        cinfo->src->next_input_byte = chunk.data();
        cinfo->src->bytes_in_buffer = chunk.size();
        return TRUE;
    }
    if (job->source->errorNumber() != 0)
        failJob(reinterpret_cast<j_common_ptr>(cinfo), job->source->errorNumber());
    // At the end, hand out an end-of-image marker as libjpeg's own sources
    // do. Data the decoder still needed shows up as a corrupt-data warning,
    // while a file that only lacks its final marker still decodes.
    if (++job->fakeEnds > MaxFakeEnds)
        failJob(reinterpret_cast<j_common_ptr>(cinfo), Err::PictureLoadFailed);
    if (job->fakeEnds == 1)
        job->endRow = cinfo->input_iMCU_row;
    static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
    cinfo->src->next_input_byte = endOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr *src = cinfo->src;
    if (size_t(count) <= src->bytes_in_buffer) {
        src->next_input_byte += count;
        src->bytes_in_buffer -= size_t(count);
        return;
    }
    const qint64 rest = qint64(count) - qint64(src->bytes_in_buffer);
    src->next_input_byte = nullptr;
    src->bytes_in_buffer = 0;
    jobOf(reinterpret_cast<j_common_ptr>(cinfo))->source->skip(rest);
}

void termSource(j_decompress_ptr)
{
}

// Called as the input is read: notes the components of the current scan
// and stops a file of too many scans.
void noteScan(j_common_ptr common)
{
    const auto *cinfo = reinterpret_cast<j_decompress_ptr>(common);
    JpegJob *job = jobOf(common);
    if (cinfo->input_scan_number > MaxScans)
        failJob(common, Err::InvalidPicture);
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        const int component = cinfo->cur_comp_info[i]->component_index;
        if (component >= 0 && component < MAX_COMPONENTS)
            job->scanned[size_t(component)] = true;
    }
}

// Whether the rows of the image from `top` to `bottom` are all of one colour.
bool flatRows(const QImage &image, int top, int bottom)
{
    if (top >= bottom)
        return true;
    const QRgb colour = reinterpret_cast<const QRgb *>(image.constScanLine(top))[0];
    for (int y = top; y < bottom; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != colour)
                return false;
        }
    }
    return true;
}

// Whether the file ended before the decoder had what the rows it made so
// far need. The end of the data alone is no damage: a file may lack just
// its final marker. Huffman decoding warns when it needs bits past the
// end; arithmetic decoding does not, and a progressive file cut between
// scans simply has fewer scans. So:
// - A sequential arithmetic scan reads zero bytes past the end. Its
//   encoder leaves out the zero bytes at the very end, which flat last
//   rows of blocks may take, many of them in a large flat area; read as
//   zeros they continue the last block's colour. So in a file of one scan
//   every visible row from the row of blocks after the one the data ended
//   in must be that one flat colour; a file cut short anywhere else goes
//   on in the colours the zero bytes happen to pick (`rows` is how many
//   visible rows have been made so far). A file of a scan per component is
//   read whole before any row is made, down to rows that are never shown,
//   so there the last scan must reach the last row of blocks.
// - A file of several scans must have all of them: every component, and in
//   a progressive file every coefficient refined to its last bit.
bool dataMissing(JpegJob &job, int rows)
{
    jpeg_decompress_struct &cinfo = job.cinfo;
    if (job.fakeEnds == 0)
        return false;
    if (cinfo.arith_code && !cinfo.progressive_mode && jpeg_has_multiple_scans(&cinfo)
        && job.endRow + 1 < cinfo.total_iMCU_rows)
        return true;
    if (cinfo.arith_code && !cinfo.progressive_mode && !jpeg_has_multiple_scans(&cinfo)) {
        const qint64 rowHeight = qint64(cinfo.max_v_samp_factor) * cinfo.min_DCT_scaled_size;
        const qint64 top = (qint64(job.endRow) + 2) * rowHeight;
        if (top < rows && !flatRows(job.image, int(top), rows))
            return true;
    }
    if (!jpeg_has_multiple_scans(&cinfo))
        return false;
    for (int c = 0; c < cinfo.num_components; ++c) {
        if (!job.scanned[size_t(c)])
            return true;
        if (!cinfo.progressive_mode || !cinfo.coef_bits)
            continue;
        for (int k = 0; k < DCTSIZE2; ++k) {
            if (cinfo.coef_bits[c][k] != 0)
                return true;
        }
    }
    return false;
}

// The coefficient memory a multi-scan picture needs before the first row
// comes out: every block of every component.
qint64 coefficientBytes(const jpeg_decompress_struct &cinfo)
{
    qint64 total = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info &comp = cinfo.comp_info[c];
        const qint64 h = qMax(1, comp.h_samp_factor);
        const qint64 v = qMax(1, comp.v_samp_factor);
        const qint64 columns = (qint64(comp.width_in_blocks) + h - 1) / h * h;
        const qint64 rows = (qint64(comp.height_in_blocks) + v - 1) / v * v;
        total += columns * rows * qint64(sizeof(JBLOCK));
    }
    return total;
}

constexpr J_COLOR_SPACE NativeRgb32 =
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    JCS_EXT_BGRA;
#else
    JCS_EXT_ARGB;
#endif

// CMYK as libjpeg hands it out: Adobe's files store the inks inverted.
void cmykToRgb(const JSAMPLE *in, QRgb *out, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, in += 4) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// Runs the decoding; the caller has set up job->cinfo and catches the jump.
void runJpeg(JpegJob *job, QSize region)
{
    jpeg_decompress_struct &cinfo = job->cinfo;
    jpeg_read_header(&cinfo, TRUE);

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : NativeRgb32;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.quantize_colors = FALSE;
    jpeg_calc_output_dimensions(&cinfo);

    const QSize full(int(cinfo.output_width), int(cinfo.output_height));
    const QSize visible = visibleSize(full, region);
    const qint64 imageBytes = qint64(visible.width()) * visible.height() * 4;
    if (jpeg_has_multiple_scans(&cinfo) && coefficientBytes(cinfo) + imageBytes > memoryBudget())
        failJob(reinterpret_cast<j_common_ptr>(&cinfo), Err::OutOfMemory);

    job->image = allocateVisible(visible, QImage::Format_RGB32);

    // A file of several scans is read whole here, one of a single scan
    // row by row below.
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4 || dataMissing(*job, 0))
        failJob(reinterpret_cast<j_common_ptr>(&cinfo), Err::PictureLoadFailed);

    // Decode only the columns on view; libjpeg widens the crop to whole
    // blocks, so the row it gives may be a little wider than needed. One
    // column more than the view is asked for: the upsampler makes the last
    // column of a crop from its own chroma sample alone, while the
    // picture's pixel there blends in the next sample, so a crop ending
    // right at the view would get the last visible column wrong.
    if (JDIMENSION(visible.width()) < cinfo.output_width) {
        JDIMENSION offset = 0;
        JDIMENSION width = JDIMENSION(visible.width()) + 1;
        jpeg_crop_scanline(&cinfo, &offset, &width);
    }
    const bool direct = !cmyk && cinfo.output_width == JDIMENSION(visible.width());
    if (!direct)
        job->row.resize(size_t(cinfo.output_width) * 4);

    const bool inverted = cinfo.saw_Adobe_marker;
    for (int y = 0; y < visible.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(job->image.scanLine(y));
        JSAMPROW target = direct ? reinterpret_cast<JSAMPROW>(line) : job->row.data();
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1)
            failJob(reinterpret_cast<j_common_ptr>(&cinfo), Err::PictureLoadFailed);
        if (direct)
            continue;
        if (cmyk)
            cmykToRgb(job->row.data(), line, visible.width(), inverted);
        else
            std::memcpy(line, job->row.data(), size_t(visible.width()) * 4);
    }
    if (dataMissing(*job, visible.height()))
        failJob(reinterpret_cast<j_common_ptr>(&cinfo), Err::PictureLoadFailed);
    // The rows below the visible part are never decoded.
    jpeg_abort_decompress(&cinfo);
}

} // namespace

Picture decodeJpeg(ByteSource &source, QSize region)
{
    const auto job = std::make_unique<JpegJob>();
    job->source = &source;

    jpeg_decompress_struct &cinfo = job->cinfo;
    cinfo.err = jpeg_std_error(&job->errors);
    job->errors.error_exit = onError;
    job->errors.emit_message = onMessage;
    job->errors.output_message = outputNothing;
    cinfo.client_data = job.get();

    if (setjmp(job->jump)) {
        // A read error counts before whatever libjpeg made of the early end.
        const int number = source.errorNumber() != 0 ? source.errorNumber() : job->failure;
        throw RuntimeError(number != 0 ? number : int(Err::PictureLoadFailed));
    }

    jpeg_create_decompress(&cinfo);
    job->created = true;
    cinfo.mem->max_memory_to_use = long(qMin<qint64>(memoryBudget(), LONG_MAX));

    job->sourceManager.init_source = initSource;
    job->sourceManager.fill_input_buffer = fillInput;
    job->sourceManager.skip_input_data = skipInput;
    job->sourceManager.resync_to_restart = jpeg_resync_to_restart;
    job->sourceManager.term_source = termSource;
    cinfo.src = &job->sourceManager;
    job->progress.progress_monitor = noteScan;
    cinfo.progress = &job->progress;

    runJpeg(job.get(), region);
    return Picture(std::move(job->image),
                   QSize(int(cinfo.image_width), int(cinfo.image_height)));
}

} // namespace lumenaro::decode
