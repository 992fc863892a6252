#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <optional>

class WindowSystem;
class QPointF;
class QScreen;
class QWidget;

// The screen the test window covers: which one it is and its rectangle in the screen's own
// pixels. Scaled sizes are rounded, so the screen's pixels cannot be computed back from them
// (1024 / 1.5 = 682.67 becomes 683, and 683 x 1.5 is 1025, a row too many); where the
// windowing system tells them (the WindowSystem), they are taken from there.
class ScreenPlacement : public QObject
{
    Q_OBJECT

public:
    ScreenPlacement(QWidget *window, WindowSystem &windowSystem);

    // The screen the window covers, or, before it is shown, the one it will cover: the one
    // under the pointer.
    QScreen *screen() const;

    // Covers the whole screen under the pointer, desktop panels included, to its last pixel
    // whatever the display scaling, and keeps the window out of task bars. From then on the
    // window follows its screen: a new mode, a move to another screen, and the screen going
    // away (a monitor switched off or unplugged), after which it covers one that is left.
    void coverScreenAtPointer();

    // A size of the window in pixels, the one answer to what the window and its picture
    // need to know of them.
    struct Pixels
    {
        // In the screen's own pixels: told by the windowing system where the window covers
        // the screen, else Qt's scaled size times its scale.
        QSize device;
        // The screen's own pixels where the window covers the screen and the windowing
        // system told them; nothing where they are only Qt's product.
        std::optional<QSize> told;
        // Not told yet, but asked for: they come with screenPixelsChanged().
        bool coming = false;
        // The window's buffer in those pixels, where the window is placed on them (X11) and
        // Qt's rounded scaled units would miss them. Elsewhere invalid: on Wayland the buffer
        // is Qt's scaled size times the scale Qt paints at, which need not be the output's
        // (Qt 6.4 draws at 2 on a desktop at 1.25) and which a fractional scale changes after
        // the first frame without a resize.
        QSize buffer;
    };
    Pixels pixels(QSize size) const;

    // The pointer's position over the window in the screen's own pixels, from Qt's position
    // in scaled units; with `askServer`, as the X server has it, which costs a round trip
    // but is exact where scaled positions are rounded. `fractional`: the position is the
    // windowing system's own, fraction and all (a widget's is rounded to whole units).
    QPoint pointerPixels(const QPointF &scaled, bool askServer, bool fractional = false) const;

signals:
    // The screen's own pixels came in later than its change, with the compositor's answer:
    // sizes in screen pixels are to be taken again.
    void screenPixelsChanged();

private:
    void cover(QScreen *screen);
    void watch(QScreen *screen);
    void readScreen();
    void screenPixelsTold();
    void placeOnScreenPixels();
    void screenGone(QScreen *screen);

    QWidget *const m_window;
    WindowSystem &m_windowSystem;
    QPointer<QScreen> m_screen;
    QMetaObject::Connection m_screenModes;
    QSize m_screenSize;
    std::optional<QRect> m_screenPixels;
    bool m_bufferInScreenPixels = true;
    bool m_screenPixelsComing = false;
};
