// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures/jpegdecoder.h"

#include "platform/pictures/budget.h"
#include "platform/pictures/bytesource.h"
#include "platform/system/jobcontrol.h"

#include "platform/errors/runtimeerror.h"

#include <QtEndian>

#include <array>
#include <climits>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include <jpeglib.h>
#include <jerror.h> // after jpeglib.h, whose configuration says which codes it has

namespace lumenaro::decode {

namespace {

// How much the source manager asks for at a time, and the marker walk
// through the scans.
constexpr qint64 InputChunk = 64 * 1024;
// How much the marker walk reads at a time up to the frame header.
constexpr size_t HeaderChunk = 4096;
// A stream that keeps asking for data past its end is looping on garbage.
constexpr int MaxFakeEnds = 64;
// Scans past this many make a file this program does not show: each scan
// of a progressive file walks every block of its components, so a file
// that repeats one scan thousands of times would take minutes. libjpeg-
// turbo's own tools stop at the same number; valid files have about ten.
constexpr int MaxScans = 500;

// The entropy decoding a file may ask for, in blocks (8x8 samples of one
// component) decoded once in one scan: a flat area costs each block next to
// no bytes, above all in arithmetic coding (a 10 KB file can declare a
// picture of a million blocks and repeat its scan 500 times), and each
// block costs tens of nanoseconds however few bytes it took. So the blocks
// decoded are held to what the file can honestly ask for:
// - ShownPasses for each block of the part shown: a progressive file walks
//   each block in about five scans, rarely more than ten;
// - BlocksPerByte for each byte of the file: Huffman coding spends at
//   least two bits on a block in a sequential scan, and a progressive file
//   at least one bit in each of its two DC scans (its AC scans can pass over
//   thousands of flat blocks in a few bits), about twenty block scans a
//   byte in a flat picture; a photo takes many bytes a block;
// - FloorBlocks for any file, so that a small flat picture (a diagram,
//   arithmetic-coded) is shown whatever its size in bytes.
// At about 40 ns for the dearest block (arithmetic, sequential) the floor
// and the part shown on a full screen cost some 0.15 s; every megabyte of
// the file allows some 0.6 s more, where a megabyte of photo takes a
// thousandth of those blocks.
constexpr qint64 ShownPasses = 32;
constexpr qint64 BlocksPerByte = 16;
constexpr qint64 FloorBlocks = 2 * 1024 * 1024;

// A file of several scans also holds the coefficients of every block it
// decodes, which libjpeg clears before the first scan: on this program's
// virtual machines the first touch of that memory costs some 600 ns a block
// (128 bytes), more than decoding it. So the blocks held are held to
// HeldBlocksPerByte for each byte of the file (a progressive Huffman file
// spends at least two bits on a block in its DC scans, a photo many bytes)
// and FloorHeldBlocks (128 MB, some 0.6 s) for any file.
constexpr qint64 HeldBlocksPerByte = 4;
constexpr qint64 FloorHeldBlocks = 1024 * 1024;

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
    // The frame header's height as libjpeg is to see it, at this position
    // of the source; -1: every byte as it is.
    qint64 heightAt = -1;
    quint16 declaredHeight = 0;
    std::vector<JOCTET> patched; // the chunk that holds that height
    std::vector<uchar> walked; // the buffer of the marker walk
    int fakeEnds = 0;
    JDIMENSION endRow = 0; // the row of blocks being read when the data ended
    // The first stored row a warning about the data (its end, a bad code, a
    // lost restart marker) makes unreliable; INT_MAX: none.
    qint64 firstBadRow = INT_MAX;
    // The blocks libjpeg may still decode (see ShownPasses), and the scan
    // last charged for them.
    qint64 blocksLeft = 0;
    int chargedScan = 0;
    bool multiScan = false; // libjpeg reads every scan before the first row
    bool walkTrusted = true; // cleared when libjpeg reads the frame otherwise
    std::array<bool, MAX_COMPONENTS> scanned{}; // components some scan has carried
    int failure = 0; // error number to report after the jump

