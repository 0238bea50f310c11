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

// The decoding work one picture may take, in units of about what one byte
// of a row costs to decode: what the rows read for the visible part cost
// (each row of each interlace pass, each pixel that the compressed data
// expands to, each call for a row, weighted by what each costs). Every
// picture gets a fixed allowance, and more for each byte its file holds,
// so that a small file cannot hold the main thread for long however far
// its data expands, and a large one may take as long as its size
// warrants. Counted from the file alone, never timed: a file is refused
// the same way on every machine.
struct WorkAllowance
{
    qint64 fixed = 0;
    qint64 perFileByte = 0;
};
constexpr WorkAllowance pictureWorkAllowance{qint64(256) * 1024 * 1024, 32};

// The allowance the loader gives; starts at pictureWorkAllowance, tests
// lower it to reach it with small files.
WorkAllowance workAllowance();
// Sets the allowance and returns the one it replaces.
WorkAllowance setWorkAllowance(WorkAllowance allowance);

// The work of one picture as it is decoded.
class WorkMeter
{
public:
    explicit WorkMeter(qint64 fileBytes);

    // Counts work about to be done; throws 481 (a picture of a kind this
    // program does not show) when it takes the total past the allowance.
    void spend(qint64 units);
    // Throws the same when this much more would go past the allowance,
    // without counting it.
    void require(qint64 units) const;

private:
    qint64 m_allowance;
    qint64 m_spent = 0;
};

// Throws 50003, the error of a damaged or truncated picture.
[[noreturn]] void raiseDamaged();

} // namespace lumenaro::decode
