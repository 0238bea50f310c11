// SPDX-License-Identifier: GPL-3.0-or-later
//
// GIF is read here rather than through a library. giflib refuses LZW
// minimum code sizes above 8, which valid files use (up to 11, shown alike
// by every other reader), and fails a frame whose last data sub-block ends
// short even once every pixel has arrived; netsurf's libnsgif reads both but
// decodes each frame whole into a bitmap of the frame's size, where only
// the rows down to the visible part may be decoded and within the work
// allowance (budget.h). The format is small: a few headers, blocks of
// bytes and one LZW stream.
#include "platform/pictures/gifdecoder.h"

#include "platform/pictures/budget.h"
#include "platform/pictures/bytereader.h"
#include "platform/pictures/bytesource.h"

#include "platform/errors/runtimeerror.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace lumenaro::decode {

namespace {

quint32 le16(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

// The file's bytes in order, fetched from the source a chunk at a time, and
// the data sub-blocks within them: a length byte, then that many bytes, up
// to a block of length 0.
class GifStream
{
public:
    explicit GifStream(ByteSource &source) : m_bytes(source) {}

    // The next byte; the file ending here means it was cut short.
    uchar take() { return m_bytes.take(); }

    void take(uchar *out, int count)
    {
        for (int i = 0; i < count; ++i)
            out[i] = take();
    }

    // Past the sub-blocks that follow, their terminator included.
    void skipBlocks()
    {
        for (uchar length = take(); length != 0; length = take()) {
            for (int i = 0; i < length; ++i)
                take();
        }
    }

    // The next byte of the data sub-blocks; false once their terminator
    // has come.
    bool dataByte(uchar &byte)
    {
        if (m_blockLeft == 0) {
            if (m_dataEnded)
                return false;
            m_blockLeft = take();
            if (m_blockLeft == 0) {
                m_dataEnded = true;
                return false;
            }
        }
        --m_blockLeft;
        byte = take();
        return true;
    }

private:
    ByteReader m_bytes;
    int m_blockLeft = 0;
    bool m_dataEnded = false;
};

constexpr int MaxCodeBits = 12;
constexpr int TableSize = 1 << MaxCodeBits;

// The indices an LZW stream expands to, handed out line by line. Only what
// the lines asked for is read: the data may end anywhere after them.
class LzwDecoder
{
public:
    LzwDecoder(GifStream &in, int minimumCodeSize)
        : m_in(in)
        , m_minimumBits(minimumCodeSize)
        , m_clear(1 << minimumCodeSize)
    {
        for (int i = 0; i < m_clear; ++i)
            m_first[size_t(i)] = quint16(i);
        reset();
    }

    // Fills the line with the next indices; data that ends before they
    // have all come is damaged.
    void readLine(quint16 *out, int count)
    {
        int i = 0;
        while (i < count) {
            if (m_pending == 0)
                decodeCode();
            while (m_pending > 0 && i < count)
                out[i++] = m_stack[size_t(--m_pending)];
        }
    }

private:
    void reset()
    {
        m_bits = m_minimumBits + 1;
        m_next = m_clear + 2;
        m_previous = -1;
    }

    int readCode()
    {
        while (m_held < m_bits) {
            uchar byte = 0;
            if (!m_in.dataByte(byte))
                raiseDamaged(); // the data ended before the pixels did
            m_accumulator |= quint32(byte) << m_held;
            m_held += 8;
        }
        const int code = int(m_accumulator & ((1u << m_bits) - 1));
        m_accumulator >>= m_bits;
        m_held -= m_bits;
        return code;
    }

    // Puts the indices of the next code that names any on the stack, last
    // first.
    void decodeCode()
    {
        for (;;) {
            const int code = readCode();
            if (code == m_clear) {
                reset();
                continue;
            }
            if (code == m_clear + 1 || code > m_next || (m_previous < 0 && code >= m_clear))
                raiseDamaged(); // the end before the pixels, or a code not yet defined
            if (m_previous < 0) {
                m_stack[0] = quint16(code);
                m_pending = 1;
                m_previous = code;
                return;
            }
            int at = code;
            if (code == m_next) {
                // The entry about to be made: the previous run and its own
                // first index again.
                if (m_next == TableSize)
                    raiseDamaged();
                m_stack[size_t(m_pending++)] = m_first[size_t(m_previous)];
                at = m_previous;
            }
            while (at >= m_clear) {
                m_stack[size_t(m_pending++)] = m_suffix[size_t(at)];
                at = m_prefix[size_t(at)];
            }
            m_stack[size_t(m_pending++)] = quint16(at);
            // A full table takes no more entries until the next clear code.
            if (m_next < TableSize) {
                m_prefix[size_t(m_next)] = quint16(m_previous);
                m_suffix[size_t(m_next)] = quint16(at);
                m_first[size_t(m_next)] = m_first[size_t(m_previous)];
                ++m_next;
                if (m_next == (1 << m_bits) && m_bits < MaxCodeBits)
                    ++m_bits;
            }
            m_previous = code;
            return;
        }
    }

    GifStream &m_in;
    const int m_minimumBits;
    const int m_clear;
    int m_bits = 0;
    int m_next = 0;
    int m_previous = -1;
    quint32 m_accumulator = 0;
    int m_held = 0;
    std::array<quint16, TableSize> m_prefix{};
    std::array<quint16, TableSize> m_suffix{};
    std::array<quint16, TableSize> m_first{}; // the first index of each entry's run
    std::array<quint16, TableSize + 1> m_stack{};
    int m_pending = 0;
};

// A colour table of 2 to 256 entries, where the flags say there is one.
std::vector<QRgb> readColourTable(GifStream &in, uchar flags)
{
    std::vector<QRgb> table;
    if (!(flags & 0x80))
        return table;
    const int count = 2 << (flags & 0x07);
    table.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        uchar rgb[3];
        in.take(rgb, 3);
        table.push_back(qRgb(rgb[0], rgb[1], rgb[2]));
    }
    return table;
}

// The colours of the frame's indices, premultiplied; indices the colour
// table does not reach are opaque black. Indices reach up to 2047 with a
// minimum code size of 11.
std::vector<QRgb> frameColours(const std::vector<QRgb> &table, int transparent, int indices)
{
    std::vector<QRgb> colours(size_t(qMax(indices, 256)), qRgb(0, 0, 0));
    if (!table.empty()) {
        std::copy(table.begin(), table.end(), colours.begin());
    } else {
        // No colour table at all: show the indices as grey levels.
        for (int i = 0; i < 256; ++i)
            colours[size_t(i)] = qRgb(i, i, i);
    }
    if (transparent >= 0)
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

struct Frame
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int transparent = -1;
    std::vector<QRgb> colourTable;
};

// Reads the blocks up to the first frame's descriptor and its colour
// table; the stream is left at the frame's LZW data.
Frame readFirstFrame(GifStream &in, const std::vector<QRgb> &globalTable)
{
    Frame frame;
    for (;;) {
        const uchar introducer = in.take();
        if (introducer == 0x3B)
            raiseDamaged(); // the end of a GIF without a single frame
        if (introducer == 0x21) {
            const uchar label = in.take();
            // The graphic control extension before the frame holds its
            // transparent index: flags bit 0, index in the fourth byte.
            if (label == 0xF9) {
                const uchar length = in.take();
                std::array<uchar, 255> block{};
                in.take(block.data(), length);
                if (length >= 4)
                    frame.transparent = (block[0] & 0x01) ? block[3] : -1;
                if (length != 0)
                    in.skipBlocks();
            } else {
                in.skipBlocks();
            }
            continue;
        }
        if (introducer == 0x2C)
            break;
        // A stray byte between blocks: skipped, as ImageMagick and PIL do.
    }
    uchar descriptor[9];
    in.take(descriptor, 9);
    frame.left = int(le16(descriptor));
    frame.top = int(le16(descriptor + 2));
    frame.width = int(le16(descriptor + 4));
    frame.height = int(le16(descriptor + 6));
    frame.interlaced = descriptor[8] & 0x40;
    frame.colourTable = readColourTable(in, descriptor[8]);
    if (frame.colourTable.empty())
        frame.colourTable = globalTable;
    return frame;
}

} // namespace

