// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures/picture.h"

#include "platform/pictures/bmpdecoder.h"
#include "platform/pictures/bytesource.h"
#include "platform/pictures/gifdecoder.h"
#include "platform/pictures/jpegdecoder.h"

#include "platform/system/filenames.h"
#include "platform/runtime/runtimeerror.h"

#include <QGuiApplication>
#include <QScreen>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumenaro {

Picture::Picture(QImage visiblePart, QSize fullSize)
    : m_visible(std::move(visiblePart))
    , m_size(fullSize)
{
}

QSize pictureRegionLimit()
{
    QSize largest;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (const QScreen *screen : screens) {
            const QSize size = screen->geometry().size();
            largest = largest.expandedTo(size);
        }
    }
    if (largest.width() <= 0 || largest.height() <= 0)
        return {1920, 1080};
    return largest;
}

namespace {

// What the first bytes say the content is.
enum class Kind { Unknown, Bmp, Gif, Jpeg };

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
    if (source.errorNumber() != 0)
        raiseError(source.errorNumber());
    switch (kind) {
    case Kind::Bmp: return decode::decodeBmp(source, region);
    case Kind::Gif: return decode::decodeGif(source, region);
    case Kind::Jpeg: return decode::decodeJpeg(source, region);
    case Kind::Unknown: break;
    }
    raiseError(Err::InvalidPicture);
}

// A name that cannot be opened because it does not exist: is it the file
// that is missing, or a folder on the way to it?
int missingNumber(const QByteArray &native)
{
    const qsizetype slash = native.lastIndexOf('/');
    if (slash <= 0)
        return Err::FileNotFound; // in the current folder or in the root
    struct stat st;
    if (::stat(native.left(slash).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Err::PathNotFound;
    return Err::FileNotFound;
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { ::close(m_fd); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

Picture pictureFromFile(const QString &path)
{
    return pictureFromFile(path, pictureRegionLimit());
}

Picture pictureFromFile(const QString &path, QSize region)
{
    if (path.isEmpty())
        return {};
    const QByteArray native = nativePath(path);
    if (native.contains('\0'))
        raiseError(Err::FileAccess);

    // Non-blocking so that a FIFO cannot hang the open; it is refused below.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            raiseError(missingNumber(native));
        raiseError(errorNumberFromErrno(err));
    }
    const FileDescriptor file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        raiseError(errorNumberFromErrno(errno));
    if (!S_ISREG(st.st_mode))
        raiseError(Err::FileAccess); // a folder, a device or a pipe

    decode::FileByteSource source(fd, qint64(st.st_size));
    return decodeSource(source, region);
}

Picture pictureFromData(const QByteArray &data, QSize region)
{
    decode::MemoryByteSource source(data);
    return decodeSource(source, region);
}

} // namespace lumenaro
