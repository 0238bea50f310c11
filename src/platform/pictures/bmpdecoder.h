// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/pictures/picture.h"

namespace lumenaro::decode {

class ByteSource;

// Decodes the top-left part of a Windows or OS/2 bitmap.
Picture decodeBmp(ByteSource &source, QSize region);

} // namespace lumenaro::decode
