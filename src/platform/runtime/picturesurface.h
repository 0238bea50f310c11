// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/events.h"

#include <QImage>
#include <QWidget>

namespace lumenaro {

// A surface that shows a picture at its own size from its top-left corner,
// clipped at the right and bottom edges, and raises Click on a mouse click.
class PictureSurface : public QWidget, public EventSource
{
    Q_OBJECT
public:
    PictureSurface(QWidget *parent, Qt::WindowFlags flags = {});
    // Shows `topLeft`, the part that can be on a screen of a picture whose
    // own size is `size`; a null image shows nothing.
    void setPicture(const QImage &topLeft, QSize size);
    // The own size of the picture shown; empty while none is.
    QSize pictureSize() const { return m_shown.isNull() ? QSize() : m_size; }

    Event Click;
    void unbindEvents() override { Click.unbind(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_shown;
    QSize m_size;
    bool m_pressed = false;
};

} // namespace lumenaro
