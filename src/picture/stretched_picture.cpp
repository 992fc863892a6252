#include "picture/stretched_picture.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Rows stretched at a time: small enough to stay in the cache, large enough that drawing
// the bands costs little.
constexpr int kBandRows = 32;

// The picture pixel under the centre of screen pixel `i` of `screen` pixels.
int sourceOf(int i, int screen, int picture)
{
    return int((2 * qint64(i) + 1) * picture / (2 * qint64(screen)));
}

// The picture column under each of `width` screen pixels from `left` on, of a stretch to
// `screen` pixels across.
std::vector<int> columnsOf(int left, int width, int screen, int picture)
{
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[std::size_t(x)] = sourceOf(left + x, screen, picture);
    return columns;
}

// Fills the first `rows` rows of `band` with the stretched rows from `top` on, of a stretch to
// `height` rows; `columns` holds the picture column of each pixel across the band.
void stretchRows(const QImage &picture, const std::vector<int> &columns, int top, int rows,
                 int height, QImage &band)
{
    const std::size_t width = columns.size();
    int previousRow = -1;
    for (int y = 0; y < rows; ++y) {
        auto *target = reinterpret_cast<QRgb *>(band.scanLine(y));
        const int row = sourceOf(top + y, height, picture.height());
        if (row == previousRow) { // stretched rows repeat
            std::memcpy(target, band.constScanLine(y - 1), width * 4);
            continue;
        }
        const auto *source = reinterpret_cast<const QRgb *>(picture.constScanLine(row));
        for (std::size_t x = 0; x < width; ++x)
            target[x] = source[columns[x]];
        previousRow = row;
    }
}

} // namespace

StretchedPicture::StretchedPicture(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StretchedPicture::setPicture(QImage picture)
{
    m_picture = picture.format() == QImage::Format_RGB32
        ? std::move(picture)
        : picture.convertToFormat(QImage::Format_RGB32);
    update();
}

void StretchedPicture::setDevicePixels(QSize size)
{
    m_devicePixels = size;
}

QSize StretchedPicture::devicePixels() const
{
    if (m_devicePixels.isValid())
        return m_devicePixels;
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void StretchedPicture::setShown(Shown where)
{
    if (where == m_shown)
        return;
    m_shown = where;
    update();
}

void StretchedPicture::stretch(const QImage &picture, QImage &target)
{
    if (picture.isNull()) {
        target.fill(Qt::black);
        return;
    }
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    const std::vector<int> columns = columnsOf(0, target.width(), target.width(), source.width());
    // Rows are written straight into the target, one band of all its rows.
    stretchRows(source, columns, 0, target.height(), target.height(), target);
}

void StretchedPicture::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_shown == Shown::Below) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), Qt::transparent);
        return;
    }
    if (m_picture.isNull() || m_shown == Shown::Awaited) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    // Paint in device pixels: the bands are placed on whole screen pixels, never rescaled.
    const qreal ratio = devicePixelRatioF();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    const QSize size = devicePixels();
    const QRect screen(QPoint(0, 0), size);
    for (const QRect &logical : event->region()) {
        const QRect area =
            QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio)
                .toAlignedRect()
            & screen;
        if (area.isEmpty())
            continue;
        const std::vector<int> columns =
            columnsOf(area.left(), area.width(), size.width(), m_picture.width());
        if (m_band.width() < area.width())
            m_band = QImage(area.width(), kBandRows, QImage::Format_RGB32);
        for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
            const int rows = std::min(kBandRows, area.bottom() + 1 - top);
            stretchRows(m_picture, columns, top, rows, size.height(), m_band);
            painter.drawImage(QPoint(area.left(), top), m_band,
                              QRect(0, 0, area.width(), rows));
        }
    }
}

#include "moc_stretched_picture.cpp"
