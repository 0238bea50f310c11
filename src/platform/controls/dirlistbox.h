// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls/folderhandover.h"
#include "platform/controls/listfocus.h"
#include "platform/runtime/events.h"

#include <QListWidget>
#include <QPointer>

namespace lumenaro {

class NameList;

// The folder list: the folders from the root of the current folder's drive
// down to the current folder, each one step further in and shown open, the
// current one highlighted; below it its subfolders, one step further in and
// shown closed, in case-insensitive order. Hidden folders are not listed.
//
// A double click or Enter on a folder opens it, as setFolder() does; a single
// click or the arrow keys only move the highlight.
class DirListBox : public FocusAnnouncedOnce<QListWidget>, public EventSource
{
    Q_OBJECT
public:
    explicit DirListBox(QWidget *parent = nullptr);

    // The current folder: absolute, escaped (filenames.h), no trailing "/"
    // except for "/" itself.
    QString path() const { return m_path; }

    // Opens a folder. The exact text of a drive (volumes.h) opens that drive's
    // current folder. Raises Change when the folder is another one; the same
    // folder only lists its subfolders again.
    //
    // Throws RuntimeError, leaving the list as it was: 68 when a drive cannot
    // be read, 76 when the folder does not exist, 70 when permission is
    // denied, 75 for other failures.
    void setPath(const QString &path);

    // Opens a folder by its path, never as a drive's text: "/" is the root
    // folder here, while setPath("/") opens the current folder of drive "/".
    void setFolder(const QString &folder);

    // The entries as listed: the ancestors, the current folder, its subfolders.
    // entry() is the full path of a row; level() its step in from the left.
    QString entry(int row) const;
    int level(int row) const;

    // Opening a folder reads its files too and offers them here while Change
    // runs, for the file list that shows them.
    void setHandOver(FolderHandOver *handOver) { m_handOver = handOver; }

    Event Change;
    void unbindEvents() override { Change.unbind(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Fills the list with `folder`; returns 0 or the error number of reading
    // it. With `files`, the folder's files are read in the same pass into it.
    int load(const QString &folder, NameList *files = nullptr);
    void moveTo(const QString &target, int failure);
    void openByUser(int row);

    QString m_path;
    int m_currentRow = -1;
    QPointer<FolderHandOver> m_handOver;
};

} // namespace lumenaro
