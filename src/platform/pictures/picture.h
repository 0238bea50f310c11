// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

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
// 68 a file system that stops answering.
Picture pictureFromFile(const QString &path, QSize region);

// The same from bytes in memory.
Picture pictureFromData(const QByteArray &data, QSize region);

} // namespace lumenaro
