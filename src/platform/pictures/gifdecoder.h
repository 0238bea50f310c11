// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/pictures/picture.h"

namespace lumenaro::decode {

class ByteSource;

// Decodes the top-left part of the first frame of a GIF, laid on its
// logical screen; what the frame does not cover is transparent. The lines
// down to the visible part's bottom are decoded (of an interlaced frame,
// those of its first three passes as well), within the work allowance for
// the file's size (WorkMeter).
Picture decodeGif(ByteSource &source, QSize region);

} // namespace lumenaro::decode
