// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/pictures/picture.h"

namespace lumenaro::decode {

class ByteSource;

// Decodes a PNG picture with Qt's reader and keeps its top-left part. The
// reader decodes the whole picture first, so the whole picture must fit in
// the budget. Used for the PNG files that BMP files may carry.
Picture decodePng(ByteSource &source, QSize region);

} // namespace lumenaro::decode
