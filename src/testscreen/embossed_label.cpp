#include "testscreen/embossed_label.h"

#include "fonts/classic_font.h"

#include <QPainter>

#include <algorithm>

namespace {

// The etched look: a light copy of the text one pixel right of and below the dark one.
constexpr int kEtchOffset = 1;

} // namespace

EmbossedLabel::EmbossedLabel(const QString &text, Qt::Alignment alignment, QWidget *parent)
    : QLabel(text, parent)
{
    setAlignment(alignment);
    setEnabled(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(true);
    setBackColor(Qt::black);
}

QFont EmbossedLabel::classicFont()
{
    return ::classicFont(12);
}

void EmbossedLabel::setTextFittingWidth(const QString &text)
{
    setText(text);
    // The text's advance, the light copy's pixel to the right, and whatever the last glyph
    // reaches beyond its advance (the stroke of a "t").
    const int overhang =
        text.isEmpty() ? 0 : std::max(0, -fontMetrics().rightBearing(text.back()));
    resize(sizeHint().width() + kEtchOffset + overhang, height());
}

void EmbossedLabel::setBackColor(const QColor &colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

QColor EmbossedLabel::backColor() const
{
    return palette().color(QPalette::Window);
}

void EmbossedLabel::paintEvent(QPaintEvent *)
{
    // The background comes from the palette; the etched text is drawn once into a
    // transparent image and laid over it, so a new background (every colour choice) does
    // not lay out and draw the text again.
    const QRect area = contentsRect();
    const qreal ratio = devicePixelRatioF();
    const QColor light = palette().color(QPalette::Active, QPalette::Light);
    const QColor dark = palette().color(QPalette::Active, QPalette::Dark);
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    const TextKey key{text(), font(), area.size(), ratio, light.rgba(), dark.rgba(), flags};
    if (!(key == m_textKey)) {
        m_text = QImage((QSizeF(area.size()) * ratio).toSize(),
                        QImage::Format_ARGB32_Premultiplied);
        m_text.setDevicePixelRatio(ratio);
        // Point sizes turn into pixels by the device's dots per inch: the widget's, not 96.
        m_text.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
        m_text.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
        m_text.fill(Qt::transparent);
        QPainter text(&m_text);
        const QRect box(QPoint(0, 0), area.size());
        text.setFont(font());
        text.setClipRect(box);
        text.setPen(light);
        text.drawText(box.translated(kEtchOffset, kEtchOffset), flags, key.text);
        text.setPen(dark);
        text.drawText(box, flags, key.text);
        m_textKey = key;
    }
    QPainter painter(this);
    painter.drawImage(area.topLeft(), m_text);
}

#include "moc_embossed_label.cpp"
