#pragma once

#include "display/wayland_outputs.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <optional>

class PictureSubsurface;
class QScreen;
class QWidget;
class StretchedPicture;

// What the window needs of the windowing system beyond Qt, chosen once for the platform Qt
// runs on: on X11 the task bar, the pointer and the screens in their own pixels and the
// window placed on them; on Wayland the compositor's outputs, asked again when a screen
// changes, and the test picture's own surface; elsewhere (offscreen, a display server that is
// neither) Qt's own answers. Every call beyond Qt to the windowing system is in one of them.
class WindowSystem : public QObject
{
    Q_OBJECT

public:
    // What the start learnt before Qt started.
    struct Start
    {
        std::optional<WaylandDisplay> outputs; // the compositor's, where it was asked
        bool pictureSurface = false; // the test picture's own surface is to stand ready
    };

    // The one for the platform Qt runs on; `parent` owns it.
    static WindowSystem *forQt(Start start, QObject *parent);

    // The screen's rectangle in its own pixels, where the windowing system tells them; its
    // corner is Qt's, where the system places windows itself.
    virtual std::optional<QRect> screenPixels(const QScreen *screen) const = 0;
    // Whether placeWindow() puts the window on those pixels (X11), so that the window's
    // buffer is theirs; elsewhere the compositor alone places windows.
    virtual bool placesWindows() const = 0;
    virtual void placeWindow(QWidget *window, const QRect &pixels) = 0;
    // A screen's mode, scale or place changed: what the system told of it may be old. New
    // answers come with screenPixelsChanged().
    virtual void screenChanged() = 0;
    // Whether a question about the screens' pixels is out while they are not known: they
    // will be told, or found not to be, with screenPixelsChanged().
    virtual bool screenPixelsComing() const = 0;

    // The window is shown and covers its screen: what the platform does for it beyond Qt
    // from now on (on Wayland, its geometry told where Qt leaves it untold, and a buffer of
    // another scale painted at the window's).
    virtual void followShownWindow(QWidget *window) = 0;
    // Leaves the window out of task bars and pagers (before it is mapped), or puts a mapped
    // or minimised one in and takes it out again.
    virtual void keepOutOfTaskbar(QWidget *window) = 0;
    virtual void setInTaskbar(QWidget *window, bool shown) = 0;
    // The pointer over the window in the screen's own pixels, as the system has it: with
    // display scaling Qt hands out positions rounded to scaled units.
    virtual std::optional<QPoint> pointerPixels(QWidget *window) const = 0;
    // Returns once the display has carried out what was sent, so a frame handed over is on
    // the screen.
    virtual void waitForDisplay() const = 0;

    // Whether followPicture() will give the picture a surface of its own: the window must
    // then be translucent from its first show on.
    virtual bool picturesBelow() const = 0;
    // The test picture on a surface of its own below the shown window, in the output's own
    // pixels; nothing where the platform has none.
    virtual PictureSubsurface *followPicture(StretchedPicture *picture) = 0;

signals:
    // The system told the screens' own pixels later than their change: sizes in them are to
    // be taken again.
    void screenPixelsChanged();

protected:
    using QObject::QObject;
};