Picture decodeGif(ByteSource &source, QSize region)
{
    source.seek(0);
    GifStream in(source);
    uchar header[13];
    in.take(header, 13); // signature, logical screen descriptor
    const std::vector<QRgb> globalTable = readColourTable(in, header[10]);
    const Frame frame = readFirstFrame(in, globalTable);
    // 2 to 8 by the format's own rule; up to 11 by other writers, whose
    // codes then still fit in 12 bits.
    const int minimumCodeSize = in.take();
    if (minimumCodeSize < 1 || minimumCodeSize > MaxCodeBits - 1)
        raiseDamaged();

    // A logical screen of no size takes the first frame's.
    QSize screen(int(le16(header + 6)), int(le16(header + 8)));
    if (screen.width() <= 0 || screen.height() <= 0)
        screen = QSize(frame.left + frame.width, frame.top + frame.height);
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
    const int firstColumn = frame.left;
    const int lastColumn = qMin(frame.left + frame.width, visible.width()); // exclusive
    const int lastRow = qMin(frame.top + frame.height, visible.height());   // exclusive
    int rowsToFill = lastColumn > firstColumn ? qMax(0, lastRow - frame.top) : 0;

    if (rowsToFill > 0) {
        // Every pixel of every line decoded counts, those that LZW codes
        // repeat from a few bytes included: an interlaced frame is read
        // through its earlier passes, across the whole frame, to its last
        // visible row.
        WorkMeter work(source.size());
        const qint64 lineWork = LineCallWork + PixelWork * frame.width;
        const std::vector<QRgb> colours = frameColours(frame.colourTable, frame.transparent, 1 << minimumCodeSize);
        std::vector<quint16> line(static_cast<size_t>(frame.width));
        auto lzw = std::make_unique<LzwDecoder>(in, minimumCodeSize); // its tables are 32 KB
        for (int n = 0; n < frame.height && rowsToFill > 0; ++n) {
            work.spend(lineWork);
            lzw->readLine(line.data(), frame.width);
            const int y = frame.top + frameRow(n, frame.height, frame.interlaced);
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
