// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures/picture.h"

#include "platform/pictures/bmpdecoder.h"
#include "platform/pictures/bytesource.h"
#include "platform/pictures/gifdecoder.h"
#include "platform/pictures/jpegdecoder.h"

#include "platform/system/filenames.h"
#include "platform/system/files.h"
#include "platform/system/jobcontrol.h"
#include "platform/errors/runtimeerror.h"

#include <cstring>
#include <utility>

namespace lumenaro {

Picture::Picture(QImage visiblePart, QSize fullSize)
    : m_visible(std::move(visiblePart))
    , m_size(fullSize)
{
}

namespace {

// What the first bytes say the content is.
enum class Kind { Unknown, Bmp, Gif, Jpeg };

// Reads up to six bytes from offset 0 and checks the signatures in order: BMP, then JPEG (FF D8
// FF), then GIF87a or GIF89a. The count `n` guards each test, so a two-byte "BM" file is already
// Bmp, and anything shorter than a signature is Unknown.
Kind kindOf(decode::ByteSource &source)
{
    uchar head[6] = {};
    const qint64 n = source.readAt(0, head, sizeof head);
    if (n >= 2 && head[0] == 'B' && head[1] == 'M')
        return Kind::Bmp;
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return Kind::Jpeg;
    if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return Kind::Gif;
    return Kind::Unknown;
}

Picture decodeSource(decode::ByteSource &source, QSize region)
{
    const Kind kind = kindOf(source);
    // A read that failed while sniffing is raised as the source's own error number, not as an
    // invalid picture, because those bytes never arrived.
    if (source.errorNumber() != 0)
        raiseError(source.errorNumber());
    switch (kind) {
    case Kind::Bmp: return decode::decodeBmp(source, region);
    case Kind::Gif: return decode::decodeGif(source, region);
    case Kind::Jpeg: return decode::decodeJpeg(source, region);
    case Kind::Unknown: break;
    }
    // Content that matches none of the three signatures is reported as an invalid picture.
    raiseError(Err::InvalidPicture);
}

} // namespace

Picture pictureFromFile(const QString &path, QSize region)
{
    // The empty path gives the empty picture without touching the file system.
    if (path.isEmpty())
        return {};
    native::ReadFile file;
    int opened = 0;
    {
        // Only the open runs inside the FileSystemCall scope, which ends before any decoding
        // starts.
        const FileSystemCall call;
        opened = file.open(toNative(path));
    }
    if (opened != 0)
        raiseError(opened);
    decode::FileByteSource source(file);
    try {
        return decodeSource(source, region);
    } catch (const RuntimeError &) {
        // Whatever the decoder made of the bytes that did not come, the
        // picture did not arrive: a failed read or a load given up is not
        // damage, and must never be offered for deletion as such.
        if (source.errorNumber() != 0)
            raiseError(source.errorNumber());
        throw;
    }
}

void loadFile(LoadedFile &file)
{
    // The file is held whether or not decoding is asked, and a hold failure is kept in holdError
    // instead of being thrown.
    auto held = std::make_shared<native::HeldFile>();
    {
        const FileSystemCall call;
        file.holdError = holdFile(file.path, *held);
    }
    file.held = std::move(held);
    // Taking `earlier` out leaves the field null on every path that follows.
    const std::shared_ptr<const LoadedFile> earlier = std::exchange(file.earlier, nullptr);
    if (!file.decode)
        return;
    // The earlier picture and error are reused only when both loads hold the same file; with no
    // earlier hold, the file is decoded again.
    if (earlier && earlier->held && file.held->isSameFileAs(*earlier->held)) {
        file.picture = earlier->picture;
        file.error = earlier->error;
        return;
    }
    try {
        file.picture = pictureFromFile(file.path, file.region);
        file.error = 0;
    } catch (const RuntimeError &e) {
        // Failures become error numbers here instead of propagating; bad_alloc becomes
        // OutOfMemory.
        file.error = e.errorNumber();
    } catch (const std::bad_alloc &) {
        file.error = Err::OutOfMemory;
    }
    // A stop request overrides any result, even a successful one.
    if (jobStopRequested())
        file.error = Err::LoadAbandoned;
}

Picture pictureFromData(const QByteArray &data, QSize region)
{
    // The sniffing and dispatch are the same over bytes in memory, but errors propagate uncaught.
    decode::MemoryByteSource source(data);
    return decodeSource(source, region);
}

} // namespace lumenaro