    QImage image;
    std::vector<JSAMPLE> row;
    std::vector<QRgb> converted;
    QSize storedSize; // the picture as stored, before its orientation
    QRect stored; // the stored pixels the image is made of
    int orientation = 1;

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

// Whether a warning about the data spoils a row shown, or the row below
// the last one shown, which the upsampler blends into it. A spoiled row
// above the shown ones spoils them too: the decoding carries on from it.
bool badRowsShown(const JpegJob &job)
{
    return job.firstBadRow <= qint64(job.stored.bottom()) + 1;
}

// The failure that has the file read again without the marker walk's
// help, when libjpeg read its frame otherwise than the walk did.
constexpr int RetryUnhelped = -1;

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
// decode (12-bit samples, lossless, hierarchical, JPEG-LS, a frame whose
// height comes later in a DNL marker, which libjpeg does not read), not of
// damage.
bool unsupportedKind(const jpeg_decompress_struct &cinfo)
{
    const jpeg_error_mgr &err = *cinfo.err;
    const int parameter = err.msg_parm.i[0];
    switch (err.msg_code) {
    case JERR_EMPTY_IMAGE: // a width of 0 has no DNL to wait for: that is damage
        return cinfo.image_height == 0 && cinfo.image_width > 0 && cinfo.num_components > 0;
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
    const bool unsupported = cinfo->is_decompressor && unsupportedKind(*reinterpret_cast<j_decompress_ptr>(cinfo));
    failJob(cinfo, unsupported ? Err::InvalidPicture : Err::PictureLoadFailed);
}

// Warnings that the entropy-coded data went wrong from the row of blocks
// being read on: it ended, held a code no table has, or lost a restart
// marker. Every other warning (an odd JFIF version, junk between segments,
// an odd progression, an unknown colour transform...) leaves a picture that
// libjpeg decodes all the same, and djpeg shows.
bool dataWarning(int code)
{
    switch (code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_JPEG_EOF:
        return true;
    default:
        return false;
    }
}

void onMessage(j_common_ptr cinfo, int level)
{
    // Level -1 is a warning; any other level is trace output. Whether the
    // rows the warning spoils are shown is known only once the rows to show
    // are: note the first of them.
    if (level >= 0 || !dataWarning(cinfo->err->msg_code) || !cinfo->is_decompressor)
        return;
    const auto *dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    JpegJob *job = jobOf(cinfo);
    const qint64 rowHeight = qint64(qMax(1, dinfo->max_v_samp_factor)) * DCTSIZE;
    job->firstBadRow = qMin(job->firstBadRow, qint64(dinfo->input_iMCU_row) * rowHeight);
    // Once the rows to show are known, decoding on past damage in them
    // only costs time.
    if (!job->stored.isEmpty() && badRowsShown(*job))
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
    const qint64 at = job->source->position();
    const std::span<const uchar> chunk = job->source->next(InputChunk);
    if (!chunk.empty()) {
        cinfo->src->next_input_byte = chunk.data();
        cinfo->src->bytes_in_buffer = chunk.size();
        const qint64 end = at + qint64(chunk.size());
        if (job->heightAt >= 0 && job->heightAt + 2 > at && job->heightAt < end) {
            // The chunk holding the frame's height (or half of it) goes to
            // libjpeg as a copy with the declared height written in.
            job->patched.assign(chunk.begin(), chunk.end());
            const JOCTET height[2] = {JOCTET(job->declaredHeight >> 8), JOCTET(job->declaredHeight & 0xFF)};
            for (qint64 i = 0; i < 2; ++i) {
                if (job->heightAt + i >= at && job->heightAt + i < end)
                    job->patched[size_t(job->heightAt + i - at)] = height[i];
            }
            cinfo->src->next_input_byte = job->patched.data();
        }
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

// The blocks a row of iMCUs of one scan decodes, for the components of
// the scan by their index: an interleaved scan walks whole MCUs, a scan of
// one component its own blocks.
qint64 rowBlocks(const jpeg_decompress_struct &cinfo, const int *components, int count)
{
    const qint64 mcuWidth = qint64(qMax(1, cinfo.max_h_samp_factor)) * DCTSIZE;
    const qint64 mcusPerRow = (qint64(cinfo.image_width) + mcuWidth - 1) / mcuWidth;
    qint64 blocks = 0;
    for (int i = 0; i < count; ++i) {
        if (components[i] < 0 || components[i] >= cinfo.num_components)
            continue;
        const jpeg_component_info &comp = cinfo.comp_info[components[i]];
        const qint64 v = qMax(1, comp.v_samp_factor);
        blocks += count > 1 ? mcusPerRow * qMax(1, comp.h_samp_factor) * v : qint64(comp.width_in_blocks) * v;
    }
    return blocks;
}

// The blocks of the scan libjpeg has just begun, every row of it: a file of
// several scans reads each one whole before the first row comes out.
qint64 currentScanBlocks(const jpeg_decompress_struct &cinfo)
{
    std::array<int, MAX_COMPS_IN_SCAN> components{};
    const int count = qBound(0, cinfo.comps_in_scan, MAX_COMPS_IN_SCAN);
    for (int i = 0; i < count; ++i)
        components[size_t(i)] = cinfo.cur_comp_info[i]->component_index;
    return rowBlocks(cinfo, components.data(), count) * qint64(cinfo.total_iMCU_rows);
}

// Called as the input is read: notes the components of the current scan,
// charges a new scan of a file of several to the blocks left, and stops a
// file of too many scans or blocks. The blocks were counted before the
// decoding began, so this stops only a file libjpeg reads otherwise than
// they were counted.
void noteScan(j_common_ptr common)
{
    const auto *cinfo = reinterpret_cast<j_decompress_ptr>(common);
    JpegJob *job = jobOf(common);
    // A load nobody waits for any more stops here, between two rows.
    if (jobStopRequested())
        failJob(common, Err::LoadAbandoned);
    if (cinfo->input_scan_number > MaxScans)
        failJob(common, Err::InvalidPicture);
    if (job->multiScan && job->chargedScan != cinfo->input_scan_number) {
        job->chargedScan = cinfo->input_scan_number;
        job->blocksLeft -= currentScanBlocks(*cinfo);
        if (job->blocksLeft < 0)
            failJob(common, Err::InvalidPicture);
    }
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        const int component = cinfo->cur_comp_info[i]->component_index;
        if (component >= 0 && component < MAX_COMPONENTS)
            job->scanned[size_t(component)] = true;
    }
}

bool flatRows(const JpegJob &job, int top, int bottom);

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
//   on in the colours the zero bytes happen to pick (`rows`: the stored
//   rows up to the last one made so far). A file of a scan per component is
//   read before any row is made, down to a row of MCUs below the needed
//   rows (see runJpeg()), so there the last scan must reach the last row of
//   blocks libjpeg is told of.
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
        if (top < rows && !flatRows(job, int(top), rows))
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
        // Rounded, as ImageMagick and Qt's own reader do.
        out[x] = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
    }
}

// The bytes of a JPEG file read apart from libjpeg, through a buffer of
// the caller's (the job's: nothing here is left to a destructor that a
// jump out of libjpeg would skip).
class HeaderBytes
{
public:
    HeaderBytes(ByteSource &source, std::span<uchar> buffer) : m_source(source), m_buffer(buffer) {}

