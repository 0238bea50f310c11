// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/nativesystem.h"

#include <QString>

#include <memory>

namespace lumenaro {

// The file a person was shown, held from the moment it was shown so that
// discarding it later reaches that file and no other, whatever its path
// names by then (another folder swapped in through a link, another file
// renamed into its name).
// Takes the file `path` names into `held`, as HeldFile::take() does: may
// wait on the file system for as long as it takes, so call it on a worker.
// The empty path, a bare name and a folder's path fail with 75.
int holdFile(const QString &path, native::HeldFile &held);

class ShownFile
{
public:
    ShownFile();
    ~ShownFile();
    ShownFile(const ShownFile &) = delete;
    ShownFile &operator=(const ShownFile &) = delete;

    // Holds the file `path` names now. Where it cannot be held, discard()
    // later fails as deleting it would have failed then; 68 when its file
    // system does not answer within FileSystemPatience (boundedcall.h).
    void hold(const QString &path);

    // Takes a file held elsewhere (on a worker, holdFile()) as the one
    // `path` names now, or the error of holding it.
    void adopt(const QString &path, std::shared_ptr<native::HeldFile> held, int holdError);

    // Lets the held file go; `path` is held anew when it is next discarded.
    void forget(const QString &path);

    // Moves the file `path` names to the desktop's trash (the Recycle Bin on
    // Windows): the held file when `path` is the path it was held by, else
    // whatever `path` names now; a link itself, never a folder, and never
    // for good. Returns false, the file untouched, when no trash can be had:
    // why() says why. Fails with the errors of HeldFile (nativesystem.h).
    bool moveToTrash(const QString &path);

    // Deletes the file `path` names for good, reached as moveToTrash()
    // reaches it, with the same failures. Both fail with 68 when the file
    // system does not answer within FileSystemPatience; the file may then
    // still be moved or deleted once it does.
    void deleteForGood(const QString &path);

    // Why the last move to the trash did not happen, or failed.
    native::Why why() const { return m_why; }

private:
    std::shared_ptr<native::HeldFile> m_held;
    QString m_path;
    int m_holdError = 0;
    native::Why m_why = native::Why::Nothing;

    // The file `path` names held, or the error of holding it.
    int held(const QString &path);
    // A move or deletion that did not come back within the bound: fails
    // with 68 and lets go of the file, which its worker may still reach.
    [[noreturn]] void leftOnItsShare();
};

} // namespace lumenaro
