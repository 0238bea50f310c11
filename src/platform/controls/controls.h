// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/pictures/picture.h"
#include "platform/runtime/events.h"
#include "platform/runtime/picturesurface.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace lumenaro {

// Rings `control` with a focus frame while it has the focus: for the
// controls on which the style draws no mark of its own (lists, picture box).
void markFocus(QWidget *control);

// A list's current item tells screen readers it has the focus (Qt's item
// views mark the current item focused): it is current only while its list
// has the focus, so that no item of a list left behind still says it is
// focused. The list finds its current item again when the focus comes back.
// Call it once the list has its model.
void keepCurrentItemWithFocus(QAbstractItemView *list);

// A command button; its click event runs the bound handler. Enter presses
// the button that has the focus, as Space does, although no button is a
// window's default one.
class CommandButton : public QPushButton, public EventSource
{
    Q_OBJECT
public:
    explicit CommandButton(const QString &caption, QWidget *parent);
    Event Click;
    void unbindEvents() override { Click.unbind(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A label: left-aligned text wrapped at word boundaries in a fixed box.
class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(const QString &caption, QWidget *parent);
    void setForeground(const QColor &colour);
};

// The text box: a value set by code raises Change at once, like typing does.
class TextBox : public QLineEdit, public EventSource
{
    Q_OBJECT
public:
    explicit TextBox(QWidget *parent);
    void setTextValue(const QString &text);

    Event Change;
    Event LostFocus;
    void unbindEvents() override
    {
        Change.unbind();
        LostFocus.unbind();
    }

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// The picture box. Enter or Space while it has the focus is a click, and so
// is the Press action that screen readers offer on it.
class PictureBox : public PictureSurface
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class Window;

// Puts up the busy pointer over `control` once `stillBusy` has held for
// about 100 ms, as long a wait as a person takes for an answer; whoever
// ends the wait puts the control's own pointer back.
void showBusyLater(QWidget *control, std::function<bool()> stillBusy);

// Replaces the picture shown in a picture box.
void setPicture(PictureBox *box, const Picture &picture);
// Replaces the picture of a window, loading the window first when needed.
void setPicture(Window &window, const Picture &picture);

// A flat area in the window's colour with a raised three-dimensional edge.
// Decoration only: screen readers do not see it.
class RaisedPanel : public QFrame
{
    Q_OBJECT
public:
    explicit RaisedPanel(QWidget *parent);
};

} // namespace lumenaro
