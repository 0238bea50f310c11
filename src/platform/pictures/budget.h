// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

namespace lumenaro::decode {

// The memory the loader may spend on one picture. Starts at
// pictureMemoryBudget; tests lower it to reach the limit with small files.
qint64 memoryBudget();
// Sets the budget and returns the one it replaces.
qint64 setMemoryBudget(qint64 bytes);

// The part of a picture of the given size that is decoded for a region:
// the top-left corner, at least one pixel each way so that a valid picture
// never turns into the empty one.
QSize visibleSize(QSize pictureSize, QSize region);

// Throws 7 when a visible part of this size alone would exceed the budget.
void checkVisibleBudget(QSize size);

// The image for the visible part, its pixels not yet set; throws 7 when it
// alone would exceed the budget or cannot be allocated.
QImage allocateVisible(QSize size, QImage::Format format);

// Throws 50003, the error of a damaged or truncated picture.
[[noreturn]] void raiseDamaged();

} // namespace lumenaro::decode
