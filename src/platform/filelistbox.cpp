/*
 * Shows the files of one folder that match a wildcard pattern, as a single-selection list.
 * FileListModel holds the names in sorted order and displays each through displayText(), while
 * Qt::UserRole gives the name itself. list() scans and sorts the folder, then replaces the model's
 * names in one reset. setPath(), setPattern() and refresh() all go through it, and m_path changes
 * only after a listing succeeds. Selection changes from the mouse, the keys or setSelectedIndex()
 * raise Click.
 */
#include "filelistbox.h"

#include "filenames.h"
#include "folderscan.h"
#include "runtimeerror.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace lumenaro {

// --- FileListModel ---------------------------------------------------------------

void FileListModel::setNames(QList<QString> names)
{
    // The reset drops the view's selection and current index, so old rows never stay selected
    // against new names.
    beginResetModel();
    m_names = std::move(names);
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_names.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return displayText(m_names.at(index.row()));
    case Qt::UserRole: return m_names.at(index.row());
    default: return QVariant();
    }
}

// --- FileListBox -----------------------------------------------------------------

FileListBox::FileListBox(QWidget *parent)
    : QListView(parent)
    , m_model(new FileListModel(this))
{
    setModel(m_model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A listing error is ignored here, so the box starts empty.
    m_path = processCurrentFolder();
    list(m_path, m_pattern);
}

int FileListBox::list(const QString &folder, const QString &pattern)
{
    const WildcardPattern matcher(pattern);
    QList<QString> names;
    // With a pattern that matches nothing the folder is still read: it must
    // be one that opens.
    const int err = scanFolder(folder, EntryKind::Files, &matcher, names);
    // On failure the model keeps its previous names.
    if (err != 0)
        return err;
    sortNames(names);
    m_model->setNames(std::move(names));
    return 0;
}

void FileListBox::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    // Unlike setPath(), an unreadable folder leaves an empty list and no exception.
    if (list(m_path, m_pattern) != 0)
        m_model->setNames({});
}

void FileListBox::setPath(const QString &path)
{
    if (path.isEmpty())
        throw RuntimeError(Err::PathNotFound);
    // A relative path is taken from the process's working folder, and "." and ".." are removed
    // from the text alone.
    const QString target = absoluteFolderPath(path);
    const int err = list(target, m_pattern);
    if (err != 0)
        throw RuntimeError(folderErrorNumber(err));
    // Stored only after the listing works, so a failed setPath() leaves both the path and the list
    // as they were.
    m_path = target;
}

void FileListBox::refresh()
{
    setPath(m_path);
}

int FileListBox::count() const
{
    return int(m_model->names().size());
}

QString FileListBox::entry(int row) const
{
    const QList<QString> &names = m_model->names();
    // An out-of-range row, such as the -1 of no selection, gives an empty name.
    return row >= 0 && row < names.size() ? names.at(row) : QString();
}

int FileListBox::selectedIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QString FileListBox::fileName() const
{
    return entry(selectedIndex());
}

void FileListBox::setSelectedIndex(int row)
{
    // Clearing the selection raises no Click.
    if (row == -1) {
        selectionModel()->clearSelection();
        return;
    }
    if (row < 0 || row >= count())
        return;
    const QModelIndex index = m_model->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
    Click.raise();
}

void FileListBox::mousePressEvent(QMouseEvent *event)
{
    // The row is taken before the base handler runs. Click fires only if that row ends up
    // selected, so a press on empty space raises nothing.
    const QModelIndex hit = indexAt(event->position().toPoint());
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && hit.isValid() && selectionModel()->isSelected(hit))
        Click.raise();
}

void FileListBox::keyPressEvent(QKeyEvent *event)
{
    const QPersistentModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (after.isValid() && before != after) {
        // A key can move the current row without selecting it, so the selection is forced to
        // follow.
        if (!selectionModel()->isSelected(after))
            selectionModel()->select(after, QItemSelectionModel::ClearAndSelect);
        Click.raise();
    }
}

} // namespace lumenaro
