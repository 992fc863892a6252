#include "testscreen/embossed_label.h"

#include <QPainter>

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
    QFont font(QStringLiteral("MS Sans Serif"), 12);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void EmbossedLabel::setTextFittingWidth(const QString &text)
{
    setText(text);
    resize(sizeHint().width(), height());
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
    QPainter painter(this);
    const QRect area = contentsRect();
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    painter.setClipRect(area);
    painter.setPen(palette().color(QPalette::Active, QPalette::Light));
    painter.drawText(area.translated(1, 1), flags, text());
    painter.setPen(palette().color(QPalette::Active, QPalette::Dark));
    painter.drawText(area, flags, text());
}