    // The byte at pos, or -1 past the end.
    int at(qint64 pos)
    {
        if (pos < m_start || pos >= m_start + m_length) {
            m_start = pos;
            m_length = qMax<qint64>(0, m_source.readAt(pos, m_buffer.data(), qint64(m_buffer.size())));
            if (m_length == 0)
                return -1;
        }
        return m_buffer[size_t(pos - m_start)];
    }
    int at16(qint64 pos)
    {
        const int high = at(pos);
        const int low = at(pos + 1);
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }
    qint64 copy(qint64 pos, void *out, qint64 n) { return m_source.readAt(pos, out, n); }
    // Where the next byte of `value` is at pos or after; -1 when none is.
    qint64 find(qint64 pos, uchar value)
    {
        for (;;) {
            if (at(pos) < 0)
                return -1;
            const qint64 offset = pos - m_start;
            const void *hit = std::memchr(m_buffer.data() + offset, value, size_t(m_length - offset));
            if (hit)
                return m_start + (static_cast<const uchar *>(hit) - m_buffer.data());
            pos = m_start + m_length;
        }
    }

private:
    ByteSource &m_source;
    std::span<uchar> m_buffer;
    qint64 m_start = 0;
    qint64 m_length = 0;
};

// The orientation an Exif block (the TIFF structure after "Exif\0\0")
// gives, 1 to 8; 1 when it gives none or makes no sense. Every offset in it
// comes from the file, so every one is checked against its size.
int exifOrientation(const uchar *tiff, qint64 size)
{
    if (size < 8)
        return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    auto u16 = [&](qint64 at) -> quint32 {
        return little ? qFromLittleEndian<quint16>(tiff + at) : qFromBigEndian<quint16>(tiff + at);
    };
    auto u32 = [&](qint64 at) -> quint32 {
        return little ? qFromLittleEndian<quint32>(tiff + at) : qFromBigEndian<quint32>(tiff + at);
    };
    constexpr quint32 OrientationTag = 0x0112;
    // The orientation is a SHORT, but some writers store it as a LONG or
    // an SLONG (as the other readers do, any of them holding 1 to 8).
    constexpr quint32 TypeShort = 3;
    constexpr quint32 TypeLong = 4;
    constexpr quint32 TypeSignedLong = 9;
    const qint64 directory = u32(4);
    if (u16(2) != 42 || directory < 8 || directory > size - 2)
        return 1;
    const qint64 entries = u16(directory);
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + i * 12;
        if (entry + 12 > size)
            return 1;
        if (u16(entry) != OrientationTag)
            continue;
        const quint32 type = u16(entry + 2);
        if ((type != TypeShort && type != TypeLong && type != TypeSignedLong) || u32(entry + 4) != 1)
            return 1;
        const quint32 value = type == TypeShort ? u16(entry + 8) : u32(entry + 8);
        if (value < 1 || value > 8)
            return 1;
        return int(value);
    }
    return 1;
}

// What the markers before the frame say, read as libjpeg reads them.
struct FrameHeader
{
    qint64 heightAt = -1; // where the frame's height is; -1: no frame found
    int width = 0;
    int height = 0;
    int rowsPerMcu = 8; // rows of pixels in a row of MCUs
    int orientation = 1;
};

constexpr int MarkerSoi = 0xD8;
constexpr int MarkerApp1 = 0xE1;

bool frameMarker(int marker)
{
    // SOF0, SOF1, SOF2, SOF9 and SOF10: the frames libjpeg decodes.
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

// Markers libjpeg passes over before the frame: tables, restart interval,
// application segments and comments, each with its length, and the
// markers of no length (RSTn, TEM).
bool segmentMarker(int marker)
{
    return marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD || marker == 0xDC
        || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}
bool lonelyMarker(int marker)
{
    return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

// Walks the markers from the start to the frame header the way libjpeg's
// marker reader does (the same junk skipped between them, the same
// lengths), so that the frame found is the one libjpeg reads; anything
// libjpeg would stop at ends the walk with no frame.
FrameHeader readFrameHeader(HeaderBytes &bytes, qint64 base)
{
    FrameHeader frame;
    if (bytes.at(base) != 0xFF || bytes.at(base + 1) != MarkerSoi)
        return frame;
    bool exifSeen = false;
    qint64 pos = base + 2;
    for (;;) {
        int c = bytes.at(pos);
        for (;;) {
            while (c >= 0 && c != 0xFF)
                c = bytes.at(++pos);
            do
                c = bytes.at(++pos);
            while (c == 0xFF);
            if (c != 0)
                break;
            c = bytes.at(++pos);
        }
        if (c < 0)
            return frame;
        const int marker = c;
        ++pos;
        if (lonelyMarker(marker))
            continue;
        const int length = bytes.at16(pos);
        if (length < 0)
            return frame;
        if (frameMarker(marker)) {
            const int components = bytes.at(pos + 7);
            if (components <= 0 || length != 8 + components * 3)
                return frame;
            int maxV = 1;
            for (int i = 0; i < components; ++i) {
                const int factors = bytes.at(pos + 9 + i * 3);
                if (factors < 0)
                    return frame;
                maxV = qMax(maxV, qBound(1, factors & 0x0F, 4));
            }
            frame.height = bytes.at16(pos + 3);
            frame.width = bytes.at16(pos + 5);
            frame.rowsPerMcu = maxV * DCTSIZE;
            frame.heightAt = pos + 3;
            return frame;
        }
        if (!segmentMarker(marker))
            return frame;
        // The first APP1 segment that starts as an Exif block is read whole;
        // other APP1 segments (XMP and the like) only as far as their name.
        constexpr qint64 ExifHeader = 6;
        const bool exif = marker == MarkerApp1 && !exifSeen && length > 2 + ExifHeader && bytes.at(pos + 2) == 'E'
            && bytes.at(pos + 3) == 'x' && bytes.at(pos + 4) == 'i' && bytes.at(pos + 5) == 'f'
            && bytes.at(pos + 6) == 0 && bytes.at(pos + 7) == 0;
        if (exif) {
            exifSeen = true;
            std::vector<uchar> tiff(size_t(length - 2 - ExifHeader));
            const qint64 got = bytes.copy(pos + 2 + ExifHeader, tiff.data(), qint64(tiff.size()));
            frame.orientation = exifOrientation(tiff.data(), got);
        }
        pos += qMax(length, 2);
    }
}

constexpr int MarkerSos = 0xDA;
constexpr int MarkerEoi = 0xD9;

// The scans of a file of several and the blocks they decode in all,
// counted before libjpeg decodes the first: from `pos`, just past the
// first scan's header, the markers after each scan's data are found as
// libjpeg finds them (a byte 0xFF not followed by 0 or a restart marker),
// the segments between scans passed over by their lengths. Each scan
// decodes every row libjpeg is told of. Counting stops past MaxScans.
struct ScanCount
{
    int scans = 1;
    qint64 blocks = 0;
};

ScanCount countScans(HeaderBytes &bytes, qint64 pos, const jpeg_decompress_struct &cinfo)
{
    ScanCount count;
    count.blocks = currentScanBlocks(cinfo);
    const qint64 rows = qint64(cinfo.total_iMCU_rows);
    while (count.scans <= MaxScans) {
        qint64 at = bytes.find(pos, 0xFF);
        if (at < 0)
            break;
        int c = bytes.at(++at);
        while (c == 0xFF)
            c = bytes.at(++at);
        pos = at + 1;
        if (c < 0 || c == MarkerEoi)
            break;
        if (c == 0 || lonelyMarker(c))
            continue;
        const int length = bytes.at16(pos);
        if (length < 0)
            break;
        if (c == MarkerSos) {
            std::array<int, MAX_COMPS_IN_SCAN> components{};
            const int n = bytes.at(pos + 2);
            if (n < 1 || n > MAX_COMPS_IN_SCAN)
                break; // libjpeg stops here too
            for (int i = 0; i < n; ++i) {
                const int id = bytes.at(pos + 3 + 2 * i);
                components[size_t(i)] = -1;
                for (int k = 0; k < cinfo.num_components; ++k) {
                    if (cinfo.comp_info[k].component_id == id)
                        components[size_t(i)] = k;
                }
            }
            ++count.scans;
            count.blocks += rowBlocks(cinfo, components.data(), n) * rows;
        }
        pos += qMax(length, 2);
    }
    return count;
}

// Where a pixel of the upright picture comes from in the stored picture of
// `stored` size: EXIF orientations 2 to 8 mirror, turn or transpose it.
QPoint storedPoint(int orientation, QSize stored, QPoint upright)
{
    const int w = stored.width() - 1;
    const int h = stored.height() - 1;
    const int x = upright.x();
    const int y = upright.y();
    switch (orientation) {
    case 2: return {w - x, y};
    case 3: return {w - x, h - y};
    case 4: return {x, h - y};
    case 5: return {y, x};
    case 6: return {y, h - x};
    case 7: return {w - y, h - x};
    case 8: return {w - y, x};
    default: return {x, y};
    }
}

bool transposed(int orientation)
{
    return orientation >= 5;
}

// The other way round: where a stored pixel goes in the upright picture.
// Every orientation undoes itself but the quarter turns, which undo each
// other.
QPoint uprightPoint(int orientation, QSize stored, QPoint point)
{
    const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
    return storedPoint(inverse, transposed(orientation) ? stored.transposed() : stored, point);
}

// The stored pixels that make the upright picture's visible part.
QRect storedRect(int orientation, QSize stored, QSize visible)
{
    const QPoint a = storedPoint(orientation, stored, QPoint(0, 0));
    const QPoint b = storedPoint(orientation, stored, QPoint(visible.width() - 1, visible.height() - 1));
    return QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())), QPoint(qMax(a.x(), b.x()), qMax(a.y(), b.y())));
}

