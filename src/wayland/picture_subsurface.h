#pragma once

#include <QObject>
#include <QSize>

#include <memory>
#include <optional>

class StretchedPicture;

// Shows the test picture on a Wayland surface of its own, below the window's, in the output's
// own pixels: a buffer of the output's size shown through a viewport of the window's size,
// which the compositor maps pixel for pixel, where Qt would draw the window at a whole scale
// that the compositor then shrinks (Qt before 6.5 at 125 % or 150 %). The picture widget
// then paints itself transparent, so the labels above it stay Qt's. While no surface can be
// had (the window not yet shown, the compositor without the protocols) the widget paints the
// picture itself, as everywhere else.
class PictureSubsurface : public QObject
{
public:
    // Whether this build has the route: it needs Qt's private QPA header.
    static bool built();
    // Follows `picture` and its window from now on; nothing where the route is not built.
    // The window must be shown, and translucent where the picture shows.
    static PictureSubsurface *follow(StretchedPicture *picture);

    // The picture's size in the output's own pixels, where they are known; `coming`: they
    // are not yet, but asked for, and the window shows black until they come.
    virtual void setDevicePixels(std::optional<QSize> size, bool coming) = 0;

protected:
    using QObject::QObject;
};
