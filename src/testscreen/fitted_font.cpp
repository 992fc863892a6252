#include "testscreen/fitted_font.h"

#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>

QFont fontFittingBox(QFont font, const QString &text, const QSize &box)
{
    constexpr qreal kSmallestPointSize = 6;
    constexpr qreal kStep = 0.25;
    const auto usedBy = [&](const QFont &candidate) {
        const QRect tall(0, 0, box.width(), 1 << 16);
        return QFontMetrics(candidate).boundingRect(tall, Qt::TextWordWrap, text);
    };
    const auto fits = [&](const QRect &used) {
        return used.width() <= box.width() && used.height() <= box.height();
    };
    if (fits(usedBy(font)))
        return font;
    // Each size tried loads a font, so start from the size that the width on one line
    // suggests, and step down from there.
    const qreal oneLine = QFontMetrics(font).horizontalAdvance(text);
    const qreal guess = std::floor(font.pointSizeF() * box.width() / oneLine / kStep) * kStep;
    font.setPointSizeF(std::max(std::min(guess, font.pointSizeF()), kSmallestPointSize));
    while (!fits(usedBy(font)) && font.pointSizeF() - kStep >= kSmallestPointSize)
        font.setPointSizeF(font.pointSizeF() - kStep);
    return font;
}
