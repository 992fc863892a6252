#include "wayland/buffer_scale_check.h"
#include "wayland/output_watch.h"
#include "wayland/picture_subsurface.h"
#include "wayland/told_geometry.h"

// Built without Qt's private QPA header, which Qt 6.4 gives its Wayland connection through:
// the window paints the picture itself, the outputs are asked on a connection of the
// program's own, the window's geometry is told as Qt tells it, and it paints into the
// buffers Qt gives it.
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

BufferScaleCheck *BufferScaleCheck::follow(QWidget *)
{
    return nullptr;
}
