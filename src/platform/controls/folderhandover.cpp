// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls/folderhandover.h"

#include <utility>

namespace lumenaro {

void FolderHandOver::offer(const QString &folder, NameList files)
{
    m_folder = folder;
    m_files = std::move(files);
    m_offered = true;
    const quint64 generation = ++m_generation;
    // The next round of any event loop withdraws them: what happens then may
    // have changed the folder. The call goes with this object if it goes first.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (m_generation == generation)
                withdraw();
        },
        Qt::QueuedConnection);
}

bool FolderHandOver::take(const QString &folder, NameList &files)
{
    if (!m_offered || m_folder != folder)
        return false;
    files = std::move(m_files);
    withdraw();
    return true;
}

void FolderHandOver::withdraw()
{
    m_offered = false;
    m_folder.clear();
    m_files = NameList();
}

} // namespace lumenaro
