#pragma once

#include <QObject>

class QPaintDevice;
class QWidget;

// Qt's Wayland backing store (6.8) hands out any free buffer of the window's pixel size,
// whatever scale it was made at. A full-screen window has the same pixels at every scale of
// its monitor, so a buffer made before a change that the compositor gives back after it is
// taken again, and the window paints into it at the old ratio: at 200 % the picture fills a
// quarter of the screen, the rest what the buffer held before, until the next change. A paint
// into a buffer made at another ratio than the one Qt makes its buffers at now sets the
// buffer's ratio to that one, and has the window painted once more straight after.
class BufferScaleCheck : public QObject
{
public:
    // Checks the paints of `window` and of the children it has now (the ones that cover it);
    // nothing where the build lacks Qt's private QPA header. The window owns it.
    static BufferScaleCheck *follow(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit BufferScaleCheck(QWidget *window);
    void paintAgain();
    static bool setRatio(QPaintDevice *buffer, qreal ratio);

    QWidget *const m_window;
    bool m_paintAgain = false; // a paint straight after is asked for
    int m_paintsAgain = 0;     // ... in a row, each into a buffer of another scale
};
