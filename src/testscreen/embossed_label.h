#pragma once

#include <QImage>
#include <QLabel>

// A disabled label as classic desktops draw it: the text etched in the shadow gray with a
// one-pixel highlight below and to the right, on a background of the owner's choice.
// It takes no mouse input; moves and clicks go to the window beneath.
class EmbossedLabel : public QLabel
{
    Q_OBJECT

public:
    EmbossedLabel(const QString &text, Qt::Alignment alignment, QWidget *parent);

    // The labels' font: the classic dialog face at 12 pt.
    static QFont classicFont();

    // Sets the text and makes the label as wide as it; the left edge and height stay.
    void setTextFittingWidth(const QString &text);
    void setBackColor(const QColor &colour);
    QColor backColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What the etched text was drawn with.
    struct TextKey
    {
        QString text;
        QFont font;
        QSize size;
        qreal ratio = 0;
        QRgb light = 0;
        QRgb dark = 0;
        int flags = 0;
        bool operator==(const TextKey &) const = default;
    };
    TextKey m_textKey;
    QImage m_text;
};