// Puts stored row `y` (pixels of the stored columns from job.stored.left())
// where the orientation takes it in the image. False, with nothing
// written, when the row would not lie within the image.
bool placeRow(JpegJob &job, int y, const QRgb *pixels)
{
    QImage &image = job.image;
    const QSize stored = job.storedSize;
    const int left = job.stored.left();
    const QPoint first = uprightPoint(job.orientation, stored, QPoint(left, y));
    const QPoint next = uprightPoint(job.orientation, stored, QPoint(left + 1, y));
    const QPoint last = uprightPoint(job.orientation, stored, QPoint(job.stored.right(), y));
    if (!image.rect().contains(first) || !image.rect().contains(last))
        return false;
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    const qsizetype step = qsizetype(next.x() - first.x()) + qsizetype(next.y() - first.y()) * stride;
    QRgb *out = reinterpret_cast<QRgb *>(image.bits()) + qsizetype(first.y()) * stride + first.x();
    for (int x = 0; x < job.stored.width(); ++x, out += step)
        *out = pixels[x];
    return true;
}

// Whether the stored rows from `top` to `bottom` are all of one colour,
// in as much of them as the image holds.
bool flatRows(const JpegJob &job, int top, int bottom)
{
    top = qMax(top, job.stored.top());
    bottom = qMin(bottom, job.stored.bottom() + 1);
    if (top >= bottom)
        return true;
    const QSize stored = job.storedSize;
    const QRgb colour = job.image.pixel(uprightPoint(job.orientation, stored, QPoint(job.stored.left(), top)));
    for (int y = top; y < bottom; ++y) {
        for (int x = job.stored.left(); x <= job.stored.right(); ++x) {
            if (job.image.pixel(uprightPoint(job.orientation, stored, QPoint(x, y))) != colour)
                return false;
        }
    }
    return true;
}

