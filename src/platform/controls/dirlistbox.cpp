// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls/dirlistbox.h"

#include "platform/controls/controls.h"
#include "platform/controls/folderhandover.h"
#include "platform/system/filenames.h"
#include "platform/system/folderlisting.h"
#include "platform/system/folderpaths.h"
#include "platform/system/namesort.h"
#include "platform/errors/runtimeerror.h"
#include "platform/system/volumes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QStyle>
#include <QStyledItemDelegate>

namespace lumenaro {

namespace {

// Each item keeps its full folder path under PathRole and its depth (0 for the drive's root) under
// LevelRole; entry(), level() and the delegate read them back.
constexpr int PathRole = Qt::UserRole;
constexpr int LevelRole = Qt::UserRole + 1;

// Draws each folder one step further in per level.
class IndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // One step in is one line height: with a 16-pixel font, a folder at level 2 starts 32 pixels
    // in.
    static int step(const QStyleOptionViewItem &option) { return option.fontMetrics.height(); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted(option);
        // Only the left edge moves, so the icon and text shift right while the row's highlight
        // keeps its own width.
        shifted.rect.setLeft(shifted.rect.left() + index.data(LevelRole).toInt() * step(option));
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The width grows by the same shift, so a deep folder's name is not cut off or left out of
        // the horizontal scroll range.
        size.rwidth() += index.data(LevelRole).toInt() * step(option);
        return size;
    }
};

// The components of `path` below `root`.
QStringList componentsBelow(const QString &path, const QString &root)
{
    // With root "/" and path "/usr/share", mid() leaves "usr/share", giving "usr" and "share";
    // SkipEmptyParts drops the empty piece a leading separator would leave when the root has no
    // trailing one.
    return path.mid(root.size()).split(pathSeparator(), Qt::SkipEmptyParts);
}

} // namespace

DirListBox::DirListBox(QWidget *parent)
    : FocusAnnouncedOnce<QListWidget>(parent)
{
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    markFocus(this);
    keepCurrentItemWithFocus(this);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        openByUser(row(item));
    });

    // The process's current folder; failing that, its drive, then "/".
    const QString current = processCurrentFolder();
    // Each fallback is tried only when the one before it fails, since load() returns nonzero on
    // failure; "/" is the last resort, and its result is not checked.
    if (load(current) != 0 && load(absoluteFolderPath(currentDrive().mountPoint)) != 0)
        load(QStringLiteral("/"));
}

QString DirListBox::entry(int row) const
{
    // A row out of range has no item: entry() then gives an empty string and level() gives -1.
    const QListWidgetItem *it = item(row);
    return it ? it->data(PathRole).toString() : QString();
}

int DirListBox::level(int row) const
{
    const QListWidgetItem *it = item(row);
    return it ? it->data(LevelRole).toInt() : -1;
}

int DirListBox::load(const QString &folder, NameList *files)
{
    NameList subfolders;
    const int err = files ? scanFolderBoth(folder, subfolders, *files)
                          : scanFolder(folder, EntryKind::Folders, nullptr, subfolders);
    // Returning before clear() leaves the list and m_path as they were on failure, which is what
    // lets setPath() and setFolder() throw without changing the list.
    if (err != 0)
        return err;
    sortNames(subfolders);

    const QStyle *st = style();
    const QIcon openIcon = st->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = st->standardIcon(QStyle::SP_DirClosedIcon);

    clear();
    // Screen readers hear each folder's level, and its place among the
    // folders of its level, in its description: the list shows a tree, and
    // Qt's accessibility for item views here has no level of its own to give.
    auto add = [&](const QString &text, const QString &fullPath, int depth, const QIcon &icon, int place, int of) {
        auto *it = new QListWidgetItem(icon, displayText(text), this);
        it->setData(PathRole, fullPath);
        it->setData(LevelRole, depth);
        // For the third of five subfolders at depth 2 this gives level 3, place 3 of 5; the root
        // and each ancestor are always 1 of 1.
        it->setData(Qt::AccessibleDescriptionRole,
                    QStringLiteral("nivel %1, %2 de %3").arg(depth + 1).arg(place).arg(of));
        it->setToolTip(displayText(fullPath));
    };

    const QString root = absoluteFolderPath(driveOf(folder).mountPoint);
    add(root, root, 0, openIcon, 1, 1);
    QString walked = root;
    int depth = 0;
    for (const QString &part : componentsBelow(folder, root)) {
        walked = joinPath(walked, part);
        add(part, walked, ++depth, openIcon, 1, 1);
    }
    // The last row added so far is the folder itself: for "/usr/share" the rows are "/", "usr",
    // "share", so this is row 2.
    m_currentRow = count() - 1;
    const int siblings = int(subfolders.size());
    for (int i = 0; i < siblings; ++i) {
        const QString name = subfolders.string(i);
        add(name, joinPath(folder, name), depth + 1, closedIcon, i + 1, siblings);
    }

    m_path = folder;
    setCurrentRow(m_currentRow);
    scrollToItem(item(m_currentRow));
    return 0;
}

void DirListBox::setPath(const QString &path)
{
    Volume drive;
    if (findDriveByText(path, &drive)) {
        // A drive's text opens the drive's current folder.
        moveTo(driveCurrentFolder(drive), Err::DeviceUnavailable);
        return;
    }
    setFolder(path);
}

void DirListBox::setFolder(const QString &folder)
{
    if (folder.isEmpty())
        throw RuntimeError(Err::PathNotFound);
    moveTo(absoluteFolderPath(folder), 0);
}

void DirListBox::moveTo(const QString &target, int failure)
{
    const QString before = m_path;
    NameList files;
    // The files are read only when a handover is set to receive them.
    const int err = load(target, m_handOver ? &files : nullptr);
    if (err != 0)
        throw RuntimeError(failure != 0 ? failure : err);
    // Reopening the same folder still lists its subfolders again, but raises no Change and offers
    // no files.
    if (m_path == before)
        return;
    // The handlers mostly show the new folder's files: they are read already.
    const QPointer<FolderHandOver> handOver = m_handOver;
    if (handOver)
        handOver->offer(m_path, std::move(files));
    // The guard withdraws the offer when Change returns and also when a handler throws, so no file
    // list takes stale names later.
    const auto withdraw = qScopeGuard([handOver] {
        if (handOver)
            handOver->withdraw();
    });
    Change.raise();
}

void DirListBox::openByUser(int row)
{
    const QString target = entry(row);
    if (target.isEmpty())
        return;
    raiseEvent([this, target] { setFolder(target); });
}

void DirListBox::keyPressEvent(QKeyEvent *event)
{
    // Unlike the other controls, Enter opens here whatever modifiers are held; every other key,
    // Space included, keeps QListWidget's handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
        openByUser(currentRow());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace lumenaro
