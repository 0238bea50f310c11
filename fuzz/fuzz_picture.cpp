// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the picture loader's in-memory entry point.
//
// A load may succeed or fail with a RuntimeError; anything else (a crash, a
// sanitizer report, another exception, an allocation beyond the budget, a
// load that takes too long) is a fault in the loader.
#include "fuzzinput.h"

#include "platform/pictures/picture.h"
#include "platform/errors/runtimeerror.h"

#include <cstdint>
#include <cstdlib>

namespace {

void load(const QByteArray &bytes, QSize region)
{
    try {
        const lumenaro::Picture picture = lumenaro::pictureFromData(bytes, region);
        // A picture that loads is whole: its visible part is the clipped size.
        if (picture.isEmpty())
            std::abort();
        const QSize visible = picture.visiblePart().size();
        if (visible.width() > region.width() || visible.height() > region.height()
            || visible.width() > picture.size().width() || visible.height() > picture.size().height())
            std::abort();
    } catch (const lumenaro::RuntimeError &e) {
        switch (e.errorNumber()) {
        case lumenaro::Err::OutOfMemory:
        case lumenaro::Err::InvalidPicture:
        case lumenaro::Err::PictureLoadFailed:
            break;
        default:
            std::abort(); // from memory there is no file error to report
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The picture bytes are a view of libFuzzer's own buffer, which has
    // exactly their size, so that any read past the end is caught.
    const auto *chars = reinterpret_cast<const char *>(data);
    const QByteArray bytes = size > 0 ? QByteArray::fromRawData(chars + 1, qsizetype(size - 1)) : QByteArray();
    const QSize small = lumenaro::fuzz::smallRegion(size > 0 ? data[0] : 0);
    load(bytes, lumenaro::fuzz::ScreenRegion);
    load(bytes, small);
    return 0;
}
