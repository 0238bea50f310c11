// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/pictures/picture.h"

namespace lumenaro::decode {

class ByteSource;

// Decodes the top-left part of a JPEG picture (see visibleSize()).
Picture decodeJpeg(ByteSource &source, QSize region);

} // namespace lumenaro::decode