// Runs the decoding; the caller has set up job->cinfo and catches the jump.
// Returns the picture's whole size, upright.
QSize runJpeg(JpegJob *job, QSize region)
{
    jpeg_decompress_struct &cinfo = job->cinfo;
    const auto common = reinterpret_cast<j_common_ptr>(&cinfo);

    // Before libjpeg reads the frame header: its orientation and size say
    // which stored rows are needed. When those are at the top, libjpeg is
    // told the picture ends one row of MCUs below them (the upsampler needs
    // that row to make the last visible one as the whole picture has it).
    // Every scan of a progressive or multi-scan file then decodes just
    // those rows, keeps their coefficients only, and skips the rest of its
    // data to the next marker as extraneous bytes, so that a preview costs
    // what its rows cost, whatever the picture's height. The markers are
    // walked here rather than saved by libjpeg (jpeg_save_markers) because
    // libjpeg hands them over only once it has read the frame header, too
    // late to choose its height.
    job->walked.resize(size_t(InputChunk));
    HeaderBytes bytes(*job->source, std::span<uchar>(job->walked.data(), HeaderChunk));
    const FrameHeader frame = readFrameHeader(bytes, job->source->position());
    if (job->source->errorNumber() != 0)
        failJob(common, job->source->errorNumber());
    job->orientation = frame.heightAt >= 0 ? frame.orientation : 1;
    QSize full(frame.width, frame.height);
    if (frame.heightAt >= 0 && frame.width > 0 && frame.height > 0) {
        const QSize upright = transposed(job->orientation) ? full.transposed() : full;
        const QRect needed = storedRect(job->orientation, full, visibleSize(upright, region));
        const qint64 rows = (qint64(needed.bottom()) + 1 + frame.rowsPerMcu - 1) / frame.rowsPerMcu * frame.rowsPerMcu
            + frame.rowsPerMcu;
        if (job->walkTrusted && needed.top() == 0 && rows < frame.height) {
            job->heightAt = frame.heightAt;
            job->declaredHeight = quint16(rows);
        }
    }

    jpeg_read_header(&cinfo, TRUE);
    if (job->heightAt >= 0) {
        // The frame read must be the one found; if not, libjpeg reads the
        // file again on its own.
        if (cinfo.image_height != job->declaredHeight || cinfo.image_width != JDIMENSION(frame.width))
            failJob(common, RetryUnhelped);
    } else {
        full = QSize(int(cinfo.image_width), int(cinfo.image_height));
    }

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : NativeRgb32;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.quantize_colors = FALSE;
    jpeg_calc_output_dimensions(&cinfo);

    job->storedSize = full;
    const QSize upright = transposed(job->orientation) ? full.transposed() : full;
    const QSize visible = visibleSize(upright, region);
    job->stored = storedRect(job->orientation, full, visible);
    // Rows skipped above the needed ones are entropy-decoded all the same,
    // and arithmetic coding carries a flat area in almost no bytes: a file
    // of a few hundred bytes declaring 65500x65500 would take seconds. Such
    // a picture is held to the budget as if it kept its coefficients, as a
    // progressive one does.
    const qint64 imageBytes = qint64(visible.width()) * visible.height() * 4;
    if ((jpeg_has_multiple_scans(&cinfo) || job->stored.top() > 0)
        && coefficientBytes(cinfo) + imageBytes > memoryBudget())
        failJob(common, Err::OutOfMemory);

    // The blocks to decode, counted before any is (see ShownPasses): in a
    // file of several scans, every scan's rows; in one of a single scan, the
    // rows down to the needed ones, those skipped above a turned corner
    // included, and the row of MCUs below them.
    const qint64 rowHeight = qint64(qMax(1, cinfo.max_v_samp_factor)) * DCTSIZE;
    std::array<int, MAX_COMPONENTS> all{};
    const int components = qBound(0, cinfo.num_components, MAX_COMPONENTS);
    for (int c = 0; c < components; ++c)
        all[size_t(c)] = c;
    const qint64 blocksPerRow = rowBlocks(cinfo, all.data(), components);
    const qint64 shownRows = (qint64(visible.height()) + rowHeight - 1) / rowHeight;
    const qint64 width = qMax<qint64>(1, cinfo.image_width);
    const qint64 shownBlocks = shownRows * ((blocksPerRow * visible.width() + width - 1) / width);
    const qint64 allowed = FloorBlocks + BlocksPerByte * job->source->size() + ShownPasses * shownBlocks;
    qint64 blocks = 0;
    job->multiScan = jpeg_has_multiple_scans(&cinfo);
    if (job->multiScan) {
        const qint64 readTo = job->source->position() - qint64(cinfo.src->bytes_in_buffer);
        HeaderBytes rest(*job->source, job->walked);
        const ScanCount count = job->fakeEnds == 0 ? countScans(rest, readTo, cinfo) : ScanCount{};
        if (job->source->errorNumber() != 0)
            failJob(common, job->source->errorNumber());
        const qint64 held = coefficientBytes(cinfo) / qint64(sizeof(JBLOCK));
        if (count.scans > MaxScans || held > FloorHeldBlocks + HeldBlocksPerByte * job->source->size())
            failJob(common, Err::InvalidPicture);
        blocks = count.blocks;
    } else {
        const qint64 needed = (qint64(job->stored.bottom()) + rowHeight) / rowHeight;
        blocks = qMin(qint64(cinfo.total_iMCU_rows), needed + 1) * blocksPerRow;
    }
    if (blocks > allowed)
        failJob(common, Err::InvalidPicture);
    job->blocksLeft = allowed;

    job->image = allocateVisible(visible, QImage::Format_RGB32);

    // A file of several scans is read whole here, one of a single scan
    // row by row below.
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4 || badRowsShown(*job) || dataMissing(*job, 0))
        failJob(common, Err::PictureLoadFailed);

    // Decode only the columns needed; libjpeg widens the crop to whole
    // blocks, so the row it gives may be a little wider than needed. One
    // column more each side than the view is asked for where the picture
    // goes on: the upsampler makes the first and last column of a crop from
    // their own chroma sample alone, while the picture's pixels there blend
    // in the neighbouring sample, so a crop ending right at the view would
    // get its edge columns wrong.
    const QRect &stored = job->stored;
    JDIMENSION offset = 0;
    if (JDIMENSION(stored.width()) < cinfo.output_width) {
        offset = JDIMENSION(qMax(0, stored.left() - 1));
        const JDIMENSION end = qMin(cinfo.output_width, JDIMENSION(stored.right()) + 2);
        JDIMENSION width = end - offset;
        jpeg_crop_scanline(&cinfo, &offset, &width);
    }
    const size_t skipped = size_t(stored.left()) - offset; // columns of the row before the needed ones
    const bool direct = !cmyk && job->orientation == 1 && skipped == 0
        && cinfo.output_width == JDIMENSION(visible.width());
    if (!direct) {
        job->row.resize(size_t(cinfo.output_width) * 4);
        job->converted.resize(size_t(stored.width()));
    }

    // Rows above the needed ones (at the bottom of the stored picture)
    // are entropy-decoded only.
    if (stored.top() > 0 && jpeg_skip_scanlines(&cinfo, JDIMENSION(stored.top())) != JDIMENSION(stored.top()))
        failJob(common, Err::PictureLoadFailed);

    const bool inverted = cinfo.saw_Adobe_marker;
    for (int y = stored.top(); y <= stored.bottom(); ++y) {
        auto *line = direct ? reinterpret_cast<QRgb *>(job->image.scanLine(y)) : nullptr;
        JSAMPROW target = direct ? reinterpret_cast<JSAMPROW>(line) : job->row.data();
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1)
            failJob(common, Err::PictureLoadFailed);
        if (direct)
            continue;
        const JSAMPLE *from = job->row.data() + skipped * 4;
        if (cmyk)
            cmykToRgb(from, job->converted.data(), stored.width(), inverted);
        else
            std::memcpy(job->converted.data(), from, size_t(stored.width()) * 4);
        if (!placeRow(*job, y, job->converted.data()))
            failJob(common, Err::PictureLoadFailed);
    }
    if (badRowsShown(*job) || dataMissing(*job, stored.bottom() + 1))
        failJob(common, Err::PictureLoadFailed);
    // The rows below the needed part are never decoded.
    jpeg_abort_decompress(&cinfo);
    return upright;
}

} // namespace

