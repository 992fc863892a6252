#pragma once

#include <QObject>
#include <QRect>

class QWindow;

// Qt 6.4 tells the compositor a window's geometry (xdg_surface.set_window_geometry) only while
// it calls the window exposed, and not while a frame of its own is late. A resize meanwhile
// (the compositor's configure after a change of scale) goes untold, and Qt's next frame acks
// that configure with the old geometry: Mutter then takes the fullscreen window for one of
// the old size and centres it on the monitor, where it stays until the next change (the
// picture 240 x 135 pixels up and left, the rest black, after a change from 100 % to 125 % on
// a busy machine). Once the window is exposed again with a geometry Qt has not told, it is
// told, before the frame that acks.
class ToldGeometry : public QObject
{
public:
    // Follows the shown `window` from now on; nothing where the build lacks Qt's private QPA
    // header. The window owns it.
    static ToldGeometry *follow(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ToldGeometry(QWindow *window);

    QWindow *const m_window;
    QRect m_told; // the geometry the compositor was last told
};
