// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/events.h"
#include "platform/pictures/picture.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lumenaro {

// A command button; its click event runs the bound handler.
class CommandButton : public QPushButton, public EventSource
{
    Q_OBJECT
public:
    explicit CommandButton(const QString &caption, QWidget *parent);
    Event Click;
    void unbindEvents() override { Click.unbind(); }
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

// A surface that shows a picture at its own size from its top-left corner,
// clipped at the right and bottom edges, and raises Click on a mouse click.
class PictureSurface : public QWidget, public EventSource
{
    Q_OBJECT
public:
    PictureSurface(QWidget *parent, Qt::WindowFlags flags = {});
    void setPicture(const Picture &picture);
    const Picture &picture() const { return m_picture; }

    Event Click;
    void unbindEvents() override { Click.unbind(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Picture m_picture;
    bool m_pressed = false;
};

// The picture box.
class PictureBox : public PictureSurface
{
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent);
};

// Replaces the picture shown in a picture box.
void setPicture(PictureBox *box, const Picture &picture);

// A flat area in the window's colour with a raised three-dimensional edge.
class RaisedPanel : public QFrame
{
    Q_OBJECT
public:
    explicit RaisedPanel(QWidget *parent);
};

} // namespace lumenaro
