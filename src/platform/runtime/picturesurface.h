// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/runtime/events.h"
#include "platform/pictures/picture.h"

#include <QWidget>

namespace lumenaro {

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

} // namespace lumenaro
