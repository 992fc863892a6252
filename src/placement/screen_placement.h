#pragma once

#include "display/wayland_outputs.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <optional>

class QPointF;
class QScreen;
class QWidget;

// The screen the test window covers: which one it is, its rectangle in the screen's own
// pixels, and every call to the windowing system beyond Qt that placing the window needs.
// Scaled sizes are rounded, so the screen's pixels cannot be computed back from them
// (1024 / 1.5 = 682.67 becomes 683, and 683 x 1.5 is 1025, a row too many); where the
// windowing system tells them, they are taken from there.
class ScreenPlacement : public QObject
{
    Q_OBJECT

public:
    explicit ScreenPlacement(QWidget *window);

    // The compositor's outputs as the start learnt them (nothing where it did not ask): on
    // Wayland they give the screens' own pixels, which Qt does not tell. When a screen changes
    // they are asked for again, off the window thread.
    void setWaylandOutputs(std::optional<WaylandDisplay> outputs);

    // The screen the window covers, or, before it is shown, the one it will cover: the one
    // under the pointer.
    QScreen *screen() const;

    // Covers the whole screen under the pointer, desktop panels included, to its last pixel
    // whatever the display scaling, and keeps the window out of task bars. From then on the
    // window follows its screen: a new mode, a move to another screen, and the screen going
    // away (a monitor switched off or unplugged), after which it covers one that is left.
    void coverScreenAtPointer();

    // A size of the window in the screen's own pixels.
    QSize devicePixels(QSize size) const;
    // The screen's own pixels where the window covers the screen and the windowing system
    // told them; nothing where they are only Qt's scaled size times its scale.
    std::optional<QSize> screenPixels(QSize size) const;

    // A size of the window in the pixels of the buffer it is drawn into, where the window is
    // placed on the screen's own pixels (X11) and Qt's rounded scaled units would miss them.
    // Elsewhere an invalid size: on Wayland the buffer is Qt's scaled size times the scale Qt
    // paints at, which need not be the output's (Qt 6.4 draws at 2 on a desktop at 1.25) and
    // which a fractional scale changes after the first frame without a resize.
    QSize bufferPixels(QSize size) const;

    // The pointer's position over the window in the screen's own pixels, from Qt's position
    // in scaled units; with `askServer`, as the X server has it, which costs a round trip
    // but is exact where scaled positions are rounded. `fractional`: the position is the
    // windowing system's own, fraction and all (a widget's is rounded to whole units).
    QPoint pointerPixels(const QPointF &scaled, bool askServer, bool fractional = false) const;

    // Returns once the display server has carried out what the window sent so far, so a
    // frame just handed over is on the screen: on X11 one round trip; elsewhere at once.
    void waitForDisplay() const;

signals:
    // The screen's own pixels came in later than its change, with the compositor's answer:
    // sizes in screen pixels are to be taken again.
    void screenPixelsChanged();

private:
    void cover(QScreen *screen);
    void watch(QScreen *screen);
    void readScreen();
    std::optional<QRect> waylandScreenPixels() const;
    void askForOutputs();
    void outputsAnswered(const std::optional<WaylandDisplay> &outputs);
    // The last question about the outputs went unanswered: what they said before may be old.
    bool outputsUnanswered() const;
    void placeOnScreenPixels();
    void screenGone(QScreen *screen);

    QWidget *const m_window;
    QPointer<QScreen> m_screen;
    QMetaObject::Connection m_screenModes;
    QSize m_screenSize;
    std::optional<QRect> m_screenPixels;
    bool m_bufferInScreenPixels = true;
    std::optional<WaylandDisplay> m_outputs;
    std::chrono::milliseconds m_outputsBound; // the patience of the next query
    bool m_asking = false;    // a query of the compositor runs
    bool m_askAgain = false;  // ... and a screen changed after it began
};
