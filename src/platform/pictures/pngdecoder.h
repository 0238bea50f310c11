// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/pictures/picture.h"

namespace lumenaro::decode {

class ByteSource;

// Decodes the top-left part of a PNG picture with libpng: the rows above
// the visible part's bottom (every row of an interlaced picture), each
// into one row of scratch memory. Ancillary chunks but transparency are
// skipped unread, text included. Used for the PNG files that BMP files may
// carry.
Picture decodePng(ByteSource &source, QSize region);

} // namespace lumenaro::decode
