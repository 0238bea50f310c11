// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls/controls.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

namespace lumenaro {

CommandButton::CommandButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Click.raise(); });
}

Label::Label(const QString &caption, QWidget *parent)
    : QLabel(caption, parent)
{
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
}

void Label::setForeground(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

TextBox::TextBox(QWidget *parent)
    : QLineEdit(parent)
{
    // Typing, pasting, undo: the user's own edits.
    connect(this, &QLineEdit::textEdited, this, [this] { Change.raise(); });
}

void TextBox::setTextValue(const QString &value)
{
    if (value == text())
        return;
    {
        const QSignalBlocker quiet(this);
        setText(value);
    }
    Change.raise();
}

void TextBox::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A message box or menu taking the focus for a moment is no departure.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        LostFocus.raise();
}

PictureSurface::PictureSurface(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setAutoFillBackground(true); // where the picture does not reach: the background colour
}

void PictureSurface::setPicture(const Picture &picture)
{
    m_picture = picture;
    update();
}

void setPicture(PictureBox *box, const Picture &picture)
{
    box->setPicture(picture);
}

void PictureSurface::paintEvent(QPaintEvent *)
{
    if (m_picture.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.drawImage(QPoint(0, 0), m_picture.visiblePart());
}

void PictureSurface::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void PictureSurface::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        Click.raise();
}

PictureBox::PictureBox(QWidget *parent)
    : PictureSurface(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

RaisedPanel::RaisedPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace lumenaro
