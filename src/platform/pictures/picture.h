// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace lumenaro::native {
class HeldFile;
}

namespace lumenaro {

// A decoded picture. Pictures are always drawn upright at their own size
// from the top-left corner and clipped, so only the top-left part that can
// ever be on a screen is decoded and kept; size() is the picture's own size,
// upright (a JPEG turned a quarter by its EXIF orientation swaps its sides).
class Picture
{
public:
    Picture() = default; // the empty picture, which shows nothing
    Picture(QImage visiblePart, QSize fullSize);

    bool isEmpty() const { return m_visible.isNull(); }
    QSize size() const { return m_size; }
    const QImage &visiblePart() const { return m_visible; }

private:
    QImage m_visible;
    QSize m_size;
};

// The most memory the loader spends on one picture. Only the visible part
// is decoded, so this limits only pictures that hold more while decoding (a
// progressive JPEG holds every column of its rows down to the visible ones,
// every row when its EXIF orientation puts its upright top-left corner at
// the bottom) and visible parts asked for beyond any screen.
constexpr qint64 pictureMemoryBudget = qint64(512) * 1024 * 1024;

// Loads the part within `region` of a BMP, GIF or JPEG picture, known by its
// content whatever the name says; the empty path gives the empty picture.
// Failures throw RuntimeError: 53, 76, 70 or 75 as for any file, 481 content
// it does not decode (or that would cost more work than the file's size
// allows), 50003 a damaged or truncated picture, 7 beyond the memory budget,
// LoadAbandoned when its job was stopped (jobcontrol.h).
// It waits on the file system for as long as it takes: the windows call it
// on a worker (controls/pictureloads.h), never on their own thread.
Picture pictureFromFile(const QString &path, QSize region);

// A file chosen to be shown, as a worker loads it: held for a later
// deletion (files.h), and its picture decoded when `decode` is asked.
struct LoadedFile
{
    QString path;
    QSize region;
    bool decode = true;
    // The same file loaded a moment ago (ahead of its selection): its
    // picture stands, undecoded again, when the file held now is that one.
    std::shared_ptr<const LoadedFile> earlier;

    std::shared_ptr<native::HeldFile> held;
    int holdError = 0;
    Picture picture;
    int error = 0; // of the decoding; 0 when it was not asked
};

// Holds the file and decodes its picture, on the calling thread: a worker's.
void loadFile(LoadedFile &file);

// The same from bytes in memory.
Picture pictureFromData(const QByteArray &data, QSize region);

} // namespace lumenaro
