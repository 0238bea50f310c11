// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls/drivelistbox.h"

#include "platform/runtime/accessibility.h"
#include "platform/system/filenames.h"

#include <QAbstractItemView>
#include <QSignalBlocker>

namespace lumenaro {

namespace {
constexpr int MountPointRole = Qt::UserRole;
constexpr int LabelRole = Qt::UserRole + 1;

Volume volumeAt(const QComboBox *box, int index)
{
    return Volume{box->itemData(index, MountPointRole).toString(), box->itemData(index, LabelRole).toString()};
}
// Read as a combo box named by its label, with the selected drive as its
// value and as its (read-only) text, where AT-SPI readers look for it. Qt's
// own combo box interface on X11 gives the value as the name too, and a
// screen reader would announce "/" rather than what the list is for.
class DriveListInterface : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit DriveListInterface(DriveListBox *box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return value();
        return QAccessibleWidget::text(t);
    }

    // The drop-down list is the one child.
    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = isDroppedDown();
        s.collapsed = !s.expanded;
        s.readOnly = true;
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction())
            QAccessibleWidget::doAction(action);
        else if (isDroppedDown())
            box()->hidePopup();
        else
            box()->showPopup();
    }

    // The text: the selected drive's, read-only, with neither caret nor selection.
    QString text(int startOffset, int endOffset) const override
    {
        return value().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(value().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    DriveListBox *box() const { return static_cast<DriveListBox *>(widget()); }
    QString value() const { return box()->currentText(); }
    bool isDroppedDown() const { return box()->view() && box()->view()->isVisible(); }
};

} // namespace

DriveListBox::DriveListBox(QWidget *parent)
    : QComboBox(parent)
{
    provideAccessibleInterface<DriveListBox, DriveListInterface>();
    setEditable(false);
    // Its drop-down list, as screen readers meet it.
    nameControl(view(), QStringLiteral("Unidades disponibles"));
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
