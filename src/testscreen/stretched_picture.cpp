/*
 * Paints a picture scaled to the widget's device pixels from a cached pixmap, or plain black while
 * there is no picture. The cache is checked at paint time by size alone, so a new picture has to
 * clear it, while a new size simply makes it stale.
 */
#include "testscreen/stretched_picture.h"

#include <QPainter>

StretchedPicture::StretchedPicture(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StretchedPicture::setPicture(QImage picture)
{
    m_picture = std::move(picture);
    m_stretched = QPixmap();
    update();
}

void StretchedPicture::setDevicePixels(QSize size)
{
    m_devicePixels = size;
}

const QPixmap &StretchedPicture::stretched()
{
    // At ratio 1.5, a width of 911 units rounds to 1367 pixels where the screen may have 1366; a
    // valid m_devicePixels avoids that.
    const QSize target = m_devicePixels.isValid() ? m_devicePixels : size() * devicePixelRatioF();
    if (!m_picture.isNull() && m_stretched.size() != target) {
        m_stretched = QPixmap::fromImage(
            m_picture.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        m_stretched.setDevicePixelRatio(devicePixelRatioF());
    }
    return m_stretched;
}

void StretchedPicture::paintEvent(QPaintEvent *)
{
    // The painter clips to the region being repainted.
    QPainter painter(this);
    const QPixmap &picture = stretched();
    if (picture.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawPixmap(0, 0, picture);
}
