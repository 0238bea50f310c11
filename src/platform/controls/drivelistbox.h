// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/events.h"
#include "platform/system/volumes.h"

#include <QComboBox>

namespace lumenaro {

// The drive list: the mounted volumes a person browses (volumes.h), shown by
// their drive text. It starts on the drive of the process's current folder.
// The volumes are read afresh whenever the list drops down, so a stick
// mounted meanwhile appears; the selected drive stays selected.
class DriveListBox : public QComboBox, public EventSource
{
    Q_OBJECT
public:
    explicit DriveListBox(QWidget *parent = nullptr);

    // The text of the selected drive (escaped, see filenames.h).
    QString drive() const;
    // The selected drive's volume.
    Volume volume() const { return m_selected; }

    // Selects the drive with exactly this text, or else the drive the path
    // lies on. Raises Change when the drive is another one.
    void setDrive(const QString &textOrPath);

    // Reads the volumes again, keeping the selection.
    void refresh();

    // Raised when the selected drive changes, by the person or by setDrive().
    Event Change;
    void unbindEvents() override { Change.unbind(); }

    void showPopup() override;

private:
    void fill(const QList<Volume> &list);
    void userPicked(int index);

    Volume m_selected;
};

} // namespace lumenaro
