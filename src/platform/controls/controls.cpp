// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls/controls.h"

#include "platform/runtime/accessibility.h"
#include "platform/runtime/formwidget.h"
#include "platform/runtime/registry.h"

#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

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
        // Only drawn: a screen reader reads the focused control itself.
        leaveOutOfAccessibleTree(m_frame);
        control->installEventFilter(this);
    }
    // The frame lives beside the control, in its parent: it goes with it.
    ~FocusMarker() override { delete m_frame.data(); }
    FocusMarker(const FocusMarker &) = delete;
    FocusMarker &operator=(const FocusMarker &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // While a window is torn down its children go one by one: the frame
        // may be gone before the control loses the focus.
        if (!m_frame)
            return false;
        if (event->type() == QEvent::FocusIn)
            m_frame->setWidget(static_cast<QWidget *>(watched));
        else if (event->type() == QEvent::FocusOut)
            m_frame->setWidget(nullptr);
        return false;
    }

private:
    QPointer<QFocusFrame> m_frame;
};

// Keeps a list's current item only while the list has the focus, and the
// item that was current for when the focus, or a key, comes back.
class CurrentItemKeeper : public QObject
{
public:
    explicit CurrentItemKeeper(QAbstractItemView *list)
        : QObject(list)
        , m_list(list)
    {
        list->installEventFilter(this);
        // Made current by the program while the list has no focus: kept for
        // the focus's return.
        connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &current) {
                    if (current.isValid() && !m_list->hasFocus() && !m_bringingBack)
                        putAside();
                });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A list being destroyed gives its focus up when only its QWidget
        // part is left: it is no list to put an item aside in any more.
        if (!qobject_cast<QAbstractItemView *>(watched))
            return false;
        if (event->type() == QEvent::FocusOut)
            putAside();
        else if ((event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress) && m_kept.isValid()
                 && !m_list->currentIndex().isValid()) {
            // Keys sent to the list itself find the current item too. The
            // view stays where it is: the focus coming back with a press
            // must not move the names under the pointer before it lands.
            const int top = m_list->verticalScrollBar()->value();
            const int left = m_list->horizontalScrollBar()->value();
            m_bringingBack = true;
            m_list->selectionModel()->setCurrentIndex(m_kept, QItemSelectionModel::NoUpdate);
            m_bringingBack = false;
            m_list->verticalScrollBar()->setValue(top);
            m_list->horizontalScrollBar()->setValue(left);
        }
        return false;
    }

private:
    void putAside()
    {
        const QModelIndex current = m_list->currentIndex();
        if (!current.isValid())
            return;
        m_kept = current;
        m_list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }

    QAbstractItemView *m_list;
    QPersistentModelIndex m_kept;
    bool m_bringingBack = false;
};

// Enter (either key) or Space without a modifier but the keypad's, pressed
// rather than held: what presses a control that has the focus.
bool isPressKey(const QKeyEvent *event)
{
    const bool pressKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                          || event->key() == Qt::Key_Space;
    return pressKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The picture box for screen readers: a graphic that can be pressed, as it
// can be clicked.
class AccessiblePictureBox : public QAccessibleWidget
{
public:
    explicit AccessiblePictureBox(PictureBox *box)
        : QAccessibleWidget(box, QAccessible::Graphic)
    {
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        // After the screen reader's request has been answered: the click may
        // open a window or a message box that waits for the person.
        QPointer<PictureBox> box(static_cast<PictureBox *>(widget()));
        QMetaObject::invokeMethod(
            box, [box] { if (box) box->Click.raise(); }, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction())
            return {QStringLiteral("Return"), QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }
};

} // namespace

void keepCurrentItemWithFocus(QAbstractItemView *list)
{
    new CurrentItemKeeper(list);
}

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
    // Space is the button's own: it presses on release, as the style has it.
    if (!isPressKey(event) || event->key() == Qt::Key_Space) {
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

void showBusyLater(QWidget *control, std::function<bool()> stillBusy)
{
    QTimer::singleShot(100, control, [control, stillBusy = std::move(stillBusy)] {
        if (stillBusy())
            control->setCursor(Qt::BusyCursor);
    });
}

void setPicture(PictureBox *box, const Picture &picture)
{
    box->setPicture(picture.visiblePart(), picture.size());
}

void setPicture(Window &window, const Picture &picture)
{
    window.form()->setPicture(picture.visiblePart(), picture.size());
}

PictureBox::PictureBox(QWidget *parent)
    : PictureSurface(parent)
{
    provideAccessibleInterface<PictureBox, AccessiblePictureBox>();
    setFocusPolicy(Qt::StrongFocus);
    markFocus(this);
}

void PictureBox::keyPressEvent(QKeyEvent *event)
{
    if (!isPressKey(event)) {
        PictureSurface::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat()) // held down, it opens once
        Click.raise();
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
