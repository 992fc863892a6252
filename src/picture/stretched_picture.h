#pragma once

#include <QImage>
#include <QWidget>

// Shows a picture stretched to the widget's own size in device pixels, aspect ratio not kept.
// Each screen pixel shows the picture pixel under its centre (nearest neighbour), which keeps
// one-pixel lines of a test picture sharp instead of smearing them gray. Only the region being
// repainted is stretched, band by band, so no screen-sized copy is kept; a pixel comes out the
// same whichever region it is painted with.
class StretchedPicture : public QWidget
{
    Q_OBJECT

public:
    explicit StretchedPicture(QWidget *parent);

    void setPicture(QImage picture);
    bool hasPicture() const { return !m_picture.isNull(); }
    const QImage &picture() const { return m_picture; }
    // The widget's size in device pixels, where the owner knows it better than the scaled
    // size times the scale factor, which rounds; an invalid size takes that product, with
    // the scale the widget paints at.
    void setDevicePixels(QSize size);
    QSize devicePixels() const;
    // Who shows the picture: the widget itself (Here); another surface below the window
    // (Below), and the widget paints itself transparent, so that the window's other children
    // stay on top of it; or that surface, which is still being made (Awaited): the widget
    // paints black meanwhile, so that the picture never shows scaled before it shows exact.
    enum class Shown { Here, Below, Awaited };
    void setShown(Shown where);
    Shown shown() const { return m_shown; }

    // Fills `target` with `picture` stretched to its size, pixel for pixel as the widget
    // paints it.
    static void stretch(const QImage &picture, QImage &target);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QSize m_devicePixels;
    Shown m_shown = Shown::Here;
    QImage m_band; // reused between repaints
};
