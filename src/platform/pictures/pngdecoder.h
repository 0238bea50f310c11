// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/pictures/picture.h"

namespace lumenaro::decode {

class ByteSource;

// Decodes the top-left part of a PNG picture with libpng: the rows above
// the visible part's bottom (of an interlaced picture, every row of the
// first six passes as well), each into one row of scratch memory, within
// the work allowance for the file's size (WorkMeter). Ancillary chunks but
// transparency are skipped unread, text included. Used for the PNG files
// that BMP files may carry.
Picture decodePng(ByteSource &source, QSize region);

} // namespace lumenaro::decode
