// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls/filelistbox.h"

#include "platform/controls/controls.h"
#include "platform/controls/folderhandover.h"
#include "platform/system/filenames.h"
#include "platform/system/folderlisting.h"
#include "platform/system/folderpaths.h"
#include "platform/system/namesort.h"
#include "platform/system/wildcard.h"
#include "platform/errors/runtimeerror.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <new>
#include <utility>

namespace lumenaro {

// --- FileListModel ---------------------------------------------------------------

void FileListModel::setSource(Lister lister)
{
    beginResetModel();
    m_names = NameList();
    m_lister = std::move(lister);
    endResetModel();
}

void FileListModel::setNames(NameList names)
{
    beginResetModel();
    m_names = std::move(names);
    m_lister = Lister();
    endResetModel();
}

void FileListModel::read()
{
    if (!m_lister)
        return;
    const Lister lister = std::exchange(m_lister, Lister());
    NameList names = lister();
    if (names.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, int(names.size()) - 1);
    m_names = std::move(names);
    endInsertRows();
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    const NameList &list = m_names;
    if (!index.isValid() || index.row() >= list.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return displayText(list.string(index.row()));
    case Qt::UserRole: return list.string(index.row());
    default: return QVariant();
    }
}

// --- FileListBox -----------------------------------------------------------------

FileListBox::FileListBox(QWidget *parent)
    : FocusAnnouncedOnce<QListView>(parent)
{
    // Made here rather than above: adding it as a child sends an event,
    // which must find m_model still unset.
    m_model = new FileListModel(this);
    setModel(m_model);
    setUniformItemSizes(true);
    markFocus(this);
    keepCurrentItemWithFocus(this);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_path = processCurrentFolder();
    listAnew(m_path, m_pattern);
}

namespace {

// The files of `folder` that match `pattern`, in the order the list shows
// them; 0, or the error number of reading the folder.
int listFiles(const QString &folder, const QString &pattern, NameList &names)
{
    const WildcardPattern matcher(pattern);
    // With a pattern that matches nothing the folder is still read: it must
    // be one that opens.
    const int err = scanFolder(folder, EntryKind::Files, &matcher, names);
    if (err == 0)
        sortNames(names);
    return err;
}

} // namespace

void FileListBox::showList(FileListModel::Lister lister)
{
    m_model->setSource(std::move(lister));
    m_reportedRow = -1;
}

void FileListBox::showNames(NameList names)
{
    m_model->setNames(std::move(names));
    m_reportedRow = -1;
}

void FileListBox::listAnew(const QString &folder, const QString &pattern)
{
    showList([folder, pattern] {
        NameList names;
        if (listFiles(folder, pattern, names) != 0)
            names.clear();
        return names;
    });
}

void FileListBox::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    listAnew(m_path, m_pattern);
}

void FileListBox::setPath(const QString &path)
{
    if (path.isEmpty())
        throw RuntimeError(Err::PathNotFound);
    const QString target = absoluteFolderPath(path);
    // Read at once: a folder that cannot be read must fail here, leaving
    // the list as it was. A folder the folder list has just opened comes
    // with its files read.
    NameList names;
    if (m_handOver && m_handOver->take(target, names)) {
        const WildcardPattern matcher(m_pattern);
        names.filter([&matcher](QStringView name) { return matcher.matches(name); });
        sortNames(names);
    } else if (const int err = listFiles(target, m_pattern, names); err != 0) {
        throw RuntimeError(err);
    }
    m_path = target;
    showNames(std::move(names));
}

void FileListBox::refresh()
{
    setPath(m_path);
}

void FileListBox::readBeforeLooking()
{
    // A hidden list is not looked at: it is read when it is counted or shown.
    if (!m_model || !isVisible())
        return;
    try {
        m_model->read();
    } catch (const std::bad_alloc &) {
        // Not thrown through the view that is about to look: as a folder
        // that cannot be read, the list shows nothing.
    }
}

int FileListBox::count()
{
    m_model->read();
    return int(m_model->names().size());
}

QString FileListBox::entry(int row)
{
    m_model->read();
    const NameList &names = m_model->names();
    return row >= 0 && row < names.size() ? names.string(row) : QString();
}

int FileListBox::selectedIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QString FileListBox::fileName()
{
    return entry(selectedIndex());
}

void FileListBox::setSelectedIndex(int row)
{
    if (row == -1) {
        selectionModel()->clearSelection();
        m_reportedRow = -1;
        return;
    }
    if (row < 0 || row >= count())
        return;
    const QModelIndex index = m_model->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
    m_reportedRow = row;
    Click.raise();
}

namespace {

// The events through which a person can move the highlight, directly or
// through a timer that input started (scrolling while dragging).
bool isInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Timer:
        return true;
    default:
        return false;
    }
}

} // namespace

void FileListBox::selectQuietly(int row)
{
    selectionModel()->select(m_model->index(row), QItemSelectionModel::ClearAndSelect);
}

void FileListBox::reportSelection(bool again)
{
    const int row = selectedIndex();
    if (row < 0) {
        // One file is chosen at a time, and choosing is the only way to
        // change it: Ctrl+click or Ctrl+Space do not clear the highlight.
        if (m_reportedRow >= 0 && m_reportedRow < count())
            selectQuietly(m_reportedRow);
        return;
    }
    if (row == m_reportedRow && !again)
        return;
    // Noted before the handler runs: whatever it does (a message box, with
    // its own event loop) this entry has been reported.
    m_reportedRow = row;
    Click.raise();
}

bool FileListBox::event(QEvent *event)
{
    readBeforeLooking();
    const bool handled = QListView::event(event);
    if (isInput(event))
        reportSelection();
    return handled;
}

bool FileListBox::viewportEvent(QEvent *event)
{
    readBeforeLooking();
    const bool handled = QListView::viewportEvent(event);
    if (isInput(event))
        reportSelection();
    return handled;
}

void FileListBox::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    QListView::mousePressEvent(event);
    // A press on a file chooses it, also when it was highlighted already.
    reportSelection(event->button() == Qt::LeftButton && hit.isValid() && hit.row() == selectedIndex());
}

void FileListBox::keyPressEvent(QKeyEvent *event)
{
    // With nothing highlighted, the first Down, Up or Space highlights the
    // first file rather than moving on from where the focus mark rests.
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Space) && selectedIndex() < 0
        && count() > 0) {
        const QModelIndex first = m_model->index(0);
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
        scrollTo(first);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace lumenaro
