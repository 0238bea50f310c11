// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls/drivelistbox.h"

#include "platform/system/filenames.h"

#include <QSignalBlocker>

namespace lumenaro {

namespace {
constexpr int MountPointRole = Qt::UserRole;
constexpr int LabelRole = Qt::UserRole + 1;

Volume volumeAt(const QComboBox *box, int index)
{
    return Volume{box->itemData(index, MountPointRole).toString(), box->itemData(index, LabelRole).toString()};
}
} // namespace

DriveListBox::DriveListBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
    m_selected = currentDrive();
    fill(volumes());
    connect(this, &QComboBox::activated, this, &DriveListBox::userPicked);
}

QString DriveListBox::drive() const
{
    return driveText(m_selected);
}

void DriveListBox::fill(const QList<Volume> &list)
{
    const QSignalBlocker blocker(this);
    clear();
    int selectedRow = -1;
    for (const Volume &volume : list) {
        addItem(displayText(driveText(volume)));
        const int row = count() - 1;
        setItemData(row, volume.mountPoint, MountPointRole);
        setItemData(row, volume.label, LabelRole);
        rememberListedDrive(volume);
        if (volume.mountPoint == m_selected.mountPoint)
            selectedRow = row;
    }
    if (selectedRow < 0) {
        // The selected volume has gone: it stays listed and selected until
        // another drive is chosen, and opening it reports it is not ready.
        addItem(displayText(driveText(m_selected)));
        selectedRow = count() - 1;
        setItemData(selectedRow, m_selected.mountPoint, MountPointRole);
        setItemData(selectedRow, m_selected.label, LabelRole);
    } else {
        m_selected = volumeAt(this, selectedRow); // its label may have changed
    }
    setCurrentIndex(selectedRow);
}

void DriveListBox::refresh()
{
    fill(volumes());
}

void DriveListBox::showPopup()
{
    refresh();
    QComboBox::showPopup();
}

void DriveListBox::setDrive(const QString &textOrPath)
{
    const QList<Volume> list = volumes();
    Volume target;
    bool byText = false;
    for (const Volume &volume : list) {
        if (driveText(volume) == textOrPath) {
            target = volume;
            byText = true;
            break;
        }
    }
    if (!byText)
        target = driveOf(textOrPath);

    const bool changed = target.mountPoint != m_selected.mountPoint;
    m_selected = target;
    fill(list);
    if (changed)
        Change.raise();
}

void DriveListBox::userPicked(int index)
{
    if (index < 0 || index >= count())
        return;
    const Volume picked = volumeAt(this, index);
    const bool changed = picked.mountPoint != m_selected.mountPoint;
    m_selected = picked;
    if (changed)
        Change.raise();
}

} // namespace lumenaro
