// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls/controls.h"

#include "platform/runtime/accessibility.h"

#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace lumenaro {

namespace {

// Shows its frame around the control while the control has the focus.
class FocusMarker : public QObject
{
public:
    explicit FocusMarker(QWidget *control)
        : QObject(control)
        , m_frame(new QFocusFrame(control))
    {
        control->installEventFilter(this);
    }
    // The frame lives beside the control, in its parent: it goes with it.
    ~FocusMarker() override { delete m_frame.data(); }
    FocusMarker(const FocusMarker &) = delete;
    FocusMarker &operator=(const FocusMarker &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_frame->setWidget(static_cast<QWidget *>(watched));
        else if (event->type() == QEvent::FocusOut)
            m_frame->setWidget(nullptr);
        return false;
    }

private:
    QPointer<QFocusFrame> m_frame;
};

} // namespace

void markFocus(QWidget *control)
{
    new FocusMarker(control);
}

CommandButton::CommandButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Click.raise(); });
}

void CommandButton::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || others != Qt::NoModifier) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat()) // held down, it presses once
        click();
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

void setPicture(PictureBox *box, const Picture &picture)
{
    box->setPicture(picture);
}

PictureBox::PictureBox(QWidget *parent)
    : PictureSurface(parent)
{
    provideAccessibleInterface<PictureBox, AccessibleWithRole<QAccessible::Graphic>>();
    setFocusPolicy(Qt::StrongFocus);
    markFocus(this);
}

RaisedPanel::RaisedPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    leaveOutOfAccessibleTree(this);
}

} // namespace lumenaro
