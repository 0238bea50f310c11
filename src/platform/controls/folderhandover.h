// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/namelist.h"

#include <QObject>
#include <QString>

namespace lumenaro {

// The files of a folder that was read a moment ago, handed from a folder list
// to a file list, so that opening a folder reads it once for both. The window
// that holds both lists holds one of these and gives it to each
// (DirListBox::setHandOver(), FileListBox::setHandOver()); lists without one
// read on their own.
//
// offer() keeps the files for `folder` until take() takes them, withdraw() is
// called, or any event is processed (a nested event loop included): a list
// taken is never older than the event being handled. Whoever deletes a file
// that could be in the list withdraws it.
class FolderHandOver : public QObject
{
public:
    using QObject::QObject;

    void offer(const QString &folder, NameList files);
    // Moves the files into `files` when they are those of `folder`.
    bool take(const QString &folder, NameList &files);
    void withdraw();

private:
    QString m_folder;
    NameList m_files;
    bool m_offered = false;
    quint64 m_generation = 0;
};

} // namespace lumenaro
