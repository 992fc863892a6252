#include "wayland/output_watch.h"
#include "wayland/picture_subsurface.h"
#include "wayland/told_geometry.h"

// Built without Qt's private QPA header, which Qt 6.4 gives its Wayland connection through:
// the window paints the picture itself, the outputs are asked on a connection of the
// program's own, and the window's geometry is told as Qt tells it.
bool PictureSubsurface::built()
{
    return false;
}

PictureSubsurface *PictureSubsurface::follow(StretchedPicture *)
{
    return nullptr;
}

OutputWatch *OutputWatch::onQtsConnection(QObject *)
{
    return nullptr;
}

ToldGeometry *ToldGeometry::follow(QWindow *)
{
    return nullptr;
}
