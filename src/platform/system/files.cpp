// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/files.h"

#include "platform/system/filenames.h"
#include "platform/system/nativesystem.h"
#include "platform/errors/errornumbers.h"
#include "platform/errors/runtimeerror.h"

namespace lumenaro {

ShownFile::ShownFile()
    : m_held(std::make_unique<native::HeldFile>())
{
}

ShownFile::~ShownFile() = default;

void ShownFile::hold(const QString &path)
{
    m_held = std::make_unique<native::HeldFile>(); // the file shown before is let go
    m_path = path;
    const native::String whole = toNative(path);
    const size_t separator = whole.rfind(native::Separator);
    if (separator == native::String::npos || separator + 1 == whole.size()) {
        m_holdError = Err::FileAccess; // the empty path, a bare name, a folder
        return;
    }
    // The root's own separator stays with the folder ("/foto.jpg", "c:\\foto.jpg").
    native::String folder = whole.substr(0, separator == 0 ? 1 : separator);
    if (folder.size() == 2 && folder[1] == ':')
        folder += native::Separator;
    m_holdError = m_held->take(folder, whole.substr(separator + 1));
}

void ShownFile::discard(const QString &path)
{
    if (path != m_path || !m_held->isHeld())
        hold(path);
    const int err = m_held->isHeld() ? m_held->discard() : m_holdError;
    if (err != 0)
        raiseError(err);
}

} // namespace lumenaro
