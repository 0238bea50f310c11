// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/runtime/picturesurface.h"

#include <QMouseEvent>
#include <QPainter>

namespace lumenaro {

PictureSurface::PictureSurface(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setAutoFillBackground(true); // where the picture does not reach: the background colour
}

void PictureSurface::setPicture(const QImage &topLeft, QSize size)
{
    m_shown = topLeft;
    m_size = size;
    // Only schedules a repaint. The size is kept for pictureSize and plays no part in drawing.
    update();
}

void PictureSurface::paintEvent(QPaintEvent *)
{
    if (m_shown.isNull())
        return;
    QPainter painter(this);
    // The image is drawn at its own size from 0,0, so whatever lies past the right or bottom edge
    // is cut off.
    painter.setClipRect(rect());
    painter.drawImage(QPoint(0, 0), m_shown);
}

void PictureSurface::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a click. Any other button clears the flag, so the next left release
    // without a new left press raises nothing.
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void PictureSurface::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged out of the surface and released there is no click. The flag is
    // cleared before Click runs, so the handler starts from a reset state.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        Click.raise();
}

} // namespace lumenaro
