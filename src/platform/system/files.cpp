// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/files.h"

#include "platform/system/boundedcall.h"
#include "platform/system/filenames.h"
#include "platform/system/nativesystem.h"
#include "platform/errors/errornumbers.h"
#include "platform/errors/runtimeerror.h"

namespace lumenaro {

ShownFile::ShownFile()
    : m_held(std::make_shared<native::HeldFile>())
{
}

ShownFile::~ShownFile() = default;

int holdFile(const QString &path, native::HeldFile &held)
{
    const native::String whole = toNative(path);
    const size_t separator = whole.rfind(native::Separator);
    if (separator == native::String::npos || separator + 1 == whole.size())
        return Err::FileAccess; // the empty path, a bare name, a folder
    // The root's own separator stays with the folder ("/foto.jpg", "c:\\foto.jpg").
    native::String folder = whole.substr(0, separator == 0 ? 1 : separator);
    if (folder.size() == 2 && folder[1] == ':')
        folder += native::Separator;
    return held.take(folder, whole.substr(separator + 1));
}

void ShownFile::hold(const QString &path)
{
    m_held = std::make_shared<native::HeldFile>(); // the file shown before is let go
    m_path = path;
    // Taking it looks the file up: on a worker, within the bound.
    struct Taking
    {
        native::HeldFile held;
        int error = Err::DeviceUnavailable;
    };
    auto taking = std::make_shared<Taking>();
    const bool back = callWithinBound([taking, path] { taking->error = holdFile(path, taking->held); });
    if (!back) {
        releaseOnWorker(std::move(taking));
        m_holdError = Err::DeviceUnavailable;
        return;
    }
    m_holdError = taking->error;
    m_held = std::shared_ptr<native::HeldFile>(taking, &taking->held);
}

void ShownFile::adopt(const QString &path, std::shared_ptr<native::HeldFile> held, int holdError)
{
    m_path = path;
    m_held = held ? std::move(held) : std::make_shared<native::HeldFile>();
    m_holdError = holdError;
}

void ShownFile::forget(const QString &path)
{
    m_path = path;
    m_held = std::make_shared<native::HeldFile>();
    m_holdError = 0;
}

int ShownFile::held(const QString &path)
{
    if (path != m_path || !m_held->isHeld())
        hold(path);
    return m_held->isHeld() ? 0 : m_holdError;
}

bool ShownFile::moveToTrash(const QString &path)
{
    m_why = native::Why::Nothing;
    if (const int err = held(path); err != 0)
        raiseError(err);
    // The move, like the lookup, runs on a worker within the bound: a share
    // that stops answering now leaves the window free and says not ready.
    auto result = std::make_shared<native::Discarded>();
    if (!callWithinBound([held = m_held, result] { *result = held->discard(); }))
        leftOnItsShare();
    m_why = result->why;
    if (result->error != 0)
        raiseError(result->error);
    return result->moved();
}

void ShownFile::deleteForGood(const QString &path)
{
    m_why = native::Why::Nothing;
    if (const int err = held(path); err != 0)
        raiseError(err);
    auto error = std::make_shared<int>(Err::DeviceUnavailable);
    if (!callWithinBound([held = m_held, error] { *error = held->remove(); }))
        leftOnItsShare();
    if (*error != 0)
        raiseError(*error);
}

void ShownFile::leftOnItsShare()
{
    // The worker still holds the file; a later deletion holds it anew.
    m_held = std::make_shared<native::HeldFile>();
    m_path.clear();
    raiseError(Err::DeviceUnavailable);
}

} // namespace lumenaro
