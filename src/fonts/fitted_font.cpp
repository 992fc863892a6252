#include "fonts/fitted_font.h"

#include <QFontMetrics>
#include <QRect>
#include <QString>

QFont fontFittingBox(QFont font, const QString &text, const QSize &box)
{
    constexpr qreal kSmallestPointSize = 6;
    constexpr qreal kStep = 0.25;
    const auto fits = [&](const QFont &candidate) {
        const QRect tall(0, 0, box.width(), 1 << 16);
        const QRect used = QFontMetrics(candidate).boundingRect(tall, Qt::TextWordWrap, text);
        return used.width() <= box.width() && used.height() <= box.height();
    };
    // Down from the size asked for, a quarter point at a time: the first size that fits is
    // the largest. The width on one line says nothing about it, since the text may wrap.
    while (!fits(font) && font.pointSizeF() - kStep >= kSmallestPointSize)
        font.setPointSizeF(font.pointSizeF() - kStep);
    return font;
}
