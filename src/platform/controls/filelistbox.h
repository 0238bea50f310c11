// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/controls/folderhandover.h"
#include "platform/controls/listfocus.h"
#include "platform/runtime/events.h"
#include "platform/system/namelist.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>

#include <functional>

namespace lumenaro {

// The names a file list shows; escaped names (filenames.h), displayed readably.
//
// The names can be read when they are first needed rather than when they
// are asked for: setSource() empties the model at once and the reading waits
// for read(), which the list calls before anything looks at the rows (the
// view's next event, a count, an entry). Two settings in a row, a pattern and
// then a folder, read the folder once. The model's accessors never read.
class FileListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using Lister = std::function<NameList()>;
    using QAbstractListModel::QAbstractListModel;

    // Empties the list in one reset; `lister` gives the new names at read().
    void setSource(Lister lister);
    // Replaces the whole list in one reset with names read already.
    void setNames(NameList names);
    // Reads the names that setSource() left to read, if any, and inserts
    // them. Throws what the lister throws, leaving the list empty.
    void read();
    const NameList &names() const { return m_names; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    Lister m_lister; // set while the names are still to be read
    NameList m_names;
};

// The file list: the files of one folder whose names match the pattern
// (wildcard.h), in case-insensitive order. Folders, hidden files (names
// starting with a dot), devices, pipes and sockets are left out; links to
// files are listed, and so are links that lead nowhere.
//
// The folder is read again whenever the path or the pattern is set, so the
// list always shows what the folder holds at that moment: at once for a new
// path, which must be one that can be read, and for a new pattern when the
// list is next looked at (shown, counted, read). After a new listing nothing
// is selected.
//
// The highlighted file is always the one Click last reported: every change
// of the selection that the person makes (a press, a drag, the arrow, Home,
// End and page keys, Space, a typed letter, the wheel) raises Click once,
// for the entry it lands on, and the person cannot clear the highlight.
class FileListBox : public FocusAnnouncedOnce<QListView>, public EventSource
{
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);

    // Starts as "*.*". The empty pattern lists nothing. Setting it lists the
    // folder anew and raises nothing; a folder that can no longer be read then
    // lists nothing.
    QString pattern() const { return m_pattern; }
    void setPattern(const QString &pattern);

    // Starts as the process's current folder. Setting it lists the folder
    // anew. Throws RuntimeError, leaving the list as it was: 76 when the folder
    // does not exist, 70 when permission is denied, 68 when its medium is gone,
    // 75 for other failures.
    QString path() const { return m_path; }
    void setPath(const QString &path);

    // Lists the current folder anew; throws as setPath() does.
    void refresh();

    // A look at the list: a listing still to be read is read first.
    int count();
    QString entry(int row);         // escaped name, empty when out of range
    int selectedIndex() const;      // -1 when nothing is selected
    QString fileName();             // selected name without folder, or empty

    // A folder the folder list has just opened comes from here with its
    // files read (folderhandover.h).
    void setHandOver(FolderHandOver *handOver) { m_handOver = handOver; }

    // Selects a row and raises Click, as choosing it does. -1 clears the
    // selection and raises nothing; other rows out of range are ignored.
    void setSelectedIndex(int row);

    // Raised when the person chooses a file: by a press on it (also on the
    // file already selected), or by any other input that moves the highlight.
    Event Click;
    void unbindEvents() override { Click.unbind(); }

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Lists `folder` through the pattern anew, when it is next looked at;
    // a folder that cannot be read then lists nothing.
    void listAnew(const QString &folder, const QString &pattern);
    // Replace the list, from a lister or with names read already; nothing is
    // selected or reported after it.
    void showList(FileListModel::Lister lister);
    void showNames(NameList names);
    // After input: raises Click when the highlight moved away from the entry
    // Click last reported (or always, when `again`), and puts back a
    // highlight that the input cleared.
    void reportSelection(bool again = false);
    void selectQuietly(int row);
    // Before the view looks at the rows: reads a listing left to read; a
    // failure to read then lists nothing.
    void readBeforeLooking();

    FileListModel *m_model = nullptr;
    QPointer<FolderHandOver> m_handOver;
    QString m_path;
    QString m_pattern = QStringLiteral("*.*");
    int m_reportedRow = -1; // the entry Click last reported; -1 none
};

} // namespace lumenaro
