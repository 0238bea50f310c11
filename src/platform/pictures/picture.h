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

// The largest region any window can show: the size of the largest screen.
QSize pictureRegionLimit();

// Loads a BMP, GIF or JPEG picture by its content, whatever the name says.
// The empty path gives the empty picture. Failures throw RuntimeError:
// 53 missing file, 76 missing folder, 70 permission denied, 75 other access
// errors, 481 content that is no BMP, GIF or JPEG, or a well-formed one of
// a kind the loader does not decode or that would take more decoding work
// than the part shown and the file's size allow (a JPEG of too many scans or
// blocks, a PNG inside a BMP or a GIF of too many rows or pixels), 50003 a
// BMP, GIF or JPEG that is damaged or truncated, 7 a picture that would need
// more memory than the loader's budget, 68 a file whose file system stops
// answering (a call that does not come back within FileSystemPatience,
// boundedcall.h).
Picture pictureFromFile(const QString &path);
Picture pictureFromFile(const QString &path, QSize region);

// The same from bytes in memory, for the fuzzer and tests (no 53/70/75/76).
Picture pictureFromData(const QByteArray &data, QSize region);

} // namespace lumenaro