namespace {

// One decoding; `retry` is set, and the empty picture returned, when the
// file is to be read again without the marker walk's help.
Picture decodeOnce(ByteSource &source, QSize region, bool trustWalk, bool &retry)
{
    const auto job = std::make_unique<JpegJob>();
    job->source = &source;
    job->walkTrusted = trustWalk;

    jpeg_decompress_struct &cinfo = job->cinfo;
    cinfo.err = jpeg_std_error(&job->errors);
    job->errors.error_exit = onError;
    job->errors.emit_message = onMessage;
    job->errors.output_message = outputNothing;
    cinfo.client_data = job.get();

    if (setjmp(job->jump)) {
        // A read error counts before whatever libjpeg made of the early end.
        const int number = source.errorNumber() != 0 ? source.errorNumber() : job->failure;
        if (number == RetryUnhelped && trustWalk) {
            retry = true;
            return {};
        }
        throw RuntimeError(number > 0 ? number : int(Err::PictureLoadFailed));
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

    const QSize size = runJpeg(job.get(), region);
    return Picture(std::move(job->image), size);
}

} // namespace

Picture decodeJpeg(ByteSource &source, QSize region)
{
    const qint64 start = source.position();
    bool retry = false;
    Picture picture = decodeOnce(source, region, true, retry);
    if (!retry)
        return picture;
    source.seek(start);
    return decodeOnce(source, region, false, retry);
}

} // namespace lumenaro::decode
