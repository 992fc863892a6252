#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// Shows a picture stretched to the widget's own size, aspect ratio not kept. The stretched
// copy is made once per size change, so repaints only copy pixels. Nearest-neighbour
// stretching keeps one-pixel lines of a test picture sharp instead of smearing them gray.
class StretchedPicture : public QWidget
{
    Q_OBJECT

public:
    explicit StretchedPicture(QWidget *parent);

    void setPicture(QImage picture);
    bool hasPicture() const { return !m_picture.isNull(); }
    // The widget's size in device pixels, where the owner knows it better than the scaled
    // size times the scale factor, which rounds.
    void setDevicePixels(QSize size);

    // The picture as it is put on the screen at the current size.
    const QPixmap &stretched();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QPixmap m_stretched;
    QSize m_devicePixels;
};
